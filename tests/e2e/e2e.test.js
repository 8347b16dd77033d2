'use strict';
// End-to-end jobs: the program's job (through the job test tool) opens the stand-in board in real
// Chromium with the helper extension, which scrolls it and posts its pins over the bridge; the files
// saved through the custom proxy are checked byte by byte, videos with ffprobe. The stand-in board
// sends its visitors on to a country domain, has two sections and recommended pins after its end:
// a job saves exactly the board's pins, its sections' included, each video pin with its own video.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { make_world } = require('./world.js');
const { run_job } = require('./job.js');
const { probe } = require('./media.js');

const SHOTS = process.env.BOARDLIFT_E2E_SHOTS || null;

// The files of a folder that are finished pins (hidden temporary files left out).
function saved(folder) {
  return fs.readdirSync(folder).filter((n) => !n.startsWith('.')).sort();
}

// Checks that every pin of `pins` is saved in folder with the right content.
function check_saved(world, folder, pins) {
  const names = saved(folder);
  for (const p of pins) {
    const want = world.site.expected(p);
    const name = want.names.find((n) => names.includes(n));
    assert.ok(name, `pin ${p.id} (${p.kind}) saved as one of ${want.names.join(', ')}; folder holds ${names.length} files`);
    const file = path.join(folder, name);
    if (want.bytes) {
      assert.ok(fs.readFileSync(file).equals(want.bytes), `pin ${p.id} (${p.kind}): ${name} holds the original`);
    }
    if (world.site.is_video(p.kind)) {
      const got = probe(file);
      assert.ok(got.video && got.audio, `pin ${p.id} (${p.kind}): ${name} has video and sound (${JSON.stringify(got)})`);
      if (want.video_height) assert.equal(got.height, want.video_height, `pin ${p.id}: the larger HLS variant`);
    }
  }
}

async function with_world(opts, body) {
  const world = await make_world(opts);
  let ok = false;
  try {
    await body(world);
    ok = true;
  } finally {
    if (!ok) console.log(`--- browser log of the failed test ---\n${world.chrome_log().slice(-6000)}`);
    await world.close();
  }
}

test('board', async () => {
  const shot = SHOTS ? path.join(SHOTS, 'e2e_board.png') : null;
  await with_world({ shot }, async (w) => {
    const out = w.folder('board');
    const first = await run_job(w, { url: w.site.board_url, out });
    assert.equal(first.summary.no_ext, false);
    assert.equal(first.summary.login_needed, false);
    assert.equal(first.summary.stopped, false);
    assert.equal(first.summary.failed, 0, first.logs.join('\n'));
    assert.equal(first.summary.ok, w.site.pins.length);
    assert.equal(first.summary.videos, w.site.pins.filter((p) => w.site.is_video(p.kind)).length);
    check_saved(w, out, w.site.pins);
    assert.equal(saved(out).length, w.site.pins.length, 'nothing else in the folder');
    assert.ok(w.site.pins.some((p) => p.section), 'the sections\' pins are among them');
    const rec_ids = new Set(w.site.recs.map((p) => p.id));
    assert.deepEqual(saved(out).filter((n) => rec_ids.has(n.split('.')[0])), [], 'no recommended pin');
    // Each video pin's own video: its files were fetched by its own name, and no recommended pin's.
    const fetched = w.site.log.filter((e) => e.via === 'proxy' && e.absolute).map((e) => e.path);
    for (const p of w.site.pins.filter((q) => w.site.is_video(q.kind))) {
      assert.ok(fetched.some((f) => f.includes(p.hash)), `pin ${p.id} (${p.kind}): its own video fetched`);
    }
    for (const p of w.site.recs) assert.ok(!fetched.some((f) => f.includes(p.hash)), `recommended pin ${p.id} never fetched`);
    assert.ok(w.site.seen.length >= 1 + w.site.sections.length, 'the board page and each section page ran their own script');
    assert.ok(w.site.seen.every((u) => u.startsWith('https://www.pinterest.ca/')), `the job ran on the country domain: ${w.site.seen.join(' ')}`);
    for (const u of w.site.seen) assert.doesNotMatch(u, /olvenstra=|[0-9a-f]{32}/, 'the page never sees the bridge token');

    const again = await run_job(w, { url: w.site.board_url, out });
    assert.equal(again.summary.skipped, w.site.pins.length);
    assert.equal(again.summary.ok, 0);
    assert.equal(again.summary.failed, 0);
  });
});

