#!/usr/bin/env node
// Drives a real Chromium for tests over the DevTools protocol on a pipe (--remote-debugging-pipe:
// commands on fd 3, replies on fd 4, each message JSON ended by a NUL byte); no npm package needed.
// Chromium is started through bin/chromium (the wrapper: --no-sandbox only as root, headless and
// the flags of the closed test network), so nothing reaches the internet.
//
// Command line (prints one JSON object on stdout when done; exit status 0 on success):
//   node chromium.js --user-data-dir DIR [--profile-directory NAME]
//        [--load-extension DIR]...      load an unpacked extension (Extensions.loadUnpacked; Chromium
//                                       records it with "location" 4, like its "Load unpacked" button)
//        [--disable-loaded]             switch the extensions loaded in this run off (as the page's toggle does)
//        [--uninstall ID]...            remove an extension (Extensions.uninstall)
//        [--dev-mode on|off]            set the Developer mode switch of the extensions page
//        [--navigate URL]               open URL in a page and wait for its load event
//        [--wait-ms N]                  stay N ms after loading / navigating (e.g. for a content script)
//        [--wait-for EXPR]              after navigating, poll the page until EXPR is truthy (bounded by --timeout-ms)
//        [--eval EXPR]                  evaluate EXPR in the page; its value goes into the output as "eval"
//        [--screenshot FILE.png]        capture the page
//        [--timeout-ms N]               bound of every wait (default 30000)
//        [--chromium PATH]              executable (default: bin/chromium beside this file)
//        [-- extra chromium flags...]   passed through, e.g. --host-resolver-rules=MAP * 127.0.0.1:8443
//                                       --ignore-certificate-errors
//   Output: {"extensions":[{"path":DIR,"id":ID}], "url":..., "eval":..., "screenshot":FILE}
//        [--temporary]                  leave loaded extensions as Chromium marks them (see below)
//   The user-data dir is kept: a later run with the same DIR sees the extension installed.
//   Chromium marks an extension loaded over the protocol with creation flag 1<<15 and removes it
//   at its next start; after Chromium has quit, this script clears that mark in the profile's
//   files (unless --temporary), so the entry is then what the page's Load unpacked button leaves.
//   At start Chromium switches unpacked extensions off while Developer mode is off (disable
//   reason 1<<24): pass --dev-mode on in the first run to find the extension on in later runs.
//   Chromium is quit with Browser.close, so it writes its profile files before the script ends.
//
// As a module:
//   const { Chromium } = require('./chromium.js');
//   const c = await Chromium.launch({ userDataDir, profileDirectory, flags: [...] });
//   const id = await c.loadUnpacked(dir);
//   const page = await c.newPage();            // { sessionId, targetId }
//   await c.navigate(page, url); await c.evaluate(page, 'document.title'); await c.screenshot(page, file);
//   await c.setEnabled(id, false); await c.uninstall(id); await c.setDeveloperMode(true);
//   await c.close();                            // graceful quit, waits for the process to end
//   keepInstalled(userDataDir, profileDirectory, [id]);   // after close: keep it for later runs
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const WRAPPER = path.join(__dirname, 'bin', 'chromium');

