'use strict';
// The real main window through real jobs. The world of tests/e2e (the stand-in service, its media
// proxy, a google-chrome-stable on PATH that starts Chromium) is set up as a user's machine would
// be: the helper folder in Documents, loaded in Chromium's profile once beforehand with Developer
// mode on, and the settings file holding the proxy choice. The driver (window_e2e_driver) then
// types the link and the folder into the window, clicks Start, and reports what the window showed.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { make_world } = require('../../e2e/world.js');

const DRIVER = process.env.BOARDLIFT_WINDOW_DRIVER || 'window_e2e_driver';
const HARNESS = path.resolve(__dirname, '..', '..', 'support', 'chromium', 'chromium.js');
const EXTENSION = path.resolve(__dirname, '..', '..', '..', 'extension');

function saved(folder) {
  return fs.existsSync(folder) ? fs.readdirSync(folder).filter((n) => !n.startsWith('.')).sort() : [];
}

// A port on 127.0.0.1 with nothing listening: a connection to it is refused.
function closed_port() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// A world whose Chromium profile has the helper installed from the user's helper folder. With
// `unreachable`, the service's hosts lead to a port that refuses every connection, as for a user
// with no connection or with the site blocked.
async function window_world({ unreachable = false } = {}) {
  const w = await make_world({ extension: false });
  const home = path.join(w.tmp, 'home');
  const config = path.join(w.tmp, 'config');
  const user_data = path.join(config, 'google-chrome');
  const helper = path.join(home, 'Documents', 'Olvenstra Pinterest Helper');
  fs.mkdirSync(helper, { recursive: true });
  for (const n of fs.readdirSync(EXTENSION)) {
    const from = path.join(EXTENSION, n);
    if (fs.statSync(from).isFile()) fs.copyFileSync(from, path.join(helper, n));
  }
  // the wrapper's browser uses the same user-data folder the program reads
  const conf = Object.assign({}, w.conf, { user_data_dir: user_data, extension: null });
  if (unreachable) conf.https_port = await closed_port();
  fs.writeFileSync(w.env.BOARDLIFT_E2E_CHROME, JSON.stringify(conf));
  const once = spawnSync(process.execPath, [HARNESS, '--user-data-dir', user_data, '--load-extension', helper,
    '--dev-mode', 'on'], { env: Object.assign({}, process.env, { HOME: home }), encoding: 'utf8', timeout: 120000 });
  assert.equal(once.status, 0, `the helper could not be installed: ${once.stderr}`);
  const local = path.join(w.tmp, 'local');
  const env = Object.assign({}, w.env, { HOME: home, LOCALAPPDATA: local, CHROME_CONFIG_HOME: config,
    QT_QPA_PLATFORM: 'xcb' });
  delete env.XDG_CONFIG_HOME;
  const settings_file = path.join(local, 'Olvenstra', 'Boardlift', 'settings.json');
  const settings = (extra) => {
    fs.mkdirSync(path.dirname(settings_file), { recursive: true });
    fs.writeFileSync(settings_file, JSON.stringify(Object.assign({
      lang: 'en', lang_asked: true, tour_done: true, reviewed: true,
      proxy_mode: 'custom', proxy_custom: `127.0.0.1:${w.site.proxy_port}`,
      limit: 0, delay: 0, content: 'both', mode: 'show', profile: { chrome: 'Default' },
    }, extra || {})));
  };
  const read_settings = () => JSON.parse(fs.readFileSync(settings_file, 'utf8'));
  return Object.assign(w, { env, settings, read_settings });
}

// Runs the driver once; resolves to what the window showed.
function drive(w, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(DRIVER, args, { env: w.env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err = (err + d).slice(-8000); });
    const bound = setTimeout(() => child.kill('SIGKILL'), 300000);
    child.on('close', async (code) => {
      clearTimeout(bound);
      await w.end_browsers();
      const line = out.trim().split('\n').pop() || '';
      let r = null;
      try { r = JSON.parse(line); } catch (e) { /* below */ }
      if (!r) return reject(new Error(`the driver gave no report (exit ${code})\n${err}`));
      r.code = code;
      r.stderr = err;
      resolve(r);
    });
  });
}

async function with_world(body, opts) {
  const w = await window_world(opts);
  let ok = false;
  try {
    await body(w);
    ok = true;
  } finally {
    if (!ok) console.log(`--- browser log ---\n${w.chrome_log().slice(-6000)}`);
    await w.close();
  }
}

function stats_line(r, ok, sk, fl) {
  const t = r.texts;
  return `${t.ok}: ${ok}    ${t.skipped}: ${sk}    ${t.failed}: ${fl}`;
}