test('content kinds', async (t) => {
  await with_world({}, async (w) => {
    for (const content of ['images', 'videos']) {
      await t.test(content, async () => {
        const out = w.folder(content);
        const r = await run_job(w, { url: w.site.board_url, out, content });
        const want = w.site.pins.filter((p) => w.site.is_video(p.kind) === (content === 'videos'));
        assert.equal(r.summary.ok, want.length, r.logs.join('\n'));
        assert.equal(r.summary.failed, 0);
        check_saved(w, out, want);
        assert.equal(saved(out).length, want.length, `only ${content}`);
      });
    }
  });
});

test('limit', async () => {
  await with_world({}, async (w) => {
    const out = w.folder('limit');
    const r = await run_job(w, { url: w.site.board_url, out, limit: 10, content: 'images' });
    assert.equal(r.summary.ok, 10, r.logs.join('\n'));
    assert.equal(r.summary.stopped, false);
    assert.equal(saved(out).length, 10);
    const progress = r.signals.filter((s) => s.signal === 'progress');
    assert.ok(progress.every((s) => s.accepted <= 10), 'never more than the limit accepted');
  });
});

test('stop', async (t) => {
  await with_world({}, async (w) => {
    const out = w.folder('stop');
    // A pause between downloads keeps the job busy long after the first picture.
    const r = await run_job(w, { url: w.site.board_url, out, delay: 2, content: 'images', stop_after_ok: 1 });
    assert.equal(r.summary.stopped, true);
    const images = w.site.pins.filter((p) => !w.site.is_video(p.kind)).length;
    assert.ok(r.summary.ok >= 1 && r.summary.ok < images, `stopped mid-job (${r.summary.ok} saved)`);
    assert.ok(r.stop_to_done_ms !== null, 'the job ended after the stop');
    t.diagnostic(`from the stop to "done": ${r.stop_to_done_ms} ms`);
  });
});

test('pin link', async () => {
  await with_world({}, async (w) => {
    // A video pin whose board card shows only a duration: on its own page the video is in the data.
    const pin = w.site.pins.find((p) => p.kind === 'pagemp4');
    const related = w.site.pins.filter((p) => p.kind === 'jpg').slice(0, 3);
    const out = w.folder('pin');
    const r = await run_job(w, { url: `https://www.pinterest.com/pin/${pin.id}/`, out });
    assert.equal(r.summary.ok, 4, r.logs.join('\n'));
    assert.equal(r.summary.videos, 1);
    check_saved(w, out, [pin, ...related]);
  });
});

test('login', async () => {
  await with_world({}, async (w) => {
    const r = await run_job(w, { url: w.site.login_url, out: w.folder('login') });
    assert.equal(r.summary.login_needed, true);
    assert.equal(r.summary.stopped, true);
    assert.equal(r.summary.ok, 0);
  });
});

test('signed out', async () => {
  await with_world({}, async (w) => {
    // The board stops at "See more" for a visitor who is not logged in: the job asks for a login.
    const r = await run_job(w, { url: w.site.open_url, out: w.folder('open'), content: 'images' });
    assert.equal(r.summary.no_ext, false);
    assert.equal(r.summary.login_needed, true, r.logs.join('\n'));
    assert.equal(r.summary.stopped, true);
    assert.ok(r.summary.ok + r.summary.failed <= w.site.open_shown, 'nothing past the cut');
  });
});

test('background', async () => {
  await with_world({}, async (w) => {
    const out = w.folder('background');
    const r = await run_job(w, { url: w.site.board_url, out, mode: 'background', content: 'images' });
    const notices = r.signals.filter((s) => s.signal === 'human').map((s) => s.key);
    // Minimised, the page stops loading more pins, so the job goes on in the shown window.
    assert.ok(notices.includes('bg') || notices.includes('fallback'), `notices: ${JSON.stringify(notices)}`);
    assert.equal(notices[notices.length - 1], '', 'the notice is cleared at the end');
    assert.equal(r.summary.ok, w.site.pins.filter((p) => !w.site.is_video(p.kind)).length, r.logs.join('\n'));
  });
});

test('no extension', async () => {
  await with_world({ extension: false }, async (w) => {
    const r = await run_job(w, { url: w.site.board_url, out: w.folder('noext') });
    assert.equal(r.summary.no_ext, true);
    assert.equal(r.summary.ok, 0);
  });
});