class Chromium {
  constructor(proc, timeoutMs) {
    this.proc = proc;
    this.timeoutMs = timeoutMs;
    this.nextId = 1;
    this.pending = new Map();   // id -> {resolve, reject, method}
    this.listeners = [];        // {method, sessionId, resolve}
    this.exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve({ code, signal })));
    this.stderr = '';
    proc.stderr.on('data', (d) => { this.stderr = (this.stderr + d).slice(-20000); });
    let buf = Buffer.alloc(0);
    proc.stdio[4].on('data', (chunk) => {
      buf = Buffer.concat([buf, chunk]);
      let end;
      while ((end = buf.indexOf(0)) >= 0) {
        const text = buf.subarray(0, end).toString('utf8');
        buf = buf.subarray(end + 1);
        this._onMessage(JSON.parse(text));
      }
    });
    proc.stdio[3].on('error', () => {});
    proc.stdio[4].on('error', () => {});
  }

  // Starts Chromium with a user-data dir (created when missing) and waits until it answers.
  static async launch({ userDataDir, profileDirectory, flags = [], executable, timeoutMs = 30000, url = 'about:blank' }) {
    fs.mkdirSync(userDataDir, { recursive: true });
    userDataDir = path.resolve(userDataDir);
    const args = ['--remote-debugging-pipe', '--enable-unsafe-extension-debugging',
      `--user-data-dir=${userDataDir}`];
    if (profileDirectory) args.push(`--profile-directory=${profileDirectory}`);
    args.push(...flags, url);
    const proc = spawn(executable || WRAPPER, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const c = new Chromium(proc, timeoutMs);
    c.userDataDir = userDataDir;
    await c.send('Browser.getVersion');
    return c;
  }

  _onMessage(msg) {
    if (msg.id !== undefined && this.pending.has(msg.id)) {
      const p = this.pending.get(msg.id);
      this.pending.delete(msg.id);
      clearTimeout(p.timer);
      if (msg.error) p.reject(new Error(`${p.method}: ${msg.error.message} ${msg.error.data || ''}`.trim()));
      else p.resolve(msg.result);
      return;
    }
    if (msg.method) {
      this.listeners = this.listeners.filter((l) => {
        if (l.method === msg.method && (!l.sessionId || l.sessionId === msg.sessionId)) {
          l.resolve(msg.params);
          return false;
        }
        return true;
      });
    }
  }

  // One protocol command; sessionId addresses a page attached with flatten.
  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${method}: no answer within ${this.timeoutMs} ms\n${this.stderr}`));
      }, this.timeoutMs);
      this.pending.set(id, { resolve, reject, method, timer });
      this.exited.then(({ code, signal }) => {
        if (this.pending.has(id)) {
          this.pending.delete(id);
          clearTimeout(timer);
          reject(new Error(`${method}: chromium ended (${code ?? signal})\n${this.stderr}`));
        }
      });
      this.proc.stdio[3].write(JSON.stringify(msg) + '\0');
    });
  }

  // Resolves with the params of the next event of that name (bounded by the timeout).
  waitEvent(method, sessionId) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${method}: not seen within ${this.timeoutMs} ms`)), this.timeoutMs);
      this.listeners.push({ method, sessionId, resolve: (p) => { clearTimeout(timer); resolve(p); } });
    });
  }

  async loadUnpacked(dir) {
    const r = await this.send('Extensions.loadUnpacked', { path: path.resolve(dir) });
    return r.id;
  }

  async uninstall(id) {
    await this.send('Extensions.uninstall', { id });
  }

  // The extensions page, whose script may call chrome.developerPrivate and chrome.management.
  async _extensionsPage() {
    if (!this.extPage) {
      this.extPage = await this.newPage();
      await this.navigate(this.extPage, 'chrome://extensions');
    }
    return this.extPage;
  }

  // Runs call(args..., callback) of an extensions-page API and fails on chrome.runtime.lastError.
  async _extApi(call, ...args) {
    const page = await this._extensionsPage();
    const list = args.map((a) => JSON.stringify(a)).join(', ');
    const r = await this.evaluate(page, `new Promise((resolve) => ${call}(${list}${list ? ', ' : ''}() =>
      resolve(chrome.runtime.lastError ? chrome.runtime.lastError.message : 'ok')))`);
    if (r !== 'ok') throw new Error(`${call}: ${r}`);
  }

  setDeveloperMode(on) {
    return this._extApi('chrome.developerPrivate.updateProfileConfiguration', { inDeveloperMode: !!on });
  }

  setEnabled(id, on) {
    return this._extApi('chrome.management.setEnabled', id, !!on);
  }

  // A new page target, attached in flat mode.
  async newPage(url = 'about:blank') {
    const { targetId } = await this.send('Target.createTarget', { url });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    await this.send('Page.enable', {}, sessionId);
    await this.send('Runtime.enable', {}, sessionId);
    return { targetId, sessionId };
  }

  async navigate(page, url) {
    const loaded = this.waitEvent('Page.loadEventFired', page.sessionId);
    const r = await this.send('Page.navigate', { url }, page.sessionId);
    if (r.errorText) throw new Error(`navigate ${url}: ${r.errorText}`);
    await loaded;
  }

  async evaluate(page, expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true },
      page.sessionId);
    if (r.exceptionDetails) throw new Error(`evaluate: ${JSON.stringify(r.exceptionDetails)}`);
    return r.result.value;
  }

  // Polls expression in the page until it is truthy (every 100 ms, bounded by the timeout).
  async waitFor(page, expression) {
    const until = Date.now() + this.timeoutMs;
    for (;;) {
      const v = await this.evaluate(page, expression).catch(() => undefined);
      if (v) return v;
      if (Date.now() > until) throw new Error(`waitFor ${expression}: not true within ${this.timeoutMs} ms`);
      await sleep(100);
    }
  }

  async screenshot(page, file) {
    const r = await this.send('Page.captureScreenshot', { format: 'png' }, page.sessionId);
    fs.writeFileSync(file, Buffer.from(r.data, 'base64'));
    return file;
  }

  // Quits gracefully (profile files written), then waits for the process and for its helper
  // processes (crash handler, zygotes, utilities) to be gone; kills what hangs.
  async close() {
    try {
      await this.send('Browser.close');
    } catch (_) { /* the pipe may close before the answer */ }
    const timer = setTimeout(() => this.proc.kill('SIGKILL'), this.timeoutMs);
    const r = await this.exited;
    clearTimeout(timer);
    await this._endHelpers();
    return r;
  }

  async kill() {
    this.proc.kill('SIGKILL');
    const r = await this.exited;
    await this._endHelpers();
    return r;
  }

  // Waits (bounded) until no live process names this user-data dir; then kills the rest.
  async _endHelpers() {
    const until = Date.now() + 10000;
    let left = helpersOf(this.userDataDir);
    while (left.length && Date.now() < until) {
      await sleep(100);
      left = helpersOf(this.userDataDir);
    }
    for (const pid of left) {
      try { process.kill(pid, 'SIGKILL'); } catch (_) { /* gone */ }
    }
  }
}