test('the window in English', async () => {
  await with_world(async (w) => {
    w.settings();
    const out = path.join(w.tmp, 'out', 'board');
    const r = await drive(w, ['--link', w.site.board_url, '--folder', out]);
    assert.equal(r.ended, true, r.stderr);
    assert.equal(r.title, 'Olvenstra — Boardlift');
    assert.equal(r.rtl, false);
    assert.equal(r.started, true, JSON.stringify(r.dialogs));
    assert.equal(r.start_caption, r.texts.stop);
    const n = w.site.pins.length;
    // the files on disk: every pin of the board, each the original
    const names = saved(out);
    assert.equal(names.length, n, names.join(' '));
    for (const p of w.site.pins) {
      const want = w.site.expected(p);
      const name = want.names.find((x) => names.includes(x));
      assert.ok(name, `pin ${p.id} saved`);
      if (want.bytes) assert.ok(fs.readFileSync(path.join(out, name)).equals(want.bytes), `pin ${p.id} is the original`);
    }
    // what the window showed
    assert.deepEqual(r.stats, [n, 0, 0]);
    assert.equal(r.stats_text, stats_line(r, n, 0, 0));
    assert.equal(r.bar_max_seen, 0, 'no limit: the busy bar while it ran');
    assert.deepEqual(r.bar, [0, 1, 1], 'a full bar at the end');
    assert.equal(r.dialogs.length, 1, JSON.stringify(r.dialogs));
    assert.equal(r.dialogs[0].title, r.texts.sum_done);
    assert.deepEqual(r.dialogs[0].buttons, [r.texts.wiz_close]);
    assert.equal(r.start_caption_after, r.texts.start);
    const finished = r.texts.log_finished.replace('{ok}', n).replace('{skipped}', 0).replace('{failed}', 0);
    assert.ok(r.log.includes(finished), r.log.slice(-5).join('\n'));
    assert.ok(r.log.some((l) => l.startsWith('✓')), 'a line per saved pin');
    // the form was saved when the job started
    const cfg = w.read_settings();
    assert.equal(cfg.url, w.site.board_url);
    assert.equal(cfg.folder, out);
    assert.equal(cfg.runs, 1);

    // the same board again, Start double-clicked: the job runs to its end, everything already there
    const again = await drive(w, ['--link', w.site.board_url, '--folder', out, '--start-by', 'double-click']);
    assert.equal(again.started, true, JSON.stringify(again.dialogs));
    assert.ok(!again.log.includes(again.texts.log_stopping), again.log.join('\n'));
    assert.deepEqual(again.stats, [0, n, 0]);
    assert.equal(again.dialogs.length, 1);
    assert.equal(again.dialogs[0].title, again.texts.sum_done);
    assert.equal(saved(out).length, n);
  });
});

test('Stop in a second run', async () => {
  await with_world(async (w) => {
    w.settings({ delay: 2, content: 'images' });
    const out = path.join(w.tmp, 'out', 'stop');
    const r = await drive(w, ['--link', w.site.board_url, '--folder', out, '--stop-after', '1']);
    assert.equal(r.ended, true, r.stderr);
    assert.equal(r.stop_clicked, true);
    assert.equal(r.disabled_after_stop, true, 'Start is disabled until the job has ended');
    assert.equal(r.log_after_stop, r.texts.log_stopping);
    assert.equal(r.dialogs.length, 1, JSON.stringify(r.dialogs));
    assert.equal(r.dialogs[0].title, r.texts.sum_stopped);
    assert.deepEqual(r.bar, [0, 1, 0], 'an empty bar after a stop');
    assert.ok(r.log.includes(r.texts.log_stopped));
    const ok = r.stats[0];
    assert.ok(ok >= 1 && ok < w.site.pins.length, `stopped mid-job (${ok} saved)`);
    assert.ok(saved(out).length >= 1 && saved(out).length < w.site.pins.length);
  });
});

test('the window in Persian', async () => {
  await with_world(async (w) => {
    w.settings({ lang: 'fa', limit: 10, content: 'images' });
    const out = path.join(w.tmp, 'out', 'fa');
    const r = await drive(w, ['--link', w.site.board_url, '--folder', out]);
    assert.equal(r.ended, true, r.stderr);
    assert.equal(r.rtl, true, 'the whole window right to left');
    assert.equal(r.url_ltr, true, 'the link box left to right');
    assert.equal(r.started, true, JSON.stringify(r.dialogs));
    assert.deepEqual(r.stats, [10, 0, 0]);
    assert.equal(r.stats_text, stats_line(r, 10, 0, 0));
    assert.match(r.texts.ok, /[\u0600-\u06FF]/, 'Persian labels');
    assert.equal(r.bar_max_seen, 10);
    assert.equal(r.bar_value_seen, 10);
    assert.equal(r.dialogs.length, 1);
    assert.equal(r.dialogs[0].title, r.texts.sum_done);
    assert.equal(r.dialogs[0].rtl, true);
    assert.equal(saved(out).length, 10);
  });
});

test('the helper active and the site unreachable', async () => {
  await with_world(async (w) => {
    w.settings();
    const out = path.join(w.tmp, 'out', 'offline');
    const r = await drive(w, ['--link', w.site.board_url, '--folder', out]);
    assert.equal(r.ended, true, r.stderr);
    assert.equal(r.started, true, JSON.stringify(r.dialogs));
    assert.equal(r.ext_line, r.texts.ext_ok, 'the status line: the helper is active');
    // the page never loaded, so the helper never asked for the job: the page is blamed, not the helper
    assert.ok(r.log.includes(r.texts.log_no_page), r.log.join('\n'));
    assert.ok(!r.log.includes(r.texts.log_ext_missing), r.log.join('\n'));
    assert.equal(r.dialogs.length, 1, JSON.stringify(r.dialogs));
    assert.equal(r.dialogs[0].title, r.texts.no_page_title);
    assert.equal(r.dialogs[0].text, r.texts.no_page_text);
    assert.equal(r.dialogs[0].kind, 'warn');
    assert.deepEqual(r.dialogs[0].buttons, [r.texts.wiz_close], 'no install offered');
    assert.equal(r.wizard, false, 'no wizard started');
    assert.deepEqual(r.bar, [0, 1, 0], 'not the full bar of a finished job');
    assert.equal(r.ext_line_after, r.texts.ext_ok);
    assert.deepEqual(saved(out), []);
  }, { unreachable: true });
});
