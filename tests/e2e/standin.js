// The stand-in service for end-to-end jobs: an HTTPS site on 127.0.0.1 that Chromium reaches under the
// names in HOSTS (through --host-resolver-rules), with a board of 60 pins and two sections that loads
// more pins as the page scrolls, pin pages, a board behind a login wall, and the media hosts; plus a
// forward proxy that serves the media hosts' plain-http URLs to the job's downloads. Nothing here
// reaches outside.
//
// The board is built like the service's 2025 boards: every card wrapped in [data-test-id="pinrep-video"]
// (pictures too), video cards that show a placeholder or play a blob: video until their pin page is
// read, the first pins' data in __PWS_INITIAL_PROPS__, its sections as tiles above the grid (their pins
// are only on the section pages, as for a logged-in visitor), and a feed of recommended pins after the
// board's end that grows as it is scrolled. www.pinterest.com sends the board's visitors on to a
// country domain (COUNTRY_HOST) with a redirect; the browser keeps the address's fragment. open_url is
// the same board as a visitor who is not logged in sees it: cut short after open_shown pins.
//
// start({media, dir}) gives {https_port, proxy_port, pins, recs, sections, expected(p), log, seen,
// close(), is_video, board_url, login_url, open_url, open_shown, hosts}: `pins` are every pin a job on the board must save
// (the board's own, then each section's; p.section is the section's path or null), `recs` the
// recommended pins that it must not save. Each video pin's files differ from every other pin's, so a
// pin saved with another pin's video does not pass `expected`.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const http = require('node:http');
const https = require('node:https');
const crypto = require('node:crypto');
const { execFileSync } = require('node:child_process');
const { master_playlist } = require('./media.js');

const BOARD = '/olvenstra/test-board/';
const LOGIN_BOARD = '/olvenstra/secret-board/';
const OPEN_BOARD = '/olvenstra/open-board/';   // the board as a visitor who is not logged in sees it
const OPEN_SHOWN = 30;                          // pins it shows before it is cut short
const SECTIONS = [`${BOARD}first-section/`, `${BOARD}second-section/`];
const BATCH = 15;
const MAIN_HOST = 'www.pinterest.com';
const COUNTRY_HOST = 'www.pinterest.ca';
const MEDIA_HOSTS = ['i.pinimg.com', 'v1.pinimg.com'];
const HOSTS = [MAIN_HOST, COUNTRY_HOST, ...MEDIA_HOSTS];
const REC_PAGES = 8;   // pages of recommendations a board shows after its end

function make_pin(id, kind, section) {
  const hash = crypto.createHash('md5').update(id).digest('hex');
  return { id, kind, hash, dir: `${hash.slice(0, 2)}/${hash.slice(2, 4)}/${hash.slice(4, 6)}`, section };
}

// The board's pins, in page order: its own 60, then each section's. kind: 'jpg' (original .jpg),
// 'png' (original .png behind a .jpg thumbnail), 'noorig' (no original: the largest picture is the
// 736x one), 'mp4' (sizes 240p, 480p, 720p), 'hls' (two video variants and a separate audio
// rendition), 'pagemp4' and 'pagehls' (video pins whose board card shows a placeholder or plays a
// blob: video; their URLs are in the page's data or on their own pin page).
function board_pins() {
  const pattern = ['jpg', 'jpg', 'png', 'mp4', 'jpg', 'hls', 'jpg', 'png', 'jpg', 'noorig', 'jpg', 'pagemp4', 'jpg', 'png', 'pagehls'];
  const pins = [];
  for (let i = 0; i < 60; i++) {
    let kind = pattern[i % pattern.length];
    if (i >= 45 && kind === 'pagemp4') kind = 'mp4';   // keeps the waits for pin pages few
    pins.push(make_pin(String(880000000000100 + i), kind, null));
  }
  const in_sections = [['jpg', 'pagemp4', 'png', 'jpg', 'hls', 'jpg', 'jpg'], ['mp4', 'jpg', 'pagehls', 'jpg']];
  in_sections.forEach((kinds, s) => kinds.forEach((kind, i) => pins.push(make_pin(String(880000000001000 + s * 100 + i), kind, SECTIONS[s]))));
  return pins;
}

