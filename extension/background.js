// Service worker: owns the network and what is stored. It keeps each job's port and token per tab in
// session storage (memory only, never seen by the page), makes every bridge call to 127.0.0.1 with the
// X-Token header, posts each pin once per job, keeps the list of the job's pages still to visit (a
// board's sections), and minimises or restores the job's window. It can be
// stopped at any time, so nothing lives in its variables between messages.
'use strict';

const BRIDGE_TIMEOUT_MS = 15000;
const ROUTES = {
  job: ['GET', '/job'],
  status: ['GET', '/status'],
  items: ['POST', '/items'],
  video: ['POST', '/video'],
  progress: ['POST', '/progress'],
};

const job_key = (tab) => 'job:' + tab;

async function get_job(tab) {
  const got = await chrome.storage.session.get(job_key(tab));
  return got[job_key(tab)] || null;
}

async function put_job(tab, job) {
  await chrome.storage.session.set({ [job_key(tab)]: job });
}

async function drop_job(tab) {
  await chrome.storage.session.remove(job_key(tab));
}

// One bridge call; the reply object, or null when the bridge cannot be reached or refuses the call.
async function bridge(job, method, path, body) {
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), BRIDGE_TIMEOUT_MS);
  try {
    const init = { method, headers: { 'X-Token': job.token }, signal: ctl.signal, cache: 'no-store', redirect: 'error' };
    if (method === 'POST') {
      init.headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(body || {});
    }
    const res = await fetch('http://127.0.0.1:' + job.port + path, init);
    if (!res.ok) return null;
    const data = await res.json();
    return data && typeof data === 'object' && !Array.isArray(data) ? data : null;
  } catch (e) {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

// POST /items with only the pins this job has not posted yet; with none left, the stop answer of /status.
async function post_items(tab, job, body) {
  const sent = new Set(job.posted);
  const pins = Array.isArray(body.pins) ? body.pins.filter((p) => p && !sent.has(String(p.id))) : [];
  if (!pins.length) return bridge(job, 'GET', '/status');
  job.posted = job.posted.concat(pins.map((p) => String(p.id)));
  await put_job(tab, job);
  return bridge(job, 'POST', '/items', { pins });
}

// A page path the job may open next: a plain absolute path on the page's own site.
const PAGE_PATH = /^\/[^\s?#\\]*$/;
const MAX_PAGES = 1000;

// Records the pages found on the page at `here` and takes the next one not visited yet; null when none
// is left.
async function next_page(tab, job, here, found) {
  const visited = new Set(job.visited);
  if (typeof here === 'string' && PAGE_PATH.test(here)) visited.add(here);
  const pages = job.pages.slice();
  for (const p of Array.isArray(found) ? found : []) {
    if (typeof p === 'string' && PAGE_PATH.test(p) && !p.startsWith('//') && !pages.includes(p) && pages.length < MAX_PAGES) pages.push(p);
  }
  const next = pages.find((p) => !visited.has(p)) || null;
  if (next) visited.add(next);
  job.pages = pages;
  job.visited = [...visited];
  await put_job(tab, job);
  return next;
}

// Minimises the tab's window (the tab first gets a window of its own when it shares one); true when the
// window is minimised afterwards.
async function minimize(tab) {
  const win = await chrome.windows.get(tab.windowId, { populate: true });
  let id = win.id;
  if (win.tabs && win.tabs.length > 1) {
    const own = await chrome.windows.create({ tabId: tab.id, state: 'minimized' });
    id = own.id;
  } else {
    await chrome.windows.update(id, { state: 'minimized' });
  }
  const now = await chrome.windows.get(id);
  return now.state === 'minimized';
}

async function restore(tab) {
  await chrome.windows.update(tab.windowId, { state: 'normal', focused: true });
  return true;
}

async function handle(msg, sender) {
  const tab = sender.tab;
  switch (msg.type) {
    case 'start': {
      const port = Number(msg.port);
      if (!Number.isInteger(port) || port < 1 || port > 65535 || !/^[0-9a-f]{32}$/.test(String(msg.token))) return { ok: false };
      await put_job(tab.id, { port, token: String(msg.token), posted: [], pages: [], visited: [] });
      return { ok: true };
    }
    case 'resume':
      return { ok: (await get_job(tab.id)) !== null };
    case 'next_page': {
      const job = await get_job(tab.id);
      if (!job) return { ok: false };
      job.pages = job.pages || [];
      job.visited = job.visited || [];
      return { ok: true, path: await next_page(tab.id, job, msg.here, msg.paths) };
    }
    case 'end':
      await drop_job(tab.id);
      return { ok: true };
    case 'window':
      try {
        return { ok: msg.want === 'minimize' ? await minimize(tab) : msg.want === 'restore' ? await restore(tab) : false };
      } catch (e) {
        return { ok: false };
      }
    default: {
      const route = Object.prototype.hasOwnProperty.call(ROUTES, msg.type) ? ROUTES[msg.type] : null;
      if (!route) return { ok: false };
      const job = await get_job(tab.id);
      if (!job) return { ok: false };
      const body = msg.body && typeof msg.body === 'object' ? msg.body : {};
      const data = msg.type === 'items' ? await post_items(tab.id, job, body) : await bridge(job, route[0], route[1], body);
      return data === null ? { ok: false } : { ok: true, data };
    }
  }
}

chrome.runtime.onMessage.addListener((msg, sender, reply) => {
  if (sender.id !== chrome.runtime.id || !sender.tab || !msg || typeof msg.type !== 'string') return false;
  handle(msg, sender).then(reply, () => reply({ ok: false }));
  return true;
});

chrome.tabs.onRemoved.addListener((tab) => { drop_job(tab).catch(() => {}); });
