// Reading the service's pages: every selector and embedded-data reader stands in PAGE below, so a
// change of the service's markup is fixed in one place. Plain functions that take a document (or a
// text); the same file runs as a content script (it sets globalThis.OlvenstraPage) and under Node's
// require (tests). It only reads the page and never writes into it.
(function (root) {
  'use strict';

  // The media host's domain: picture and video files live on its subdomains (i., v1., ...).
  const MEDIA_DOMAIN = 'pinimg.com';

  const PAGE = {
    // Ways to find a pin on the page; each gives the element that names a pin and how to read its id.
    pin_finders: [
      { what: 'link to the pin', sel: 'a[href*="/pin/"]', id: (el) => pin_id_from_href(el.getAttribute('href')) },
      { what: 'pin id attribute', sel: '[data-test-pin-id]', id: (el) => digits_or_null(el.getAttribute('data-test-pin-id')) },
      { what: 'pin id attribute', sel: '[data-pin-id]', id: (el) => digits_or_null(el.getAttribute('data-pin-id')) },
    ],
    // The element that holds one pin's picture and video, looked up from the element that names it.
    card: ['[data-test-id="pin"]', '[data-test-id="pinWrapper"]', '[data-grid-item]', '[role="listitem"]'],
    // How many parents up from a pin's link to look for its card when none of `card` matches.
    card_climb: 4,
    picture: ['img[srcset]', 'img[src]'],
    // A card is a video pin when one of these is inside it.
    video_signs: ['video', '[data-test-id="pinrep-video"]', '[data-test-id="video-duration"]', '[data-test-id="PinTypeIdentifier"][aria-label*="ideo"]'],
    video_sources: ['video[src]', 'video source[src]'],
    // The closeup of the page's own pin, on a pin page.
    closeup: ['[data-test-id="closeup-body"]', '[data-test-id="pin-closeup-image"]', '[data-test-id="closeup-image"]', '[data-test-id="visual-content-container"]'],
    // A login wall instead of pins.
    login_wall: ['[data-test-id="login-modal"]', '[data-test-id="fullPageSignupModal"]', '[data-test-id="signup"]', 'form input[type="password"]'],
    // Scripts whose text is JSON data about the page's pins.
    data_scripts: ['script#__PWS_DATA__', 'script#__PWS_INITIAL_PROPS__', 'script[data-relay-response]', 'script[type="application/json"]'],
    // Readers of one JSON object: when the object is a pin, its id and picture URL.
    data_readers: [
      {
        what: 'pin object',
        id: (o) => (o.images || o.videos || o.story_pin_data) ? digits_or_null(o.id) : null,
        src: (o) => picture_from_images(o.images),
      },
      {
        what: 'relay pin object',
        id: (o) => (o.imageSpec_orig || o.imageSpec_736x || o.videos) ? digits_or_null(o.entityId) : null,
        src: (o) => url_of(o.imageSpec_orig) || url_of(o.imageSpec_736x) || '',
      },
    ],
    // Bounds of the walk through embedded data.
    data_max_depth: 40,
    data_max_nodes: 200000,
    // How much of a pin page's text after the pin's id is searched for its video URLs, when no reader knows the page.
    text_window: 30000,
  };

  // Digits of a pin id (text or whole number), or null.
  function digits_or_null(v) {
    if (typeof v === 'number' && Number.isInteger(v) && v >= 0) return String(v);
    if (typeof v === 'string' && /^[0-9]+$/.test(v)) return v;
    return null;
  }

  // The pin id in a link of the form /pin/<digits>/, or null.
  function pin_id_from_href(href) {
    if (typeof href !== 'string') return null;
    const m = /\/pin\/([0-9]+)(?:[/?#]|$)/.exec(href);
    return m ? m[1] : null;
  }

  function url_of(o) {
    return o && typeof o === 'object' && typeof o.url === 'string' ? o.url : '';
  }

  // The original of an "images" object, else its widest entry.
  function picture_from_images(images) {
    if (!images || typeof images !== 'object') return '';
    if (url_of(images.orig)) return images.orig.url;
    let best = '', width = -1;
    for (const v of Object.values(images)) {
      const u = url_of(v);
      const w = Number(v && v.width) || 0;
      if (u && w > width) { best = u; width = w; }
    }
    return best;
  }

  function is_http(u) {
    return typeof u === 'string' && /^https?:\/\//i.test(u);
  }

  // True for an MP4 or HLS URL on the media host (path ends in .mp4 or .m3u8).
  function is_media_video_url(u) {
    if (!is_http(u) || u.indexOf(MEDIA_DOMAIN) < 0) return false;
    const path = u.split(/[?#]/)[0].toLowerCase();
    return path.endsWith('.mp4') || path.endsWith('.m3u8');
  }

  // The largest candidate of an img's srcset, else its src; '' for none or a data: URL.
  function largest_picture(img) {
    let best = '', size = -1;
    const srcset = img.getAttribute('srcset') || '';
    for (const part of srcset.split(',')) {
      const bits = part.trim().split(/\s+/);
      if (!bits[0]) continue;
      const d = bits[1] || '1x';
      const n = parseFloat(d) * (/w$/i.test(d) ? 1 : 10000);
      if (is_http(bits[0]) && n > size) { best = bits[0]; size = n; }
    }
    if (best) return best;
    const src = img.getAttribute('src') || '';
    return is_http(src) ? src : '';
  }

  function first_match(el, sels) {
    for (const s of sels) {
      let found = null;
      try { found = el.querySelector(s); } catch (e) { found = null; }
      if (found) return found;
    }
    return null;
  }

  function all_matches(el, sels) {
    const out = [];
    for (const s of sels) {
      try { for (const n of el.querySelectorAll(s)) out.push(n); } catch (e) { /* a selector this engine lacks */ }
    }
    return out;
  }

  // The card of the element that names a pin: a known card element, else the nearest parent that holds
  // a picture or a video, else the element itself.
  function card_of(el) {
    for (const s of PAGE.card) {
      let c = null;
      try { c = el.closest(s); } catch (e) { c = null; }
      if (c) return c;
    }
    let cur = el;
    for (let i = 0; i <= PAGE.card_climb && cur; i++) {
      if (cur.querySelector && cur.querySelector('img, video')) return cur;
      cur = cur.parentElement;
    }
    return el;
  }

  // The id of the pin whose card holds el, or null.
  function owner_of(el) {
    const card = card_of(el);
    for (const f of PAGE.pin_finders) {
      let named = null;
      try { named = card.matches(f.sel) ? card : card.querySelector(f.sel); } catch (e) { named = null; }
      if (!named) {
        try { named = el.closest(f.sel); } catch (e) { named = null; }
      }
      const id = named ? f.id(named) : null;
      if (id) return id;
    }
    return null;
  }

  // Video URLs of the video elements inside el, in their order, without repeats; with `only`, just the
  // videos that no other pin's card holds.
  function video_urls_in(el, only) {
    const out = [];
    for (const v of all_matches(el, PAGE.video_sources)) {
      if (only) {
        const owner = owner_of(v);
        if (owner && owner !== only) continue;
      }
      const u = v.getAttribute('src');
      if (is_media_video_url(u) && !out.includes(u)) out.push(u);
    }
    return out;
  }

  // What one card shows: picture URL, whether it is a video pin, the video URLs in it.
  function read_card(card) {
    const img = first_match(card, PAGE.picture);
    const urls = video_urls_in(card);
    const video = urls.length > 0 || first_match(card, PAGE.video_signs) !== null;
    return { src: img ? largest_picture(img) : '', video, urls };
  }

  // Every media video URL held anywhere in a JSON value, not entering nested pins (they are other pins).
  function video_urls_in_value(v, out, depth, is_pin) {
    if (depth > PAGE.data_max_depth || v === null) return;
    if (typeof v === 'string') {
      if (is_media_video_url(v) && !out.includes(v)) out.push(v);
      return;
    }
    if (typeof v !== 'object') return;
    if (depth > 0 && is_pin(v)) return;
    for (const x of Array.isArray(v) ? v : Object.values(v)) video_urls_in_value(x, out, depth + 1, is_pin);
  }

  function pin_of_object(o) {
    for (const r of PAGE.data_readers) {
      let id = null;
      try { id = r.id(o); } catch (e) { id = null; }
      if (id) return { id, reader: r };
    }
    return null;
  }

  // Pins described by parsed JSON data: Map id -> {src, video, urls}; the first description of an id wins
  // for the picture, and the video URLs of all its descriptions are joined.
  function pins_from_json(data, into) {
    const pins = into || new Map();
    const is_pin = (o) => !Array.isArray(o) && pin_of_object(o) !== null;
    let nodes = 0;
    const stack = [[data, 0]];
    while (stack.length) {
      const [v, depth] = stack.pop();
      if (v === null || typeof v !== 'object' || depth > PAGE.data_max_depth) continue;
      if (++nodes > PAGE.data_max_nodes) break;
      if (!Array.isArray(v)) {
        const hit = pin_of_object(v);
        if (hit) {
          const urls = [];
          video_urls_in_value(v, urls, 0, is_pin);
          let src = '';
          try { src = hit.reader.src(v) || ''; } catch (e) { src = ''; }
          const had = pins.get(hit.id);
          if (had) {
            if (!had.src) had.src = src;
            for (const u of urls) if (!had.urls.includes(u)) had.urls.push(u);
            had.video = had.video || urls.length > 0 || Boolean(v.videos);
          } else {
            pins.set(hit.id, { src, video: urls.length > 0 || Boolean(v.videos), urls });
          }
        }
      }
      const kids = Array.isArray(v) ? v : Object.values(v);
      for (let i = kids.length - 1; i >= 0; i--) stack.push([kids[i], depth + 1]);
    }
    return pins;
  }

  // The pins described by one data script, remembered per script element and text length, so that a
  // page's large data is parsed and walked once.
  const _parsed = typeof WeakMap === 'function' ? new WeakMap() : null;
  function script_pins(s) {
    const text = s.textContent || '';
    const had = _parsed && _parsed.get(s);
    if (had && had.len === text.length) return had.pins;
    let pins = new Map();
    try { pins = pins_from_json(JSON.parse(text)); } catch (e) { pins = new Map(); }
    if (_parsed) _parsed.set(s, { len: text.length, pins });
    return pins;
  }

  // Pins described by the page's embedded data: Map id -> {src, video, urls}, fresh copies.
  function embedded_pins(doc) {
    const pins = new Map();
    const seen = new Set();
    for (const s of all_matches(doc, PAGE.data_scripts)) {
      if (seen.has(s)) continue;
      seen.add(s);
      for (const [id, d] of script_pins(s)) {
        const had = pins.get(id);
        if (!had) { pins.set(id, { src: d.src, video: d.video, urls: d.urls.slice() }); continue; }
        if (!had.src) had.src = d.src;
        had.video = had.video || d.video;
        for (const u of d.urls) if (!had.urls.includes(u)) had.urls.push(u);
      }
    }
    return pins;
  }

  // Media video URLs written in a page's text (escaped slashes undone), without repeats. Given a pin id,
  // only the text from the first place that gives it as an "id" is read, and that part only
  // (PAGE.text_window characters). When the first URL names its file by a long hexadecimal hash, only
  // the URLs of that hash are kept, so that the videos of other pins on the same page are left out.
  function video_urls_from_text(text, id) {
    let t = String(text || '');
    if (id !== undefined) {
      const m = new RegExp('"(?:id|entityId)"\\s*:\\s*"?' + String(id).replace(/[^0-9]/g, '') + '(?![0-9])').exec(t);
      if (!m) return [];
      const at = m.index;
      t = t.slice(at, at + PAGE.text_window);
    }
    t = t.replace(/\\u002F/gi, '/').replace(/\\\//g, '/');
    const re = /https?:\/\/[^"'\s<>\\]+?\.(?:mp4|m3u8)(?:\?[^"'\s<>\\]*)?/gi;
    let out = [];
    for (const m of t.matchAll(re)) if (m[0].indexOf(MEDIA_DOMAIN) >= 0 && !out.includes(m[0])) out.push(m[0]);
    const hash = out.length ? /[0-9a-f]{32}/i.exec(out[0]) : null;
    if (hash) out = out.filter((u) => u.indexOf(hash[0]) >= 0);
    return out;
  }

  // The pin id of a pin page's own address, or null.
  function page_pin_id(doc) {
    const loc = doc.location || (doc.defaultView && doc.defaultView.location);
    return loc ? pin_id_from_href(loc.pathname || '') : null;
  }

  // The pins the page shows, in page order: [{id, src, video, urls}]. The cards are read first; the
  // embedded data fills in what a card lacks (a picture, the video URLs, that it is a video at all).
  function collect_pins(doc) {
    const order = [];
    const byid = new Map();
    const add = (id, info, el) => {
      const had = byid.get(id);
      if (!had) {
        const p = { id, src: info.src, video: info.video, urls: info.urls.slice(), el };
        byid.set(id, p);
        order.push(p);
        return;
      }
      if (!had.src) had.src = info.src;
      had.video = had.video || info.video;
      for (const u of info.urls) if (!had.urls.includes(u)) had.urls.push(u);
    };
    const own = page_pin_id(doc);
    if (own) {
      const close = first_match(doc, PAGE.closeup);
      add(own, close ? read_card(close) : { src: '', video: false, urls: [] }, null);
    }
    for (const f of PAGE.pin_finders) {
      for (const el of all_matches(doc, [f.sel])) {
        let id = null;
        try { id = f.id(el); } catch (e) { id = null; }
        if (!id || (own && id === own)) continue;
        add(id, read_card(card_of(el)), el);
      }
    }
    // Page order: the page's own pin first, then by place in the document, whichever finder found them.
    order.sort((a, b) => (a.el === b.el ? 0 : !a.el ? -1 : !b.el ? 1 : (a.el.compareDocumentPosition(b.el) & 4) ? -1 : 1));
    const data = embedded_pins(doc);
    for (const p of order) {
      const d = data.get(p.id);
      if (!d) continue;
      if (!p.src) p.src = d.src;
      p.video = p.video || d.video;
      for (const u of d.urls) if (!p.urls.includes(u)) p.urls.push(u);
    }
    return order.map((p) => ({ id: p.id, src: p.src, video: p.video, urls: p.urls }));
  }

  // The video URLs of pin `id` from its own pin page (parsed document and its text).
  function pin_page_video_urls(doc, text, id) {
    const d = embedded_pins(doc).get(id);
    const urls = d ? d.urls.slice() : [];
    const close = first_match(doc, PAGE.closeup);
    for (const u of video_urls_in(close || doc, id)) if (!urls.includes(u)) urls.push(u);
    if (urls.length) return urls;
    return video_urls_from_text(text, id);
  }

  function has_login_wall(doc) {
    return first_match(doc, PAGE.login_wall) !== null;
  }

  // Whether a pin is of a kind that the job's content choice asks for.
  function wanted(pin, content) {
    if (content === 'images') return !pin.video;
    if (content === 'videos') return Boolean(pin.video);
    return true;
  }

  const api = {
    MEDIA_DOMAIN, PAGE, pin_id_from_href, largest_picture, is_media_video_url, embedded_pins, pins_from_json,
    video_urls_from_text, collect_pins, pin_page_video_urls, has_login_wall, wanted,
  };
  if (typeof module === 'object' && module && module.exports) module.exports = api;
  else root.OlvenstraPage = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