// Live (not zombie) processes whose command line names --user-data-dir=dir (Linux /proc).
function helpersOf(dir) {
  const out = [];
  let names;
  try {
    names = fs.readdirSync('/proc');
  } catch (_) {
    return out;
  }
  const needle = `--user-data-dir=${dir}\0`;
  for (const n of names) {
    if (!/^[0-9]+$/.test(n) || Number(n) === process.pid) continue;
    try {
      const cmd = fs.readFileSync(`/proc/${n}/cmdline`, 'latin1');
      if (!cmd.includes(needle)) continue;
      const stat = fs.readFileSync(`/proc/${n}/stat`, 'latin1');
      if (stat[stat.lastIndexOf(')') + 2] === 'Z') continue;
      out.push(Number(n));
    } catch (_) { /* gone meanwhile */ }
  }
  return out;
}

const DEVTOOLS_FLAG = 1 << 15;

// Clears the "loaded over the protocol" mark of these extension ids in the profile's files
// (Chromium must have quit). Returns the ids it changed.
function keepInstalled(userDataDir, profileDirectory, ids) {
  const changed = [];
  for (const file of ['Secure Preferences', 'Preferences']) {
    const p = path.join(userDataDir, profileDirectory || 'Default', file);
    let doc;
    try {
      doc = JSON.parse(fs.readFileSync(p, 'utf8'));
    } catch (_) {
      continue;
    }
    const settings = doc && doc.extensions && doc.extensions.settings;
    if (!settings) continue;
    let dirty = false;
    for (const id of ids) {
      const e = settings[id];
      if (e && typeof e.creation_flags === 'number' && (e.creation_flags & DEVTOOLS_FLAG)) {
        e.creation_flags &= ~DEVTOOLS_FLAG;
        dirty = true;
        changed.push(id);
      }
    }
    if (dirty) fs.writeFileSync(p, JSON.stringify(doc));
  }
  return changed;
}

function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

function parseArgs(argv) {
  const o = { extensions: [], uninstall: [], flags: [], timeoutMs: 30000, waitMs: 0 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    switch (a) {
      case '--user-data-dir': o.userDataDir = next(); break;
      case '--profile-directory': o.profileDirectory = next(); break;
      case '--load-extension': o.extensions.push(next()); break;
      case '--disable-loaded': o.disableLoaded = true; break;
      case '--uninstall': o.uninstall.push(next()); break;
      case '--dev-mode': o.devMode = next(); break;
      case '--navigate': o.navigate = next(); break;
      case '--wait-ms': o.waitMs = Number(next()); break;
      case '--wait-for': o.waitFor = next(); break;
      case '--eval': o.eval = next(); break;
      case '--screenshot': o.screenshot = next(); break;
      case '--timeout-ms': o.timeoutMs = Number(next()); break;
      case '--chromium': o.executable = next(); break;
      case '--temporary': o.temporary = true; break;
      case '--': o.flags.push(...argv.slice(i + 1)); i = argv.length; break;
      default: throw new Error(`unknown argument ${a}`);
    }
  }
  if (!o.userDataDir) throw new Error('--user-data-dir is required');
  if (o.devMode !== undefined && !['on', 'off'].includes(o.devMode)) throw new Error('--dev-mode takes on or off');
  return o;
}

async function main() {
  const o = parseArgs(process.argv.slice(2));
  const c = await Chromium.launch(o);
  const out = { extensions: [] };
  try {
    for (const dir of o.extensions) out.extensions.push({ path: path.resolve(dir), id: await c.loadUnpacked(dir) });
    if (o.disableLoaded) for (const e of out.extensions) await c.setEnabled(e.id, false);
    for (const id of o.uninstall) await c.uninstall(id);
    if (o.devMode !== undefined) await c.setDeveloperMode(o.devMode === 'on');
    if (o.navigate || o.eval || o.screenshot || o.waitFor) {
      const page = await c.newPage();
      if (o.navigate) await c.navigate(page, o.navigate);
      if (o.waitFor) await c.waitFor(page, o.waitFor);
      if (o.waitMs) await sleep(o.waitMs);
      if (o.eval) out.eval = await c.evaluate(page, o.eval);
      out.url = await c.evaluate(page, 'location.href');
      if (o.screenshot) out.screenshot = await c.screenshot(page, o.screenshot);
    } else if (o.waitMs) {
      await sleep(o.waitMs);
    }
  } finally {
    const r = await c.close();
    out.exit = r.code ?? r.signal;
  }
  if (!o.temporary && out.extensions.length)
    keepInstalled(o.userDataDir, o.profileDirectory, out.extensions.map((e) => e.id));
  process.stdout.write(JSON.stringify(out) + '\n');
}

module.exports = { Chromium, WRAPPER, keepInstalled };

if (require.main === module) {
  main().catch((e) => {
    process.stderr.write(`chromium.js: ${e.stack || e}\n`);
    process.exit(1);
  });
}
