// Content script on the service's pages: takes the bridge's port and token out of the page address at
// once, before the page's own scripts run, hands them to the service worker and runs the job on this
// page. It only reads the page; every bridge call goes through the service worker.
(function () {
  'use strict';
  if (window.top !== window) return;
  const C = globalThis.OlvenstraCollector;
  const P = globalThis.OlvenstraPage;

  const found = C.read_fragment(location.href);
  if (found) {
    try { history.replaceState(history.state, '', found.clean); } catch (e) { /* the address stays as it is */ }
  }

  // One message to the service worker; null when it cannot be reached.
  const ask = (msg) => chrome.runtime.sendMessage(msg).catch(() => null);
  const call = (type, body) => ask({ type, body: body || {} }).then((r) => (r && r.ok ? r.data : null));
  const scroller = () => document.scrollingElement || document.documentElement;
  const PIN_PAGE_TIMEOUT_MS = 20000;

  // The video URLs on pin id's own page, fetched as text and parsed apart from the live page.
  async function pin_page_urls(id) {
    const ctl = new AbortController();
    const timer = setTimeout(() => ctl.abort(), PIN_PAGE_TIMEOUT_MS);
    try {
      const res = await fetch('/pin/' + id + '/', { credentials: 'include', signal: ctl.signal });
      if (!res.ok) return [];
      const text = await res.text();
      const doc = new DOMParser().parseFromString(text, 'text/html');
      return P.pin_page_video_urls(doc, text, id);
    } finally {
      clearTimeout(timer);
    }
  }

  const deps = {
    doc: document,
    call,
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    scroll_step: () => window.scrollBy(0, Math.max(200, Math.floor(window.innerHeight * 0.85))),
    scroll_up: () => window.scrollBy(0, -Math.max(100, Math.floor(window.innerHeight * 0.3))),
    at_bottom: () => window.innerHeight + window.scrollY >= scroller().scrollHeight - 4,
    height: () => scroller().scrollHeight,
    hidden: () => document.visibilityState === 'hidden',
    window_ctl: (want) => ask({ type: 'window', want }).then((r) => Boolean(r && r.ok)),
    pin_page_urls,
    resumed: !found,
    // The next page of the job (a section of the board), from the service worker's list.
    next_page: (paths) => ask({ type: 'next_page', here: location.pathname, paths }).then((r) => (r && r.ok && typeof r.path === 'string' ? r.path : null)),
    go: (p) => { location.assign(new URL(p, location.origin).href); },
  };

  const dom_ready = () => new Promise((resolve) => {
    if (document.readyState !== 'loading') resolve();
    else document.addEventListener('DOMContentLoaded', () => resolve(), { once: true });
  });

  (async () => {
    const r = found ? await ask({ type: 'start', port: found.port, token: found.token }) : await ask({ type: 'resume' });
    if (!r || !r.ok) return;
    await dom_ready();
    let why = 'unreachable';
    // A job that moved on to its next page goes on there: it is not ended here.
    try { why = await C.run_job(deps); } finally { if (why !== 'moved') await ask({ type: 'end', why }); }
  })();
})();
