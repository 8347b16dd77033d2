'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { collector, card, GrowingBoard, FakeBridge } = require('./helpers.js');

// Three batches like a board that loads more as it scrolls, every card in the wrapper of the 2025
// boards: pictures, MP4 and HLS video cards, and video cards whose URLs are on their own pin pages
// (a placeholder, a blob: video, the 2024 card). Some link to their pins as /pin/<slug>--<id>/.
const KINDS = { 101: 'jpg', 102: 'png', 103: 'mp4', 104: 'jpg', 105: 'badge',
  201: 'jpg', 202: 'hls', 203: 'blob', 204: 'png', 205: 'jpg',
  301: 'badge', 302: 'jpg', 303: 'mp4', 304: 'card2024', 305: 'jpg' };
const SLUG = new Set(['102', '203', '305']);
const batches = () => [[101, 102, 103, 104, 105], [201, 202, 203, 204, 205], [301, 302, 303, 304, 305]]
  .map((b) => b.map((id) => card(id, KINDS[id], { slug: SLUG.has(String(id)) })));
const ids_of = (pred) => Object.keys(KINDS).filter((id) => pred(KINDS[id]));
const IS_VIDEO = (k) => ['mp4', 'hls', 'badge', 'blob', 'card2024'].includes(k);
const LOOKED_UP = (k) => ['badge', 'blob', 'card2024'].includes(k);

test('a job on a board that grows as it scrolls', async (t) => {
  const cases = [
    { content: 'both', want: ids_of(() => true) },
    { content: 'images', want: ids_of((k) => !IS_VIDEO(k)) },
    { content: 'videos', want: ids_of(IS_VIDEO) },
  ];
  for (const c of cases) {
    await t.test(c.content, async () => {
      const board = new GrowingBoard(batches());
      const bridge = new FakeBridge({ content: c.content });
      const why = await collector.run_job(board.deps(bridge));
      assert.equal(why, 'done');
      assert.deepEqual(bridge.ids(), c.want, 'every wanted pin once, in page order');
      assert.deepEqual(bridge.states, ['done']);
      const types = bridge.types();
      assert.equal(types.lastIndexOf('progress'), types.length - 1, '"done" is the last call');
      for (const p of bridge.accepted) {
        assert.equal(p.video === true, IS_VIDEO(KINDS[p.id]), `kind of ${p.id}`);
        if (LOOKED_UP(KINDS[p.id])) assert.equal(p.urls, undefined, `${p.id} is posted without urls`);
        if (['mp4', 'hls'].includes(KINDS[p.id])) assert.equal(p.urls.length, 1, `${p.id} carries its URL`);
        assert.match(p.src, /^https:\/\/i\.pinimg\.com\/236x\//);
      }
      const waiting = bridge.accepted.filter((p) => p.video && !p.urls).map((p) => p.id);
      assert.deepEqual(bridge.videos.map((v) => v.id).sort(), waiting.sort(), 'one /video per pin posted without urls');
      for (const v of bridge.videos) assert.match(v.urls[0], new RegExp(`/${v.id}\\.mp4$`));
    });
  }
});

test('how a job ends', async (t) => {
  const cases = [
    {
      name: 'limit: no more pins than the limit are posted',
      bridge: { limit: 4 }, why: 'stopped', posted: 4, states: [],
    },
    {
      name: 'stop in the reply to the first /items',
      bridge: { stop_after_items: 1 }, why: 'stopped', posted: 5, states: [],
    },
    {
      name: 'login wall instead of pins',
      board: { batches: [], login: true }, why: 'login', posted: 0, states: ['login'],
    },
    {
      name: 'login wall after the first pins',
      board: { login: true }, why: 'login', posted: 15, states: ['login'],
    },
    {
      name: 'a board without pins ends as done',
      board: { batches: [] }, why: 'done', posted: 0, states: ['done'],
    },
    {
      name: 'bridge gone in the middle',
      bridge: { gone_after: 4 }, why: 'unreachable', posted: 5,
    },
    {
      name: 'bridge never there',
      bridge: { gone_after: 1 }, why: 'unreachable', posted: 0, states: [],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const b = c.board || {};
      const board = new GrowingBoard(b.batches || batches(), { login: b.login });
      const bridge = new FakeBridge(c.bridge);
      const why = await collector.run_job(board.deps(bridge));
      assert.equal(why, c.why);
      assert.equal(bridge.accepted.length, c.posted);
      if (c.states) assert.deepEqual(bridge.states, c.states);
      if (c.bridge && c.bridge.stop_after_items) {
        const after = bridge.calls.slice(bridge.types().indexOf('items') + 1);
        assert.deepEqual(after.filter((x) => ['items', 'status'].includes(x.type)), [], 'nothing scrolls on after a stop');
      }
    });
  }
});

