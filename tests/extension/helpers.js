// Shared pieces of the helper extension's unit tests: fixture pages in jsdom, cards like the service's
// board cards, a page that grows as it is scrolled, and a bridge that records every call.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');

const EXT = path.join(__dirname, '..', '..', 'extension');
const page = require(path.join(EXT, 'pagereader.js'));
const collector = require(path.join(EXT, 'collector.js'));

function fixture(name) {
  return fs.readFileSync(path.join(__dirname, 'fixtures', name), 'utf8');
}

function dom(html, url = 'https://www.pinterest.com/olv/test-board/') {
  return new JSDOM(html, { url }).window.document;
}

const hex = (id) => String(id).padStart(4, '0');

// One board card of the given kind, wrapped as the service's 2025 boards wrap every card, pictures
// too, in [data-test-id="pinrep-video"]: 'jpg', 'png', 'mp4' (a video element with an MP4 source),
// 'hls' (a video element with a playlist), 'badge' (a video pin that shows its placeholder until it is
// hovered), 'blob' (a playing video whose source is a blob: URL) and 'card2024' (the 2024 video card).
// slug: link to the pin as /pin/<slug>--<id>/.
function card(id, kind, { slug = false } = {}) {
  const ext = kind === 'png' ? 'png' : 'jpg';
  const img = `<img alt="" src="https://i.pinimg.com/236x/${hex(id)}/${id}.${ext}">`;
  const video = {
    jpg: '', png: '',
    mp4: `<video muted><source src="http://v1.pinimg.com/videos/mc/720p/${hex(id)}/${id}.mp4" type="video/mp4"></video>`,
    hls: `<video muted src="http://v1.pinimg.com/videos/mc/hls/${hex(id)}/${id}.m3u8"></video>`,
    badge: '<div data-test-id="pinrep-video--placeholder"></div>',
    blob: `<video muted playsinline src="blob:https://www.pinterest.com/${hex(id)}-5b1c"></video>`,
    card2024: '<div data-test-id="pincard-video-without-link"></div>',
  }[kind];
  const href = slug ? `/pin/a-title-of-pin-${id}--${id}/` : `/pin/${id}/`;
  return `<div role="listitem" data-grid-item="true"><div data-test-id="pin" data-test-pin-id="${id}"><div data-test-id="pinrep-video">` +
    `<a href="${href}">${img}${video}</a></div></div></div>`;
}

