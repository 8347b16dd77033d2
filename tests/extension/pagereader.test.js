'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { page, fixture, dom } = require('./helpers.js');

const V = 'https://v1.pinimg.com/videos';

test('pins read from board pages', async (t) => {
  const cases = [
    {
      name: 'board cards with embedded data',
      file: 'board.html',
      want: [
        { id: '1001', src: 'https://i.pinimg.com/736x/10/01/aa/1001.jpg', video: false, urls: [] },
        { id: '1002', src: 'https://i.pinimg.com/236x/10/02/aa/1002.jpg', video: false, urls: [] },
        { id: '1003', src: 'https://i.pinimg.com/originals/10/03/aa/1003.png', video: false, urls: [] },
        { id: '3001', src: 'https://i.pinimg.com/236x/30/01/aa/3001.jpg', video: true,
          urls: [`${V}/mc/240p/30/01/aa/3001.mp4`, `${V}/mc/720p/30/01/aa/3001.mp4`, `${V}/mc/hls/30/01/aa/3001.m3u8`] },
        { id: '3002', src: 'https://i.pinimg.com/236x/30/02/aa/3002.jpg', video: true, urls: [`${V}/mc/hls/30/02/aa/3002.m3u8`] },
        { id: '3003', src: 'https://i.pinimg.com/236x/30/03/aa/3003.jpg', video: true, urls: [`${V}/mc/720p/30/03/aa/3003.mp4`] },
        { id: '3004', src: 'https://i.pinimg.com/236x/30/04/aa/3004.jpg', video: true, urls: [] },
        { id: '1004', src: 'https://i.pinimg.com/236x/10/04/aa/1004.jpg', video: false, urls: [] },
      ],
    },
    {
      name: 'plain markup without the known card attributes',
      file: 'bare_board.html',
      want: [
        { id: '5001', src: 'https://i.pinimg.com/236x/50/01/aa/5001.jpg', video: false, urls: [] },
        { id: '5002', src: 'https://i.pinimg.com/236x/50/02/aa/5002.jpg', video: true, urls: [`${V}/mc/720p/50/02/aa/5002.mp4`] },
        { id: '5004', src: 'https://i.pinimg.com/236x/50/04/aa/5004.jpg', video: false, urls: [] },
      ],
    },
    {
      name: 'relay data names the video of a card that shows none',
      file: 'relay_board.html',
      want: [
        { id: '6001', src: 'https://i.pinimg.com/236x/60/01/aa/6001.jpg', video: false, urls: [] },
        { id: '6002', src: 'https://i.pinimg.com/236x/60/02/aa/6002.jpg', video: true,
          urls: [`${V}/iht/720p/60/02/aa/6002.mp4`, `${V}/iht/hls/60/02/aa/6002.m3u8`] },
      ],
    },
    {
      name: 'a 2025 board: every card in the video wrapper, blob: videos, relay data, the 2026 wrapped data, recommendations after it',
      file: 'board_2025.html',
      want: [
        { id: '8101', src: 'https://i.pinimg.com/236x/81/01/aa/8101.jpg', video: false, urls: [] },
        { id: '8102', src: 'https://i.pinimg.com/236x/81/02/aa/8102.jpg', video: false, urls: [] },
        { id: '8103', src: 'https://i.pinimg.com/236x/81/03/aa/8103.jpg', video: true,
          urls: [`${V}/mc/720p/81/03/aa/81030000000000000000000000000aaa.mp4`, `${V}/mc/hls/81/03/aa/81030000000000000000000000000aaa.m3u8`] },
        { id: '8104', src: 'https://i.pinimg.com/236x/81/04/aa/8104.jpg', video: true, urls: [] },
        { id: '8105', src: 'https://i.pinimg.com/236x/81/05/aa/8105.jpg', video: true,
          urls: [`${V}/iht/expMp4/81/05/aa/81050000000000000000000000000bbb_720w.mp4`, `${V}/iht/hls/81/05/aa/81050000000000000000000000000bbb.m3u8`] },
        { id: '8106', src: 'https://i.pinimg.com/736x/81/06/a1/8106-first.jpg', video: false, urls: [] },
        { id: '8107', src: 'https://i.pinimg.com/236x/81/07/aa/8107.jpg', video: true, urls: [`${V}/iht/720p/81/07/aa/81070000000000000000000000000ddd.mp4`] },
        { id: '8108', src: 'https://i.pinimg.com/236x/81/08/aa/8108.jpg', video: true, urls: [`${V}/iht/hls/81/08/aa/81080000000000000000000000000eee.m3u8`] },
        { id: '8109', src: 'https://i.pinimg.com/236x/81/09/aa/8109.jpg', video: false, urls: [] },
      ],
    },
    { name: 'login wall', file: 'login_wall.html', want: [] },
    { name: 'empty board', file: 'empty_board.html', want: [] },
    {
      name: 'pin page: its own pin first, then the pins below it',
      file: 'pin_page.html',
      url: 'https://www.pinterest.com/pin/3004/',
      want: [
        { id: '3004', src: 'https://i.pinimg.com/originals/30/04/aa/3004.jpg', video: true,
          urls: [`${V}/iht/hls/30/04/aa/3004.m3u8`, `${V}/iht/expMp4/30/04/aa/3004_t4.mp4`, `${V}/iht/expMp4/30/04/aa/3004_720w.mp4`] },
        { id: '9001', src: 'https://i.pinimg.com/236x/90/01/aa/9001.jpg', video: true,
          urls: [`${V}/mc/hls/90/01/aa/9001.m3u8`, `${V}/mc/720p/90/01/aa/9001.mp4`] },
      ],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      assert.deepEqual(page.collect_pins(dom(fixture(c.file), c.url)), c.want);
    });
  }
});