test('only the board: the recommended pins after its end are left out, and the job ends there', async () => {
  const recs = [card(7001, 'jpg'), card(7002, 'mp4'), card(7003, 'badge')];
  for (const content of ['both', 'videos']) {
    const board = new GrowingBoard(batches(), { recs });
    const bridge = new FakeBridge({ content });
    assert.equal(await collector.run_job(board.deps(bridge)), 'done');
    assert.deepEqual(bridge.ids(), ids_of((k) => content === 'both' || IS_VIDEO(k)), content);
    assert.deepEqual(bridge.states, ['done']);
    assert.ok(bridge.videos.every((v) => !String(v.id).startsWith('7') && !String(v.id).startsWith('99')), 'no lookup of a recommended pin');
    assert.ok(board.rec_rounds <= 2, `no scrolling through the recommendations (${board.rec_rounds} rounds)`);
  }
});

test('cards that leave the page as it scrolls are all posted', async () => {
  const board = new GrowingBoard(batches(), { keep: 1 });
  const bridge = new FakeBridge();
  assert.equal(await collector.run_job(board.deps(bridge)), 'done');
  assert.deepEqual(bridge.ids(), ids_of(() => true));
});

test('a board cut short for a visitor who is not logged in ends with "login"', async () => {
  const board = new GrowingBoard(batches(), { cut_off: true });
  const bridge = new FakeBridge();
  assert.equal(await collector.run_job(board.deps(bridge)), 'login');
  assert.deepEqual(bridge.states, ['login']);
  assert.equal(bridge.ids().length, 15, 'the pins shown before the cut are posted');
});

// The pages of a board with sections in one tab: the board's own page first, then each section page
// that it links to; the service worker's part (the list of pages still to visit) is played here.
async function run_tab(pages, first, bridge) {
  const todo = [];
  const visited = new Set();
  const whys = [];
  let at = first;
  for (let round = 0; round < 10; round++) {
    let went = null;
    const deps = pages[at].deps(bridge, {
      resumed: round > 0,
      next_page: async (paths) => {
        visited.add(at);
        for (const p of paths) if (!todo.includes(p)) todo.push(p);
        const next = todo.find((p) => !visited.has(p)) || null;
        if (next) visited.add(next);
        return next;
      },
      go: (p) => { went = p; },
    });
    const why = await collector.run_job(deps);
    whys.push(why);
    if (why !== 'moved') break;
    at = went;
  }
  return whys;
}

test('a board with sections: each section page follows the board, "done" comes at the last', async () => {
  const B = 'https://www.pinterest.com/olv/test-board/';
  const sec = ['/olv/test-board/first-section/', '/olv/test-board/second-section/'];
  const pages = {
    '/olv/test-board/': new GrowingBoard(batches(), { url: B, sections: sec, recs: [card(7001, 'jpg')] }),
    [sec[0]]: new GrowingBoard([[card(401, 'jpg'), card(402, 'badge')], [card(403, 'jpg')]], { url: `https://www.pinterest.com${sec[0]}`, recs: [card(7002, 'jpg')] }),
    [sec[1]]: new GrowingBoard([[card(501, 'mp4'), card(502, 'png')]], { url: `https://www.pinterest.com${sec[1]}` }),
  };
  const bridge = new FakeBridge({ mode: 'background' });
  const whys = await run_tab(pages, '/olv/test-board/', bridge);
  assert.deepEqual(whys, ['moved', 'moved', 'done']);
  assert.deepEqual(bridge.ids(), [...ids_of(() => true), '401', '402', '403', '501', '502']);
  assert.deepEqual(bridge.states, ['bg_started', 'done'], 'the window is set up once, "done" comes once, at the end');
  assert.deepEqual(bridge.videos.map((v) => v.id).sort(), ['105', '203', '301', '304', '402'], 'every lookup ends before the page is left');
  const types = bridge.types();
  assert.equal(types.filter((t) => t === 'job').length, 3);
});

test('pins seen again are posted once', async () => {
  const board = new GrowingBoard([[card(1, 'jpg'), card(2, 'jpg')], [card(2, 'jpg'), card(1, 'jpg'), card(3, 'jpg')]]);
  const bridge = new FakeBridge();
  assert.equal(await collector.run_job(board.deps(bridge)), 'done');
  assert.deepEqual(bridge.ids(), ['1', '2', '3']);
});