// Pins the service recommends after the board's end: never the board's.
function rec_pins() {
  const kinds = ['jpg', 'mp4', 'pagemp4', 'png'];
  const out = [];
  for (let i = 0; i < REC_PAGES * kinds.length; i++) out.push(make_pin(String(880000000009000 + i), kinds[i % kinds.length], null));
  return out;
}

const is_video = (kind) => ['mp4', 'hls', 'pagemp4', 'pagehls'].includes(kind);

function pic_url(p, size) { return `http://i.pinimg.com/${size}/${p.dir}/${p.hash}.jpg`; }
function mp4_url(p, res) { return `http://v1.pinimg.com/videos/mc/${res}/${p.dir}/${p.hash}.mp4`; }
function hls_url(p) { return `http://v1.pinimg.com/videos/mc/hls/${p.dir}/${p.hash}.m3u8`; }

// The service's data about a pin, as its pages embed it.
function pin_data(p) {
  const orig_ext = p.kind === 'png' ? 'png' : 'jpg';
  const d = {
    id: p.id, type: 'pin', title: `Pin ${p.id}`,
    images: {
      '236x': { url: pic_url(p, '236x'), width: 236, height: 300 },
      '736x': { url: pic_url(p, '736x'), width: 736, height: 920 },
      orig: { url: `http://i.pinimg.com/originals/${p.dir}/${p.hash}.${orig_ext}`, width: 1000, height: 1250 },
    },
    videos: null,
    story_pin_data: null,
    board: { id: '5550001', name: 'Test board' },
    pinner: { id: '5550002', username: 'olvenstra' },
  };
  if (p.kind === 'mp4' || p.kind === 'pagemp4') {
    d.videos = { video_list: {
      V_240P: { url: mp4_url(p, '240p'), width: 426, height: 240 },
      V_480P: { url: mp4_url(p, '480p'), width: 854, height: 480 },
      V_720P: { url: mp4_url(p, '720p'), width: 1280, height: 720 },
    } };
  } else if (p.kind === 'hls') {
    d.videos = { video_list: { V_HLSV4: { url: hls_url(p), width: 640, height: 360 } } };
  } else if (p.kind === 'pagehls') {
    // An idea pin: its video is in a block of its first page.
    d.story_pin_data = { pages: [{ blocks: [{ type: 'story_pin_video_block', video: { video_list: { V_HLSV3_MOBILE: { url: hls_url(p), width: 640, height: 360 } } } }] }] };
  }
  return d;
}