test('a broken selector leaves the other ways of finding pins working', () => {
  const saved = page.PAGE.pin_finders[0].sel;
  const saved_card = page.PAGE.card.slice();
  try {
    page.PAGE.pin_finders[0].sel = 'a[data-no-such-thing]';
    page.PAGE.card.splice(0, page.PAGE.card.length, ':::not a selector');
    const ids = page.collect_pins(dom(fixture('board.html'))).map((p) => p.id);
    assert.deepEqual(ids, ['1001', '1002', '1003', '3001', '3002', '3003', '3004', '1004']);
  } finally {
    page.PAGE.pin_finders[0].sel = saved;
    page.PAGE.card.splice(0, page.PAGE.card.length, ...saved_card);
  }
});

test('video URLs of a pin from its own page', async (t) => {
  const cases = [
    { name: 'embedded data and the closeup video, not the related pins', file: 'pin_page.html', id: '3004',
      want: [`${V}/iht/expMp4/30/04/aa/3004_t4.mp4`, `${V}/iht/expMp4/30/04/aa/3004_720w.mp4`, `${V}/iht/hls/30/04/aa/3004.m3u8`] },
    { name: 'only the page text: escaped slashes, the pin\'s own hash', file: 'pin_page_text_only.html', id: '3004',
      want: [`${V}/iht/720p/0c/5e/2f/0c5e2f9a7b3d4e1f8a6b5c4d3e2f1a0b_720w.mp4`, `${V}/iht/hls/0c/5e/2f/0c5e2f9a7b3d4e1f8a6b5c4d3e2f1a0b.m3u8?x=1`] },
    { name: 'a page without videos', file: 'board.html', id: '1001', want: [] },
    { name: 'a picture pin beside a story pin: not the neighbour\'s video', file: 'pin_page_neighbours.html', id: '8201', want: [] },
    { name: 'a video pin whose data holds a related video pin: its own video only', file: 'pin_page_neighbours.html', id: '8203',
      want: [`${V}/mc/720p/82/03/aa/82030000000000000000000000000bbb.mp4`, `${V}/mc/hls/82/03/aa/82030000000000000000000000000bbb.m3u8`] },
    { name: 'the 2026 wrapped data: the story pin\'s own video, not the related pin\'s', file: 'pin_page_2026.html', id: '8301',
      want: [`${V}/iht/720p/83/01/aa/83010000000000000000000000000bbb.mp4`, `${V}/iht/hls/83/01/aa/83010000000000000000000000000bbb.m3u8`] },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const text = fixture(c.file);
      const doc = dom(text, `https://www.pinterest.com/pin/${c.id}/`);
      assert.deepEqual(page.pin_page_video_urls(doc, text, c.id), c.want);
    });
  }
});

