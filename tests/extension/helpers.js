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

// One board card of the given kind: 'jpg', 'png', 'mp4' (a video element with an MP4 source), 'hls'
// (a video element with a playlist) or 'badge' (a video pin that shows only its duration).
function card(id, kind) {
  const ext = kind === 'png' ? 'png' : 'jpg';
  const img = `<img alt="" src="https://i.pinimg.com/236x/${hex(id)}/${id}.${ext}">`;
  const video = {
    jpg: '', png: '',
    mp4: `<video muted><source src="http://v1.pinimg.com/videos/mc/720p/${hex(id)}/${id}.mp4" type="video/mp4"></video>`,
    hls: `<video muted src="http://v1.pinimg.com/videos/mc/hls/${hex(id)}/${id}.m3u8"></video>`,
    badge: '<div data-test-id="pinrep-video"><div data-test-id="video-duration">0:09</div></div>',
  }[kind];
  return `<div role="listitem"><div data-test-id="pin"><a href="/pin/${id}/">${img}${video}</a></div></div>`;
}

// A board page that shows its batches of cards one by one: the next batch comes when the page is
// scrolled to its bottom, as the service's boards load more pins.
class GrowingBoard {
  constructor(batches, { login = false } = {}) {
    const wall = login ? '<div data-test-id="fullPageSignupModal"><form><input type="password"></form></div>' : '';
    this.doc = dom(`<!DOCTYPE html><html><body><div role="list" id="feed"></div>${wall}</body></html>`);
    this.batches = batches;
    this.shown = 0;
    this.pos = 0;
    this.hidden_rounds = 0;   // while above 0 the page is hidden
    this.scrolls = 0;
    this.show_next();
  }
  show_next() {
    if (this.shown >= this.batches.length) return;
    const feed = this.doc.getElementById('feed');
    feed.insertAdjacentHTML('beforeend', this.batches[this.shown].join(''));
    this.shown++;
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