function esc(s) {
  return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// One card, as the board page renders it, in the wrapper that every card has. MP4 cards of the first
// batch name only their smallest size (the others are in the page's data); later ones list every size
// as sources. 'pagemp4' cards show the placeholder of a video that plays on hover, 'pagehls' cards play
// a blob: video.
function card_html(p, first_batch) {
  const img = `<img alt="" loading="lazy" src="${esc(pic_url(p, '236x'))}" srcset="${esc(pic_url(p, '236x'))} 1x, ${esc(pic_url(p, '736x'))} 2x">`;
  let inner = img;
  if (p.kind === 'mp4') {
    const sizes = first_batch ? ['240p'] : ['240p', '720p', '480p'];
    inner += `<video muted playsinline preload="none">${sizes.map((r) => `<source src="${esc(mp4_url(p, r))}" type="video/mp4">`).join('')}</video>`;
  } else if (p.kind === 'hls') {
    inner += `<video muted playsinline preload="none" src="${esc(hls_url(p))}"></video>`;
  } else if (p.kind === 'pagemp4') {
    inner = `<div data-test-id="pinrep-video--placeholder">${img}</div>`;
  } else if (p.kind === 'pagehls') {
    inner += `<video muted playsinline preload="none" src="blob:https://${COUNTRY_HOST}/${p.hash.slice(0, 8)}"></video>`;
  }
  const badge = is_video(p.kind) ? '<div data-test-id="PinTypeIdentifier">0:01</div>' : '';
  return `<div role="listitem" class="item" data-grid-item="true"><div data-test-id="pin" data-test-pin-id="${p.id}">` +
    `<div data-test-id="pinrep-video"><div data-test-id="pinWrapper"><a href="/pin/${p.id}/" aria-label="Pin ${p.id}">${inner}${badge}</a>` +
    `<div class="title">${esc(p.kind)} ${p.id.slice(-4)}</div></div></div></div></div>`;
}

const STYLE = `body{margin:0;font:14px sans-serif;background:#fff}header{padding:16px 24px}h1{margin:0}
.sections{display:flex;gap:16px;padding:0 24px 16px}.sections a{display:block;width:160px;padding:12px;border-radius:16px;background:#efefef;text-decoration:none}
[data-test-id=masonry-container]{display:grid;grid-template-columns:repeat(auto-fill,240px);gap:16px;padding:0 24px 40px}
[data-test-id=more-ideas-feed]{padding-bottom:400px}[data-test-id=more-ideas-feed] h2{padding:0 24px}
.item img{width:236px;height:300px;object-fit:cover;border-radius:16px;display:block;background:#eee}
a{position:relative;display:block;color:inherit}[data-test-id=PinTypeIdentifier]{position:absolute;left:10px;bottom:10px;background:#000a;color:#fff;padding:2px 8px;border-radius:8px}
video{display:none}.title{padding:4px 2px}`;

function data_script(pins, extra) {
  const data = { initialReduxState: Object.assign({ pins: Object.fromEntries(pins.map((p) => [p.id, pin_data(p)])) }, extra || {}) };
  return `<script id="__PWS_INITIAL_PROPS__" type="application/json">${JSON.stringify(data).replace(/</g, '\\u003c')}</script>`;
}

// A board or section page: the first batch rendered with its data embedded, the rest loaded as the
// page scrolls, then the recommendations. cut: as a visitor who is not logged in sees the board: the
// header's sign-up buttons, and after OPEN_SHOWN pins a "See more" button instead of more.
function board_page(all, section, cut = false) {
  const pins = all.filter((p) => p.section === section);
  const first = pins.slice(0, BATCH);
  const board = { id: '5550001', name: 'Test board', url: BOARD, pin_count: all.length, section_count: section ? 0 : SECTIONS.length };
  const tiles = section ? '' : `<div class="sections">${SECTIONS.map((s, i) => `<div data-test-id="board-section"><a href="${s}"><h2>Section ${i + 1}</h2>` +
    `${all.filter((p) => p.section === s).length} pins</a></div>`).join('')}</div>`;
  const where = encodeURIComponent(section || '');
  // The page's own script first tells the service what address it sees (the tests check that the
  // bridge's token never reaches the page), then loads more pins as the page scrolls, and after the
  // board's last pins the recommendations, which load more as the page scrolls too.
  const loader = `fetch('/resource/seen/?u='+encodeURIComponent(document.URL)+'&h='+encodeURIComponent(location.hash));
(function(){var page=1,recs=0,busy=false,over=false,feed=document.getElementById('feed'),grid=document.getElementById('grid');
function near(){return innerHeight+scrollY>=document.documentElement.scrollHeight-900;}
function add(box,j){j.cards.forEach(function(h){box.insertAdjacentHTML('beforeend',h);});}
function more(){if(busy||!near())return;
if(over){if(${cut ? 'true' : 'false'}){if(!document.getElementById('more'))grid.insertAdjacentHTML('beforeend','<button type="button" id="more">See more</button>');return;}
if(recs>=${REC_PAGES})return;busy=true;
fetch('/resource/BoardContentRecommendationResource/get/?page='+recs).then(function(r){return r.json();}).then(function(j){
var box=document.getElementById('recs');if(!box){grid.insertAdjacentHTML('beforeend','<div data-test-id="more-ideas-feed"><h2>More ideas</h2><div data-test-id="masonry-container" id="recs"></div></div>');box=document.getElementById('recs');}
add(box,j);recs++;busy=false;setTimeout(more,50);},function(){busy=false;});return;}
busy=true;
fetch('/resource/BoardFeedResource/get/?section=${where}${cut ? '&cut=1' : ''}&page='+page).then(function(r){return r.json();}).then(function(j){
add(feed,j);page++;over=!j.more;busy=false;setTimeout(more,50);},
function(){busy=false;});}
addEventListener('scroll',more,{passive:true});addEventListener('load',more);})();`;
  const title = section ? `Test board · section ${SECTIONS.indexOf(section) + 1}` : 'Test board';
  return `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>${title}</title><style>${STYLE}</style>
${data_script(first, { boards: { [board.id]: board } })}</head>
<body>${cut ? '<div data-test-id="simple-login-button"><button>Log in</button></div><div data-test-id="simple-signup-button"><button>Sign up</button></div>' : ''}<header data-test-id="board-header"><h1>${title}</h1><a href="/olvenstra/">olvenstra</a> · ${pins.length} pins</header>${tiles}
<div data-test-id="board-feed"><div data-test-id="base-board-pin-grid" id="grid"><div data-test-id="masonry-container" role="list" id="feed">${first.map((p) => card_html(p, true)).join('')}</div></div></div>
<script>${loader}</script></body></html>`;
}

function feed_page(all, section, n, cut = false) {
  const pins = all.filter((p) => p.section === section).slice(0, cut ? OPEN_SHOWN : undefined);
  const part = pins.slice(n * BATCH, (n + 1) * BATCH);
  return { cards: part.map((p) => card_html(p, false)), more: (n + 1) * BATCH < pins.length };
}

function rec_page(recs, n) {
  return { cards: recs.slice(n * 4, (n + 1) * 4).map((p) => card_html(p, false)) };
}

// A pin's own page: its closeup and its data, with the related pins below it. The page's data also
// describes other video pins (before and after the pin's own), as the service's pages do.
function pin_page(p, pins, recs) {
  const related = pins.filter((q) => q.id !== p.id && q.kind === 'jpg').slice(0, 3);
  const neighbours = recs.filter((q) => is_video(q.kind)).slice(0, 2);
  const listed = [neighbours[0], p, ...related, neighbours[1]].filter(Boolean);
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Pin ${p.id}</title><style>${STYLE}</style>
${data_script(listed)}</head>
<body><div data-test-id="closeup-body"><img alt="" src="${esc(pic_url(p, '736x'))}" style="width:368px"></div>
<h2>More to explore</h2><div role="list">${related.map((q) => card_html(q, false)).join('')}</div></body></html>`;
}

function login_page() {
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Log in</title><style>${STYLE}</style></head>
<body><div data-test-id="fullPageSignupModal" style="padding:40px"><h1>Log in to see more</h1>
<form><input type="email" name="id" placeholder="Email"><input type="password" name="password" placeholder="Password"><button>Log in</button></form></div></body></html>`;
}

// The bytes of one picture pin's file: the base picture of its size with the pin's id after it, so that
// every pin's file differs.
function picture_bytes(media, base, p) {
  return Buffer.concat([fs.readFileSync(media.pictures[base]), Buffer.from(`\n${p.id}\n`)]);
}

// The bytes of one pin's MP4 file of a size: the base file with a "free" box naming the pin after it
// (players skip such boxes), so that every pin's video differs.
function video_bytes(media, res, p) {
  const tag = Buffer.from(`pin ${p.id}`);
  const head = Buffer.alloc(8);
  head.writeUInt32BE(8 + tag.length, 0);
  head.write('free', 4, 'latin1');
  return Buffer.concat([fs.readFileSync(media.mp4[res]), head, tag]);
}

// What the media hosts serve for a path: {type, body} or null.
function media_answer(media, pins, host, pathname) {
  const byhash = new Map(pins.map((p) => [p.hash, p]));
  let m;
  if (host === 'i.pinimg.com' && (m = /^\/(236x|736x|originals)\/[0-9a-f]{2}\/[0-9a-f]{2}\/[0-9a-f]{2}\/([0-9a-f]{32})\.(jpg|png)$/.exec(pathname))) {
    const p = byhash.get(m[2]);
    if (!p) return null;
    if (m[1] === '236x' && m[3] === 'jpg') return { type: 'image/jpeg', body: picture_bytes(media, 'thumb', p) };
    if (m[1] === '736x' && m[3] === 'jpg') return { type: 'image/jpeg', body: picture_bytes(media, 'medium', p) };
    if (m[1] === 'originals' && p.kind !== 'noorig') {
      const ext = p.kind === 'png' ? 'png' : 'jpg';
      if (m[3] !== ext) return null;
      return ext === 'png' ? { type: 'image/png', body: picture_bytes(media, 'orig_png', p) } : { type: 'image/jpeg', body: picture_bytes(media, 'orig_jpg', p) };
    }
    return null;
  }
  if (host === 'v1.pinimg.com' && (m = /^\/videos\/mc\/(240p|480p|720p)\/[0-9a-f/]{8}\/([0-9a-f]{32})\.mp4$/.exec(pathname))) {
    const p = byhash.get(m[2]);
    return p ? { type: 'video/mp4', body: video_bytes(media, m[1], p) } : null;
  }
  if (host === 'v1.pinimg.com' && (m = /^\/videos\/mc\/hls\/[0-9a-f/]{8}\/([0-9a-f]{32})\.m3u8$/.exec(pathname))) {
    return byhash.has(m[1]) ? { type: 'application/vnd.apple.mpegurl', body: Buffer.from(master_playlist(m[1])) } : null;
  }
  if (host === 'v1.pinimg.com' && (m = /^\/videos\/mc\/hls\/[0-9a-f/]{8}\/([0-9a-f]{32})\/(v240|v360|audio)\/(index\.m3u8|seg[0-9]+\.ts)$/.exec(pathname))) {
    if (!byhash.has(m[1])) return null;
    const f = path.join(media.hls, m[2], m[3]);
    if (!fs.existsSync(f)) return null;
    return { type: m[3].endsWith('.ts') ? 'video/mp2t' : 'application/vnd.apple.mpegurl', body: fs.readFileSync(f) };
  }
  return null;
}

// Answers one request with a possibly ranged body.
function send_body(req, res, type, body) {
  const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range || '');
  let start = 0, end = body.length - 1, status = 200;
  if (range && (range[1] || range[2])) {
    if (range[1]) { start = Number(range[1]); if (range[2]) end = Math.min(end, Number(range[2])); }
    else { start = Math.max(0, body.length - Number(range[2])); }
    if (start > end || start >= body.length) {
      res.writeHead(416, { 'Content-Range': `bytes */${body.length}` });
      return res.end();
    }
    status = 206;
  }
  const headers = { 'Content-Type': type, 'Content-Length': end - start + 1, 'Accept-Ranges': 'bytes' };
  if (status === 206) headers['Content-Range'] = `bytes ${start}-${end}/${body.length}`;
  res.writeHead(status, headers);
  res.end(req.method === 'HEAD' ? undefined : body.subarray(start, end + 1));
}