test('pin ids in links', () => {
  const cases = [
    ['/pin/123/', '123'], ['/pin/0123/', '0123'], ['https://www.pinterest.com/pin/987654321/?mt=login', '987654321'],
    ['/pin/55', '55'], ['/pin/55#c', '55'], ['/pin/tiny-house-ideas--8102/', '8102'],
    ['https://www.pinterest.ca/pin/a--b--77/?x=1', '77'], ['/pin/title--/', null], ['/pin/title--12ab/', null], ['/pin/abc/', null], ['/pin/12ab/', null], ['/olv/board/', null],
    ['/pin/', null], ['', null], [null, null],
  ];
  for (const [href, want] of cases) assert.equal(page.pin_id_from_href(href), want, String(href));
});

test('the largest picture of an img', () => {
  const cases = [
    ['<img src="https://i.pinimg.com/236x/a.jpg" srcset="https://i.pinimg.com/236x/a.jpg 1x, https://i.pinimg.com/736x/a.jpg 3x, https://i.pinimg.com/474x/a.jpg 2x">', 'https://i.pinimg.com/736x/a.jpg'],
    ['<img srcset="https://i.pinimg.com/236x/a.jpg 236w, https://i.pinimg.com/564x/a.jpg 564w">', 'https://i.pinimg.com/564x/a.jpg'],
    ['<img src="https://i.pinimg.com/236x/a.jpg">', 'https://i.pinimg.com/236x/a.jpg'],
    ['<img src="data:image/gif;base64,R0lGOD">', ''],
    ['<img src="https://i.pinimg.com/236x/a.jpg" srcset="data:image/png;base64,xx 2x">', 'https://i.pinimg.com/236x/a.jpg'],
  ];
  for (const [html, want] of cases) {
    const img = dom(`<body>${html}</body>`).querySelector('img');
    assert.equal(page.largest_picture(img), want, html);
  }
});

test('media video URLs', () => {
  const cases = [
    ['https://v1.pinimg.com/videos/mc/720p/a.mp4', true], ['http://v1.pinimg.com/x/b.M3U8?sig=1', true],
    ['blob:https://www.pinterest.com/5b1c', false], ['https://example.com/a.mp4', false],
    ['https://v1.pinimg.com/x/b.mp4.jpg', false], ['https://v1.pinimg.com/x/poster.jpg?f=.mp4', false],
  ];
  for (const [u, want] of cases) assert.equal(page.is_media_video_url(u), want, u);
});

