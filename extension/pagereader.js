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
    // A card is a video pin when one of these is inside it. The service wraps every card, pictures
    // too, in [data-test-id="pinrep-video"]: that wrapper alone says nothing.
    video_signs: ['video', '[data-test-id="pinrep-video--placeholder"]', '[data-test-id^="pincard-video-"]'],
    video_sources: ['video[src]', 'video source[src]'],
    // The closeup of the page's own pin, on a pin page.
    closeup: ['[data-test-id="closeup-body"]', '[data-test-id="pin-closeup-image"]', '[data-test-id="closeup-image"]', '[data-test-id="visual-content-container"]'],
    // The board's own grid on a board or section page: when it is there, pins outside it are not
    // the board's.
    board_grid: ['[data-test-id="base-board-pin-grid"]', '[data-test-id="board-feed"]'],
    // Feeds of recommended pins ("More ideas", "More like this") that follow the end of a board; their
    // pins are never the board's, and once one is there the board has shown all its pins.
    recommendations: ['[data-test-id="more-ideas-feed"]', '[data-test-id="board-more-ideas-feed"]', '[data-test-id="board-more-ideas"]',
      '[data-test-id="more-ideas"]', '[data-test-id="more-like-this"]', '[data-test-id="BoardPageMoreIdeasFeed"]'],
    // The section tiles at the top of a board; each links to its section's own page.
    section_tiles: ['[data-test-id="board-section"]'],
    // A login wall or sign-up prompt instead of (more) pins.
    login_wall: ['[data-test-id="login-modal"]', '[data-test-id="login-modal-default"]', '[data-test-id="fullPageSignupModal"]',
      '[data-test-id="full-page-signup-close-button"]', '[data-test-id="signup-default-modal"]', '[data-test-id="signup"]',
      '[data-test-id="duplo-login-form"]', 'form input[type="password"]'],
    // Shown to a visitor who is not logged in (the header's sign-up and log-in buttons).
    signed_out: ['[data-test-id="simple-signup-button"]', '[data-test-id="simple-login-button"]'],
    // The button that ends a board cut short for a visitor who is not logged in, by its text.
    see_more: { sel: 'button, a, [role="button"]', text: /^\s*see more\s*$/i },
    // Scripts whose text is JSON data about the page's pins.
    data_scripts: ['script#__PWS_DATA__', 'script#__PWS_INITIAL_PROPS__', 'script[data-relay-response]', 'script[type="application/json"]'],
    // Scripts that hand their data to a call, window.__PWS_RELAY_REGISTER_COMPLETED_REQUEST__("key", {...});
    // the object is taken out of the call and read as JSON.
    call_scripts: ['script[data-relay-completed-request]'],
    call_name: '__PWS_RELAY_REGISTER_COMPLETED_REQUEST__',
    // Readers of one JSON object: when the object is a pin, its id and picture URL.
    data_readers: [
      {
        what: 'pin object',
        id: (o) => (o.images || o.videos || o.story_pin_data || o.carousel_data) ? digits_or_null(o.id) : null,
        src: (o) => picture_from_images(o.images) || first_slot_picture(o.carousel_data) || first_story_picture(o.story_pin_data),
      },
      {
        what: 'relay pin object',
        id: (o) => (o.imageSpec_orig || o.imageSpec_736x || o.videos || o.storyPinData) ? digits_or_null(o.entityId) : null,
        src: (o) => url_of(o.imageSpec_orig) || url_of(o.imageSpec_736x) || '',
      },
    ],
    // Keys of a pin object: a text search for a pin's videos leaves out nested objects that carry one
    // of these beside an id of another pin.
    pin_keys: ['images', 'videos', 'story_pin_data', 'carousel_data', 'imageSpec_orig', 'imageSpec_736x', 'storyPinData'],
    // Bounds of the walk through embedded data.
    data_max_depth: 40,
    data_max_nodes: 200000,
    // How many places naming a pin's id the text search tries.
    text_tries: 20,
  };

  // Digits of a pin id (text or whole number), or null.
  function digits_or_null(v) {
    if (typeof v === 'number' && Number.isInteger(v) && v >= 0) return String(v);
    if (typeof v === 'string' && /^[0-9]+$/.test(v)) return v;
    return null;
  }

  // The pin id in a link of the form /pin/<digits>/ or /pin/<slug>--<digits>/, or null.
  function pin_id_from_href(href) {
    if (typeof href !== 'string') return null;
    const m = /\/pin\/(?:[^/?#]*--)?([0-9]+)(?:[/?#]|$)/.exec(href);
    return m ? m[1] : null;
  }

  function url_of(o) {
    return o && typeof o === 'object' && typeof o.url === 'string' ? o.url : '';
  }

  // The original of an "images" object, else its widest entry.
  function picture_from_images(images) {
    if (!images || typeof images !== 'object') return '';
    if (url_of(images.orig)) return images.orig.url;
    if (url_of(images.originals)) return images.originals.url;
    let best = '', width = -1;
    for (const v of Object.values(images)) {
      const u = url_of(v);
      const w = Number(v && v.width) || 0;
      if (u && w > width) { best = u; width = w; }
    }
    return best;
  }

  // The original (else the widest) picture of the first slot of a carousel.
  function first_slot_picture(carousel) {
    const slots = carousel && Array.isArray(carousel.carousel_slots) ? carousel.carousel_slots : [];
    return slots.length ? picture_from_images(slots[0] && slots[0].images) : '';
  }

  // The first picture of an idea pin's pages, when its blocks carry pictures.
  function first_story_picture(story) {
    for (const page of story && Array.isArray(story.pages) ? story.pages : []) {
      for (const b of page && Array.isArray(page.blocks) ? page.blocks : []) {
        const u = b && b.image ? picture_from_images(b.image.images) : '';
        if (u) return u;
      }
    }
    return '';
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

  // The end of the JSON object or list that opens at text[at] ('{' or '['): the index of its closing
  // bracket, or -1. Brackets inside quoted texts do not count.
  function json_end(text, at) {
    let depth = 0;
    for (let i = at; i < text.length; i++) {
      const c = text[i];
      if (c === '"' || c === "'") { i = string_end(text, i); if (i < 0) return -1; continue; }
      if (c === '{' || c === '[') depth++;
      else if (c === '}' || c === ']') { if (--depth === 0) return i; }
    }
    return -1;
  }

  // The index of the quote that closes the quoted text opening at text[at], or -1.
  function string_end(text, at) {
    const q = text[at];
    for (let i = at + 1; i < text.length; i++) {
      if (text[i] === '\\') { i++; continue; }
      if (text[i] === q) return i;
    }
    return -1;
  }

  // The data objects handed to calls of PAGE.call_name in a script's text, parsed; the call's first
  // argument (a quoted key) is skipped, its second is read as JSON. Nothing of the script is run.
  function call_payloads(text) {
    const out = [];
    let from = 0;
    for (;;) {
      const at = text.indexOf(PAGE.call_name, from);
      if (at < 0) break;
      from = at + PAGE.call_name.length;
      let i = from;
      while (i < text.length && /\s/.test(text[i])) i++;
      if (text[i] !== '(') continue;
      i++;
      while (i < text.length && /\s/.test(text[i])) i++;
      if (text[i] === '"' || text[i] === "'") {
        i = string_end(text, i);
        if (i < 0) break;
        i++;
        while (i < text.length && /\s/.test(text[i])) i++;
        if (text[i] !== ',') continue;
        i++;
        while (i < text.length && /\s/.test(text[i])) i++;
      }
      if (text[i] !== '{' && text[i] !== '[') continue;
      const end = json_end(text, i);
      if (end < 0) break;
      try { out.push(JSON.parse(text.slice(i, end + 1))); } catch (e) { /* not JSON: skipped */ }
      from = end + 1;
    }
    return out;
  }

  // The pins described by one data script, remembered per script element and text length, so that a
  // page's large data is parsed and walked once.
  const _parsed = typeof WeakMap === 'function' ? new WeakMap() : null;
  function script_pins(s, wrapped) {
    const text = s.textContent || '';
    const had = _parsed && _parsed.get(s);
    if (had && had.len === text.length) return had.pins;
    let pins = new Map();
    try {
      if (wrapped) for (const v of call_payloads(text)) pins_from_json(v, pins);
      else pins = pins_from_json(JSON.parse(text));
    } catch (e) { pins = new Map(); }
    if (_parsed) _parsed.set(s, { len: text.length, pins });
    return pins;
  }

  // Pins described by the page's embedded data: Map id -> {src, video, urls}, fresh copies.
  function embedded_pins(doc) {
    const pins = new Map();
    const seen = new Set();
    const take = (s, wrapped) => {
      if (seen.has(s)) return;
      seen.add(s);
      for (const [id, d] of script_pins(s, wrapped)) {
        const had = pins.get(id);
        if (!had) { pins.set(id, { src: d.src, video: d.video, urls: d.urls.slice() }); continue; }
        if (!had.src) had.src = d.src;
        had.video = had.video || d.video;
        for (const u of d.urls) if (!had.urls.includes(u)) had.urls.push(u);
      }
    };
    for (const s of all_matches(doc, PAGE.call_scripts)) take(s, true);
    for (const s of all_matches(doc, PAGE.data_scripts)) take(s, false);
    return pins;
  }

  // The objects of a JSON-like text between from and to: [{start, end, keys: Set, id}], where keys are
  // the object's own keys and id the value of its own "id" or "entityId" key (digits), if any.
  function objects_in(text, from, to) {
    const out = [];
    const stack = [];   // open objects ({...}) and lists (null)
    for (let i = from; i <= to && i < text.length; i++) {
      const c = text[i];
      if (c === '"' || c === "'") {
        const e = string_end(text, i);
        if (e < 0) break;
        const top = stack.length ? stack[stack.length - 1] : null;
        let j = e + 1;
        while (j < text.length && /\s/.test(text[j])) j++;
        if (top && text[j] === ':') {
          const key = text.slice(i + 1, e);
          top.keys.add(key);
          if (key === 'id' || key === 'entityId') {
            const m = /^\s*"?([0-9]+)"?/.exec(text.slice(j + 1, j + 40));
            if (m) top.id = m[1];
          }
        }
        i = e;
        continue;
      }
      if (c === '{') stack.push({ start: i, end: -1, keys: new Set(), id: null });
      else if (c === '[') stack.push(null);
      else if (c === '}' || c === ']') {
        const o = stack.pop();
        if (o) { o.end = i; out.push(o); }
      }
    }
    return out;
  }

  // Media video URLs written in a text (escaped slashes undone), without repeats. When the first URL
  // names its file by a long hexadecimal hash, only the URLs of that hash are kept.
  function media_urls_in_text(text) {
    const t = String(text || '').replace(/\\u002F/gi, '/').replace(/\\\//g, '/');
    const re = /https?:\/\/[^"'\s<>\\]+?\.(?:mp4|m3u8)(?:\?[^"'\s<>\\]*)?/gi;
    let out = [];
    for (const m of t.matchAll(re)) if (m[0].indexOf(MEDIA_DOMAIN) >= 0 && !out.includes(m[0])) out.push(m[0]);
    const hash = out.length ? /[0-9a-f]{32}/i.exec(out[0]) : null;
    if (hash) out = out.filter((u) => u.indexOf(hash[0]) >= 0);
    return out;
  }

  // The video URLs of pin `id` written in a page's text that no reader knows. Only the text of the
  // pin's own object counts: the innermost object around a place that gives the id as its "id" (or
  // "entityId"), without the objects of other pins nested in it. The places are tried in order until
  // one gives URLs. Without an id, every media video URL of the text.
  function video_urls_from_text(text, id) {
    const t = String(text || '');
    if (id === undefined) return media_urls_in_text(t);
    const digits = String(id).replace(/[^0-9]/g, '');
    if (!digits) return [];
    const re = new RegExp('"(?:id|entityId)"\\s*:\\s*"?' + digits + '(?![0-9])', 'g');
    let spans = null;
    let tries = 0;
    for (const m of t.matchAll(re)) {
      if (++tries > PAGE.text_tries) break;
      if (!spans) spans = objects_in(t, 0, t.length - 1);
      // The innermost object that holds this place.
      let own = null;
      for (const o of spans) if (o.start < m.index && o.end > m.index && (!own || o.start > own.start)) own = o;
      if (!own) continue;
      // Parsed as JSON when it is: the readers then take the pin's own URLs.
      const body = t.slice(own.start, own.end + 1);
      try {
        const d = pins_from_json(JSON.parse(body)).get(digits);
        if (d && d.urls.length) return d.urls.slice();
      } catch (e) { /* not JSON: read as text below */ }
      const others = spans.filter((o) => o !== own && o.start > own.start && o.end < own.end && o.id && o.id !== digits &&
        PAGE.pin_keys.some((k) => o.keys.has(k)));
      let kept = '';
      let at = own.start;
      for (const o of others.sort((a, b) => a.start - b.start)) {
        if (o.start < at) continue;   // inside another left-out object
        kept += t.slice(at, o.start);
        at = o.end + 1;
      }
      kept += t.slice(at, own.end + 1);
      const urls = media_urls_in_text(kept);
      if (urls.length) return urls;
    }
    return [];
  }

  // The pin id of a pin page's own address, or null.
  function page_pin_id(doc) {
    const loc = doc.location || (doc.defaultView && doc.defaultView.location);
    return loc ? pin_id_from_href(loc.pathname || '') : null;
  }

  // Whether el lies inside one of the elements of `scope` (a list of elements).
  function inside(el, scope) {
    for (const s of scope) if (s === el || s.contains(el)) return true;
    return false;
  }

  // Whether a pin named by el belongs to the page's board: not in a feed of recommended pins and,
  // when the page shows the board's own grid, inside it. Pin pages keep every pin.
  function scope_of(doc) {
    if (page_pin_id(doc)) return null;
    return { grid: all_matches(doc, PAGE.board_grid), recs: all_matches(doc, PAGE.recommendations) };
  }
  function in_scope(el, scope) {
    if (!scope || !el) return true;
    if (inside(el, scope.recs)) return false;
    return scope.grid.length === 0 || inside(el, scope.grid);
  }

  // The pins the page shows, in page order: [{id, src, video, urls}]. The cards are read first; the
  // embedded data fills in what a card lacks (a picture, the video URLs, that it is a video at all).
  // On a board page only the board's own pins count (see in_scope).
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
    const scope = scope_of(doc);
    for (const f of PAGE.pin_finders) {
      for (const el of all_matches(doc, [f.sel])) {
        let id = null;
        try { id = f.id(el); } catch (e) { id = null; }
        if (!id || (own && id === own) || !in_scope(el, scope)) continue;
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

  // True once the board has shown all its pins: a feed of recommended pins follows it.
  function at_board_end(doc) {
    return !page_pin_id(doc) && first_match(doc, PAGE.recommendations) !== null;
  }

  // The addresses (paths) of the board's sections, from the section tiles, in page order: only links
  // one level below the board's own path on this site, each once.
  function section_paths(doc) {
    const loc = doc.location || (doc.defaultView && doc.defaultView.location);
    if (!loc || page_pin_id(doc)) return [];
    const board = /^\/[^/]+\/[^/]+\//.exec(loc.pathname.endsWith('/') ? loc.pathname : loc.pathname + '/');
    if (!board || board[0].length !== (loc.pathname.endsWith('/') ? loc.pathname : loc.pathname + '/').length) return [];
    const out = [];
    for (const tile of all_matches(doc, PAGE.section_tiles)) {
      const links = tile.matches('a[href]') ? [tile] : Array.from(tile.querySelectorAll('a[href]'));
      for (const a of links) {
        let u;
        try { u = new URL(a.getAttribute('href'), loc.href); } catch (e) { continue; }
        if (u.origin !== loc.origin) continue;
        const p = u.pathname.endsWith('/') ? u.pathname : u.pathname + '/';
        if (!p.startsWith(board[0]) || !/^[^/]+\/$/.test(p.slice(board[0].length))) continue;
        if (!out.includes(p)) out.push(p);
      }
    }
    return out;
  }

  function has_login_wall(doc) {
    return first_match(doc, PAGE.login_wall) !== null;
  }

  // A board cut short for a visitor who is not logged in: the sign-up buttons of the header and the
  // button that offers to see more.
  function is_cut_off(doc) {
    if (first_match(doc, PAGE.signed_out) === null) return false;
    for (const el of all_matches(doc, [PAGE.see_more.sel])) if (PAGE.see_more.text.test(el.textContent || '')) return true;
    return false;
  }

  // Whether a pin is of a kind that the job's content choice asks for.
  function wanted(pin, content) {
    if (content === 'images') return !pin.video;
    if (content === 'videos') return Boolean(pin.video);
    return true;
  }

  const api = {
    MEDIA_DOMAIN, PAGE, pin_id_from_href, largest_picture, is_media_video_url, embedded_pins, pins_from_json,
    video_urls_from_text, call_payloads, collect_pins, pin_page_video_urls, at_board_end, section_paths,
    has_login_wall, is_cut_off, wanted,
  };
  if (typeof module === 'object' && module && module.exports) module.exports = api;
  else root.OlvenstraPage = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