function not_found(res) {
  res.writeHead(404, { 'Content-Type': 'text/html' });
  res.end('<!DOCTYPE html><title>Not found</title><h1>Not found</h1>');
}

// Starts both servers. Returns {https_port, proxy_port, pins, recs, expected(p), log, seen, close(), ...}.
async function start({ media, dir }) {
  fs.mkdirSync(dir, { recursive: true });
  const key = path.join(dir, 'key.pem'), cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '2',
    '-subj', `/CN=${MAIN_HOST}`, '-addext', `subjectAltName=${HOSTS.map((h) => `DNS:${h}`).join(',')}`],
  { stdio: 'ignore' });
  const pins = board_pins();
  const recs = rec_pins();
  const every = [...pins, ...recs];
  const log = [];   // {via, host, path}
  const seen = [];  // the addresses the board page's own script saw

  const media_or_404 = (req, res, host, pathname) => {
    const a = media_answer(media, every, host, pathname);
    if (!a) return not_found(res);
    send_body(req, res, a.type, a.body);
  };

  const site = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) => {
    const host = String(req.headers.host || '').split(':')[0];
    const u = new URL(req.url, `https://${MAIN_HOST}`);
    log.push({ via: 'site', host, path: u.pathname });
    if (host !== MAIN_HOST && host !== COUNTRY_HOST) return media_or_404(req, res, host, u.pathname);
    const html = (s) => { res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }); res.end(s); };
    const json = (o) => { res.writeHead(200, { 'Content-Type': 'application/json' }); res.end(JSON.stringify(o)); };
    const is_board = u.pathname === BOARD || SECTIONS.includes(u.pathname);
    // Visitors of the board are sent on to the country domain, as the service does by where they are.
    if (is_board && host === MAIN_HOST) {
      res.writeHead(302, { Location: `https://${COUNTRY_HOST}${u.pathname}${u.search}` });
      return res.end();
    }
    if (u.pathname === BOARD) return html(board_page(pins, null));
    if (SECTIONS.includes(u.pathname)) return html(board_page(pins, u.pathname));
    if (u.pathname === LOGIN_BOARD) return html(login_page());
    if (u.pathname === OPEN_BOARD) return html(board_page(pins, null, true));
    if (u.pathname === '/resource/seen/') {
      seen.push(u.searchParams.get('u') + u.searchParams.get('h'));
      res.writeHead(204);
      return res.end();
    }
    if (u.pathname === '/resource/BoardFeedResource/get/') {
      const section = u.searchParams.get('section') || null;
      return json(feed_page(pins, SECTIONS.includes(section) ? section : null, Number(u.searchParams.get('page')) || 1, u.searchParams.get('cut') === '1'));
    }
    if (u.pathname === '/resource/BoardContentRecommendationResource/get/') return json(rec_page(recs, Number(u.searchParams.get('page')) || 0));
    const m = /^\/pin\/([0-9]+)\/$/.exec(u.pathname);
    const p = m && every.find((q) => q.id === m[1]);
    if (p) return html(pin_page(p, pins, recs));
    not_found(res);
  });

  // Forward proxy for the job's downloads (absolute-form requests), and the media hosts' plain-http
  // origin for the browser's own requests (origin-form, by Host).
  const proxy = http.createServer((req, res) => {
    let u;
    try { u = /^https?:\/\//i.test(req.url) ? new URL(req.url) : new URL(req.url, `http://${req.headers.host || 'none'}`); } catch (e) { res.writeHead(400); return res.end(); }
    log.push({ via: 'proxy', host: u.hostname, path: u.pathname, absolute: /^https?:\/\//i.test(req.url) });
    if (u.protocol !== 'http:' || !u.hostname.endsWith('pinimg.com')) { res.writeHead(403); return res.end(); }
    media_or_404(req, res, u.hostname, u.pathname);
  });
  proxy.on('connect', (req, sock) => { sock.end('HTTP/1.1 405 Method Not Allowed\r\n\r\n'); });

  const listen = (srv) => new Promise((resolve) => srv.listen(0, '127.0.0.1', () => resolve(srv.address().port)));
  const https_port = await listen(site);
  const proxy_port = await listen(proxy);
  const sockets = new Set();
  for (const srv of [site, proxy]) srv.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });

  // What a saved pin must hold: {name or names, bytes or probe}.
  const expected = (p) => {
    switch (p.kind) {
      case 'jpg': return { names: [`${p.id}.jpg`], bytes: picture_bytes(media, 'orig_jpg', p) };
      case 'png': return { names: [`${p.id}.png`], bytes: picture_bytes(media, 'orig_png', p) };
      case 'noorig': return { names: [`${p.id}.jpg`], bytes: picture_bytes(media, 'medium', p) };
      case 'mp4': case 'pagemp4': return { names: [`${p.id}.mp4`], bytes: video_bytes(media, '720p', p) };
      default: return { names: [`${p.id}.mp4`, `${p.id}.ts`], video_height: 360 };
    }
  };

  const close = () => new Promise((resolve) => {
    for (const s of sockets) s.destroy();
    let left = 2;
    for (const srv of [site, proxy]) srv.close(() => { if (--left === 0) resolve(); });
  });

  return {
    https_port, proxy_port, pins, recs, sections: SECTIONS, expected, log, seen, close, is_video, hosts: HOSTS,
    board_url: `https://${MAIN_HOST}${BOARD}`, login_url: `https://${MAIN_HOST}${LOGIN_BOARD}`,
    open_url: `https://${MAIN_HOST}${OPEN_BOARD}`, open_shown: OPEN_SHOWN,
  };
}

module.exports = { start, board_pins, rec_pins, is_video, HOSTS, MAIN_HOST, COUNTRY_HOST };