test('a video whose pin page cannot be read still gets its /video, with no URLs', async (t) => {
  const cases = [
    ['the fetch fails', async () => { throw new Error('network'); }],
    ['nothing on the page', async () => []],
    ['a broken answer', async () => 'not a list'],
  ];
  for (const [name, lookup] of cases) {
    await t.test(name, async () => {
      const board = new GrowingBoard([[card(7, 'badge'), card(8, 'jpg')]]);
      const bridge = new FakeBridge();
      assert.equal(await collector.run_job(board.deps(bridge, { pin_page_urls: lookup })), 'done');
      assert.deepEqual(bridge.videos, [{ id: '7', urls: [] }]);
      const types = bridge.types();
      assert.ok(types.indexOf('video') < types.lastIndexOf('progress'), '/video comes before "done"');
    });
  }
});

test('video lookups go on after the limit stops scrolling, but not after a user stop', async (t) => {
  await t.test('limit', async () => {
    const board = new GrowingBoard([[card(7, 'badge'), card(8, 'badge'), card(9, 'jpg')]]);
    const bridge = new FakeBridge({ limit: 2 });
    assert.equal(await collector.run_job(board.deps(bridge)), 'stopped');
    assert.deepEqual(bridge.videos.map((v) => v.id).sort(), ['7', '8']);
  });
  await t.test('user stop', async () => {
    const board = new GrowingBoard([[card(7, 'badge'), card(8, 'badge'), card(9, 'badge')]]);
    const bridge = new FakeBridge({ stop_after_items: 1 });
    let looked = 0;
    const lookup = async () => { looked++; return []; };
    assert.equal(await collector.run_job(board.deps(bridge, { pin_page_urls: lookup, timing: { lookups: 1 } })), 'stopped');
    assert.equal(bridge.videos.length, 1, 'the first /video reply says stop and the rest are dropped');
    assert.equal(looked, 1);
  });
});

test('window states reported in each mode', async (t) => {
  const cases = [
    { name: 'background, minimised', mode: 'background', minimize: true, hidden: 0, states: ['bg_started', 'done'] },
    { name: 'background, cannot minimise', mode: 'background', minimize: false, hidden: 0, states: ['bg_fallback', 'done'] },
    { name: 'background, hidden page stalls: shown again', mode: 'background', minimize: true, hidden: 3,
      states: ['bg_started', 'bg_fallback', 'done'], restored: true },
    { name: 'shown, tab hidden: asks to keep it visible, then goes on', mode: 'show', hidden: 3, states: ['hidden', 'active', 'done'] },
    { name: 'shown, never hidden', mode: 'show', hidden: 0, states: ['done'] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const board = new GrowingBoard(batches());
      const bridge = new FakeBridge({ mode: c.mode });
      const asked = [];
      const window_ctl = async (want) => {
        asked.push(want);
        if (want === 'minimize' && c.minimize) board.hidden_rounds = c.hidden;
        if (want === 'restore') board.hidden_rounds = 0;
        return want === 'minimize' ? c.minimize : true;
      };
      if (c.mode === 'show') board.hidden_rounds = c.hidden;
      // The page hides only once it has been scrolled to its first bottom.
      const deps = board.deps(bridge, { window_ctl });
      assert.equal(await collector.run_job(deps), 'done');
      assert.deepEqual(bridge.states, c.states);
      assert.equal(bridge.ids().length, 15, 'every pin still posted');
      assert.equal(asked.includes('restore'), Boolean(c.restored));
    });
  }
});

test('the bridge address in the page fragment', () => {
  const T = '0123456789abcdef0123456789abcdef';
  const cases = [
    [`https://www.pinterest.com/olv/board/#olvenstra=51234:${T}`, { port: 51234, token: T, clean: 'https://www.pinterest.com/olv/board/' }],
    [`https://www.pinterest.com/pin/1/?a=b#olvenstra=1:${T}`, { port: 1, token: T, clean: 'https://www.pinterest.com/pin/1/?a=b' }],
    [`https://www.pinterest.com/b/#top#olvenstra=8080:${T}`, { port: 8080, token: T, clean: 'https://www.pinterest.com/b/#top' }],
    [`https://www.pinterest.com/b/#olvenstra=70000:${T}`, null],
    [`https://www.pinterest.com/b/#olvenstra=0:${T}`, null],
    [`https://www.pinterest.com/b/#olvenstra=80:${T.toUpperCase()}`, null],
    [`https://www.pinterest.com/b/#olvenstra=80:${T}00`, null],
    ['https://www.pinterest.com/b/#olvenstra=80:', null],
    ['https://www.pinterest.com/b/#section', null],
    ['https://www.pinterest.com/b/', null],
  ];
  for (const [href, want] of cases) assert.deepEqual(collector.read_fragment(href), want, href);
});
