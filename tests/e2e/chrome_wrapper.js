// Stands in for google-chrome-stable on PATH during end-to-end jobs. The program starts it as it would
// start Chrome (--profile-directory=NAME URL); it starts Debian's chromium with the test's flags and
// user-data folder, loads the helper extension unpacked through the DevTools protocol, opens the URL,
// can take a screenshot of it, and lives as long as the browser does. Its settings come from the JSON
// file named by BOARDLIFT_E2E_CHROME:
//   {user_data_dir, extension (null: none), https_port, headless, log, pidfile, shot (path or null)}
'use strict';
const fs = require('node:fs');
const { spawn } = require('node:child_process');
const { PipeCDP } = require('./cdp.js');

const conf = JSON.parse(fs.readFileSync(process.env.BOARDLIFT_E2E_CHROME, 'utf8'));
const log = fs.openSync(conf.log, 'a');
const say = (s) => fs.writeSync(log, `[wrapper ${new Date().toISOString()}] ${s}\n`);

const args = process.argv.slice(2);
const profile = (args.find((a) => a.startsWith('--profile-directory=')) || '--profile-directory=Default').split('=')[1];
const url = args.filter((a) => !a.startsWith('-')).pop() || 'about:blank';
say(`args ${JSON.stringify(args.map((a) => a.replace(/olvenstra=[0-9]+:[0-9a-f]+/, 'olvenstra=PORT:TOKEN')))}`);

const flags = [
  `--user-data-dir=${conf.user_data_dir}`, `--profile-directory=${profile}`,
  '--remote-debugging-pipe', '--enable-unsafe-extension-debugging',
  conf.headless === false ? null : '--headless=new',
  '--disable-gpu', '--disable-quic', '--no-first-run', '--no-default-browser-check',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-default-apps',
  '--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication,AutoupgradeMixedContent',
  '--allow-running-insecure-content',
  '--window-size=1280,900', '--ignore-certificate-errors',
  `--host-resolver-rules=MAP www.pinterest.com 127.0.0.1:${conf.https_port}, MAP i.pinimg.com 127.0.0.1:${conf.https_port}, ` +
    `MAP v1.pinimg.com 127.0.0.1:${conf.https_port}, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost`,
  process.getuid && process.getuid() === 0 ? '--no-sandbox' : null,
  'about:blank',
].filter(Boolean);

const browser = spawn('chromium', flags, { stdio: ['ignore', log, log, 'pipe', 'pipe'], detached: true });
fs.writeFileSync(conf.pidfile, `${browser.pid}\n${process.pid}\n`);
say(`chromium pid ${browser.pid}`);
const cdp = new PipeCDP(browser.stdio[3], browser.stdio[4]);
browser.on('exit', (code, sig) => { say(`chromium ended ${code} ${sig}`); process.exit(0); });
const end = () => { try { process.kill(-browser.pid, 'SIGKILL'); } catch (e) { /* gone */ } process.exit(0); };
process.on('SIGTERM', end);
process.on('SIGINT', end);

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

(async () => {
  if (conf.extension) {
    const r = await cdp.send('Extensions.loadUnpacked', { path: conf.extension });
    say(`extension loaded ${r.id}`);
  }
  const { targetId } = await cdp.send('Target.createTarget', { url });
  say('page opened');
  if (!conf.shot) return;
  const { sessionId } = await cdp.send('Target.attachToTarget', { targetId, flatten: true });
  cdp.on((m) => { if (m.method === 'Log.entryAdded') say(`page log: ${m.params.entry.level} ${m.params.entry.text} ${m.params.entry.url || ''}`); });
  await cdp.send('Log.enable', {}, sessionId).catch(() => null);
  // Waits (bounded) for the board to show its first row of pins before the picture is taken.
  for (let i = 0; i < 100; i++) {
    const r = await cdp.send('Runtime.evaluate', { expression: 'document.querySelectorAll("[data-test-id=pin] img").length', returnByValue: true }, sessionId).catch(() => null);
    if (r && r.result && r.result.value >= 10) break;
    await pause(200);
  }
  await pause(1000);
  const shot = await cdp.send('Page.captureScreenshot', { format: 'png' }, sessionId);
  fs.writeFileSync(conf.shot, Buffer.from(shot.data, 'base64'));
  say(`screenshot ${conf.shot}`);
})().catch((e) => say(`error ${e.message}`));