test('login walls and a board cut short for a visitor who is not logged in', async (t) => {
  await t.test('fixtures', () => {
    const cases = [['login_wall.html', true], ['board.html', false], ['empty_board.html', false], ['board_2025.html', false]];
    for (const [file, want] of cases) assert.equal(page.has_login_wall(dom(fixture(file))), want, file);
  });
  const OUT = '<div data-test-id="simple-login-button"><button>Log in</button></div><div data-test-id="simple-signup-button"><button>Sign up</button></div>';
  const cases = [
    ['the sign-up modal', '<div data-test-id="signup-default-modal"><h1>Welcome</h1></div>', true, false],
    ['the full-page sign-up', '<div data-test-id="full-page-signup-close-button"><button aria-label="close"></button></div>', true, false],
    ['the login modal', '<div data-test-id="login-modal-default"><h1>Log in</h1></div>', true, false],
    ['the login form', '<div data-test-id="duplo-login-form"></div>', true, false],
    ['signed out, the board stops at "See more"', `${OUT}<div role="list"></div><button> See more</button>`, false, true],
    ['signed out, a link "See more"', `${OUT}<a href="/x/">See more</a>`, false, true],
    ['signed out, nothing cut', `${OUT}<div role="list"></div>`, false, false],
    ['signed in, a "See more" of a description', '<div role="list"></div><button>See more</button>', false, false],
    ['signed out, a longer text', `${OUT}<button>See more ideas like this</button>`, false, false],
  ];
  for (const [name, html, wall, cut] of cases) {
    await t.test(name, () => {
      const doc = dom(`<body>${html}</body>`);
      assert.equal(page.has_login_wall(doc), wall);
      assert.equal(page.is_cut_off(doc), cut);
    });
  }
});

test('the end of a board and its sections', async (t) => {
  await t.test('the 2025 board', () => {
    const doc = dom(fixture('board_2025.html'), 'https://www.pinterest.com/olv/test-board/');
    assert.equal(page.at_board_end(doc), true);
    assert.deepEqual(page.section_paths(doc), ['/olv/test-board/spring/', '/olv/test-board/summer/']);
  });
  const tiles = (hrefs) => `<body>${hrefs.map((h) => `<div data-test-id="board-section"><a href="${h}">s</a></div>`).join('')}</body>`;
  const cases = [
    ['links on the board\'s own site, one level below it', 'https://www.pinterest.ca/olv/b/',
      ['/olv/b/one/', 'two', 'https://www.pinterest.ca/olv/b/three', '/olv/b/one/?x=1'], ['/olv/b/one/', '/olv/b/two/', '/olv/b/three/']],
    ['other sites, other boards, deeper pages and pins are left out', 'https://www.pinterest.com/olv/b/',
      ['https://evil.example/olv/b/x/', 'https://www.pinterest.ca/olv/b/x/', '/olv/other/x/', '/olv/b/x/y/', '/pin/123/', '/olv/b/', 'javascript:alert(1)'], []],
    ['a section page has no sections of its own', 'https://www.pinterest.com/olv/b/one/', ['/olv/b/one/two/'], []],
    ['a pin page', 'https://www.pinterest.com/pin/123/', ['/pin/123/x/'], []],
  ];
  for (const [name, url, hrefs, want] of cases) {
    await t.test(name, () => assert.deepEqual(page.section_paths(dom(tiles(hrefs), url)), want));
  }
  await t.test('no recommendations yet', () => assert.equal(page.at_board_end(dom(fixture('bare_board.html'))), false));
});

test('data handed to a call in a script', () => {
  const N = '__PWS_RELAY_REGISTER_COMPLETED_REQUEST__';
  const cases = [
    [`window.${N}("%7B%7D", {"a":1});`, [{ a: 1 }]],
    [`window.${N}( 'k\\'ey' ,\n {"a":"} ) {"} );`, [{ a: '} ) {' }]],
    [`window.${N}("k", {"a":1});window.${N}("k2", {"b":[1,{"c":2}]});`, [{ a: 1 }, { b: [1, { c: 2 }] }]],
    [`window.${N}("k", {"a":undefined});window.${N}("k", {"b":2});`, [{ b: 2 }]],
    [`window.${N}("k", {"a":1`, []],
    [`var x = "${N}";`, []],
  ];
  for (const [text, want] of cases) assert.deepEqual(page.call_payloads(text), want, text);
});

test('kinds that a content choice asks for', () => {
  const pic = { video: false }, vid = { video: true };
  const cases = [['images', pic, true], ['images', vid, false], ['videos', pic, false], ['videos', vid, true], ['both', pic, true], ['both', vid, true]];
  for (const [content, pin, want] of cases) assert.equal(page.wanted(pin, content), want, `${content} ${pin.video}`);
});
