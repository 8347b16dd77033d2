// One job on one page: asks the bridge for the job's parameters, scrolls the page step by step, posts
// the new pins of the wanted kinds, looks up the videos that the page does not show, and reports how
// the page behaved. A board's sections have pages of their own: at the end of the board the job moves
// on to each of them in turn (the service worker keeps the list), and only the last page reports
// "done". Everything outside the page logic comes in through `d` (see run_job), so the same
// code runs in the content script and under Node's test runner.
(function (root) {
  'use strict';
  const page = (typeof module === 'object' && module && module.exports) ? require('./pagereader.js') : root.OlvenstraPage;

  const TIMING = {
    step_ms: 450,          // pause after each scroll step, for the page to render what came into view
    stall_wait_ms: 1500,   // pause at the bottom, for the page to load more pins
    stall_rounds: 4,       // rounds at the bottom without growth before the page counts as exhausted
    first_rounds: 10,      // the same while the page has shown no pin at all
    login_rounds: 2,       // rounds at the bottom with a login wall before the job is told to log in
    hidden_wait_ms: 2000,  // pause while the tab is hidden and cannot scroll
    batch: 25,             // pins per POST /items
    lookups: 2,            // pin pages fetched at the same time
  };

  // The body of one pin for POST /items.
  function pin_record(p) {
    if (!p.video) return { id: p.id, src: p.src };
    return p.urls.length ? { id: p.id, src: p.src, video: true, urls: p.urls } : { id: p.id, src: p.src, video: true };
  }

  // Runs the job. `d` provides:
  //   doc                  the page's document
  //   call(type, body)     one bridge call ('job', 'status', 'items', 'video', 'progress'); resolves to the
  //                        reply object, or null when the bridge cannot be reached
  //   sleep(ms)            a pause
  //   scroll_step()        scrolls the page one step down
  //   scroll_up()          optional: scrolls the page back up a little
  //   at_bottom()          true when the page is scrolled to its end
  //   height()             the page's scroll height
  //   hidden()             true while the tab is hidden
  //   window_ctl(want)     'minimize' or 'restore' the tab's window; resolves to true when done
  //   pin_page_urls(id)    resolves to the video URLs found on pin id's own page
  //   next_page(paths)     optional: hands over the section pages found here (paths) and resolves to
  //                        the path of the next page of the job to visit, or null when none is left
  //   go(path)             optional: opens that page in this tab (the job goes on there)
  //   resumed              optional: true on a later page of the job (the window was set up already)
  //   timing               optional overrides of TIMING
  // Resolves to why it ended: 'done', 'login', 'moved' (it went on to the next page), 'stopped' (a
  // reply said stop) or 'unreachable'.
  async function run_job(d) {
    const T = Object.assign({}, TIMING, d.timing || {});
    const params = await d.call('job');
    if (!params || typeof params !== 'object' || params.error) return 'unreachable';
    const content = ['images', 'videos', 'both'].includes(params.content) ? params.content : 'both';
    const limit = Number.isInteger(params.limit) && params.limit > 0 ? params.limit : 0;
    const background = params.mode === 'background';

    let halt = false;        // stop scrolling: a reply said stop, or the bridge is gone
    let lost = false;        // the bridge is gone
    let user_stop = false;   // a reply that carries the stop flag alone said stop
    const heed = (reply, stop_only) => {
      if (reply === null || reply === undefined) { halt = true; lost = true; return; }
      if (reply.stop === true) { halt = true; if (stop_only) user_stop = true; }
    };
    const progress = async (state) => heed(await d.call('progress', { state }), true);

    // Video pins posted without URLs, looked up on their own pages a few at a time; every one of them
    // gets its POST /video, with an empty list when nothing is found, so that the job never waits for it.
    const queue = [];
    let running = 0;
    let idle = null;
    const pump = () => {
      while (running < T.lookups && queue.length && !lost && !user_stop) {
        const id = queue.shift();
        running++;
        (async () => {
          let urls = [];
          try { urls = await d.pin_page_urls(id); } catch (e) { urls = []; }
          if (!Array.isArray(urls)) urls = [];
          if (!lost && !user_stop) heed(await d.call('video', { id, urls }), true);
          running--;
          pump();
        })();
      }
      if (running === 0 && (queue.length === 0 || lost || user_stop) && idle) { const r = idle; idle = null; r(); }
    };
    const drain = () => new Promise((resolve) => { idle = resolve; pump(); });

    let fell_back = false;
    if (background && !d.resumed) {
      let minimized = false;
      try { minimized = await d.window_ctl('minimize'); } catch (e) { minimized = false; }
      if (minimized) await progress('bg_started');
      else { fell_back = true; await progress('bg_fallback'); }
    }

    const posted = new Set();   // posted once per job
    const passed = new Set();   // seen, but of a kind the job does not want
    const known = new Set();    // every pin the page has shown
    const sections = [];        // the section pages the board links to
    let last_height = -1;
    let stall = 0;
    let told_hidden = false;
    let end = 'stopped';

    // The end of this page: a login wall ends the job; else, once every lookup is done, the job goes on
    // at the next section page, or is done.
    const finish = async () => {
      if (page.has_login_wall(d.doc) || page.is_cut_off(d.doc)) {
        await progress('login');
        return 'login';
      }
      await drain();
      if (lost || user_stop) return 'stopped';
      let next = null;
      if (d.next_page && d.go) {
        try { next = await d.next_page(sections.slice()); } catch (e) { next = null; }
      }
      if (typeof next === 'string' && next) {
        await d.go(next);
        return 'moved';
      }
      await progress('done');
      return 'done';
    };

    while (!halt) {
      const before = known.size;
      const fresh = [];
      for (const p of page.collect_pins(d.doc)) {
        known.add(p.id);
        if (posted.has(p.id) || passed.has(p.id)) continue;
        if (!p.src && !p.video) continue;   // its card has not rendered its picture yet
        if (!page.wanted(p, content)) { passed.add(p.id); continue; }
        fresh.push(p);
      }
      for (const s of page.section_paths(d.doc)) if (!sections.includes(s)) sections.push(s);
      const room = limit ? Math.max(0, limit - posted.size) : fresh.length;
      const send = fresh.slice(0, room);
      for (let i = 0; i < send.length && !halt; i += T.batch) {
        const chunk = send.slice(i, i + T.batch);
        for (const p of chunk) posted.add(p.id);
        heed(await d.call('items', { pins: chunk.map(pin_record) }), false);
        if (lost) break;
        for (const p of chunk) if (p.video && !p.urls.length) queue.push(p.id);
        pump();
      }
      if (halt) break;
      heed(await d.call('status'), false);
      if (halt) break;

      const h = d.height();
      const fresh_pins = known.size > before;
      const grown = fresh_pins || h > last_height;
      last_height = h;
      if (grown) stall = 0;
      // The board is over once recommended pins follow it: read what came last, then go no further.
      if (page.at_board_end(d.doc)) {
        if (fresh_pins) { await d.sleep(T.step_ms); continue; }
        end = await finish();
        halt = true;
        break;
      }
      const hidden = d.hidden();
      if (told_hidden && !hidden) { told_hidden = false; await progress('active'); if (halt) break; }
      if (!d.at_bottom()) { d.scroll_step(); await d.sleep(T.step_ms); continue; }
      if (grown) { await d.sleep(T.step_ms); continue; }

      // At the bottom and nothing new.
      if (hidden) {
        if (background && !fell_back) {
          fell_back = true;
          try { await d.window_ctl('restore'); } catch (e) { /* it goes on as it can */ }
          await progress('bg_fallback');
        } else if (!told_hidden) {
          told_hidden = true;
          await progress('hidden');
        }
        if (!halt) await d.sleep(T.hidden_wait_ms);
        continue;   // a hidden page cannot grow, so this round does not count
      }
      stall++;
      const walled = page.has_login_wall(d.doc) || page.is_cut_off(d.doc);
      if ((walled && (known.size === 0 || stall >= T.login_rounds)) || stall >= (known.size === 0 ? T.first_rounds : T.stall_rounds)) {
        end = await finish();
        halt = true;
        break;
      }
      // Back up a little, so that the next step down reaches the bottom anew and the page hears a
      // scroll at its end again (a page that missed the first one loads its next pins then).
      if (d.scroll_up) d.scroll_up();
      await d.sleep(T.stall_wait_ms);
    }

    if (!lost) await drain();
    return lost ? 'unreachable' : end;
  }

  // The bridge's port and token in a page address's fragment "#olvenstra=PORT:TOKEN", and the address
  // without it; null when the address has none.
  function read_fragment(href) {
    const at = String(href).indexOf('#');
    if (at < 0) return null;
    const frag = String(href).slice(at);
    const m = /^(.*)#olvenstra=([0-9]{1,5}):([0-9a-f]{32})$/.exec(frag);
    if (!m) return null;
    const port = Number(m[2]);
    if (port < 1 || port > 65535) return null;
    return { port, token: m[3], clean: String(href).slice(0, at) + (m[1] === '#' ? '' : m[1]) };
  }

  const api = { TIMING, run_job, read_fragment, pin_record };
  if (typeof module === 'object' && module && module.exports) module.exports = api;
  else root.OlvenstraCollector = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