// A board page that shows its batches of cards one by one: the next batch comes when the page is
// scrolled to its bottom, as the service's boards load more pins. Options:
//   login     a login wall over the page
//   cut_off   after the last batch, the page of a visitor who is not logged in: sign-up buttons in
//             the header and a "See more" button where the board stops
//   recs      after the last batch, a feed of recommended pins (these cards) inside the board's grid,
//             which grows by one more card at every scroll at the bottom, up to 30 times
//   sections  paths of the board's sections, shown as tiles above the grid
//   keep      how many batches stay in the page (0: all); older cards leave it as the grid scrolls
//   url       the page's address
class GrowingBoard {
  constructor(batches, { login = false, cut_off = false, recs = null, sections = [], keep = 0, url } = {}) {
    const wall = login ? '<div data-test-id="fullPageSignupModal"><form><input type="password"></form></div>' : '';
    const tiles = sections.map((p, i) => `<div data-test-id="board-section"><a href="${p}"><img src="https://i.pinimg.com/236x/s${i}.jpg"><h2>Section ${i}</h2></a></div>`).join('');
    this.doc = dom(`<!DOCTYPE html><html><body><header id="head"></header><div data-test-id="board-header"><h1>Board</h1></div>${tiles}` +
      '<div data-test-id="board-feed"><div data-test-id="base-board-pin-grid"><div data-test-id="masonry-container" role="list" id="feed"></div></div></div>' +
      `${wall}</body></html>`, url);
    this.batches = batches;
    this.opts = { cut_off, recs, keep };
    this.shown = 0;
    this.rec_rounds = 0;
    this.pos = 0;
    this.hidden_rounds = 0;   // while above 0 the page is hidden
    this.scrolls = 0;
    this.show_next();
  }
  // Shows the next batch; after the last one, what follows the board's end.
  show_next() {
    const grid = this.doc.querySelector('[data-test-id="base-board-pin-grid"]');
    if (this.shown < this.batches.length) {
      const feed = this.doc.getElementById('feed');
      feed.insertAdjacentHTML('beforeend', this.batches[this.shown].map((c) => `<div class="batch${this.shown}">${c}</div>`).join(''));
      this.shown++;
      if (this.opts.keep) for (const el of this.doc.querySelectorAll(`.batch${this.shown - 1 - this.opts.keep}`)) el.remove();
      return;
    }
    if (this.opts.cut_off && !this.doc.querySelector('[data-test-id="simple-signup-button"]')) {
      this.doc.getElementById('head').insertAdjacentHTML('beforeend',
        '<div data-test-id="simple-login-button"><button>Log in</button></div><div data-test-id="simple-signup-button"><button>Sign up</button></div>');
      grid.insertAdjacentHTML('beforeend', '<div><button type="button"> See more </button></div>');
      this.shown++;
    }
    if (this.opts.recs && this.rec_rounds < 30) {
      let feed = this.doc.querySelector('[data-test-id="more-ideas-feed"]');
      if (!feed) {
        grid.insertAdjacentHTML('beforeend', '<div data-test-id="more-ideas-feed"><h2>More ideas</h2><div data-test-id="masonry-container" class="recs"></div></div>');
        feed = this.doc.querySelector('[data-test-id="more-ideas-feed"]');
        feed.querySelector('.recs').insertAdjacentHTML('beforeend', this.opts.recs.join(''));
      } else {
        feed.querySelector('.recs').insertAdjacentHTML('beforeend', card(990000 + this.rec_rounds, 'mp4'));
      }
      this.rec_rounds++;
      this.shown++;
    }
  }
  deps(bridge, extra = {}) {
    return Object.assign({
      doc: this.doc,
      call: (type, body) => bridge.call(type, body),
      sleep: () => Promise.resolve(),
      // Two viewports per batch; a step that reaches the bottom (or pokes it) makes the page load its
      // next batch, as the service's pages do on a scroll at their end.
      scroll_step: () => {
        this.scrolls++;
        if (this.pos < this.shown * 2 - 1) this.pos++;
        if (this.hidden_rounds > 0) return;   // a hidden page scrolls but does not load more
        if (this.pos >= this.shown * 2 - 1) this.show_next();
      },
      scroll_up: () => { if (this.pos > 0) this.pos--; },
      at_bottom: () => this.pos >= this.shown * 2 - 1,
      height: () => this.shown * 2000,
      // Hidden for hidden_rounds looks taken at the bottom of the page.
      hidden: () => {
        if (this.hidden_rounds <= 0) return false;
        if (this.pos >= this.shown * 2 - 1) this.hidden_rounds--;
        return true;
      },
      window_ctl: async () => true,
      pin_page_urls: async (id) => [`http://v1.pinimg.com/videos/mc/720p/${hex(id)}/${id}.mp4`],
    }, extra);
  }
}

// A bridge that answers like the program's: JobParams, the stop flag, the limit over accepted pins.
class FakeBridge {
  constructor({ content = 'both', limit = 0, delay = 0, mode = 'show', stop_after_items = 0, gone_after = 0 } = {}) {
    this.params = { content, limit, delay, mode };
    this.calls = [];
    this.accepted = [];
    this.videos = [];
    this.states = [];
    this.stop = false;
    this.stop_after_items = stop_after_items;
    this.gone_after = gone_after;   // answers null (unreachable) from this call on; 0: never
  }
  limit_hit() { return this.params.limit > 0 && this.accepted.length >= this.params.limit; }
  async call(type, body) {
    this.calls.push({ type, body });
    if (this.gone_after && this.calls.length >= this.gone_after) return null;
    switch (type) {
      case 'job': return Object.assign({}, this.params);
      case 'status': return { stop: this.stop || this.limit_hit() };
      case 'items':
        for (const p of body.pins) {
          if (this.limit_hit()) break;
          this.accepted.push(p);
        }
        if (this.stop_after_items && this.calls.filter((c) => c.type === 'items').length >= this.stop_after_items) this.stop = true;
        return { stop: this.stop || this.limit_hit() };
      case 'video': this.videos.push(body); return { stop: this.stop };
      case 'progress':
        this.states.push(body.state);
        if (body.state === 'login') this.stop = true;
        return { stop: this.stop };
      default: return { error: 'unknown' };
    }
  }
  ids() { return this.accepted.map((p) => p.id); }
  types() { return this.calls.map((c) => c.type); }
}

module.exports = { EXT, page, collector, fixture, dom, card, GrowingBoard, FakeBridge };
