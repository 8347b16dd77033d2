// Stands in for google-chrome-stable on PATH during end-to-end jobs. The program starts it as it starts
// Chrome (--profile-directory=NAME URL); it starts Chromium through the shared test harness (which adds
// the sandbox, headless and closed-network flags), with the test's user-data folder and a resolver that
// sends the service's hosts to the local stand-in, loads the helper extension unpacked through the
// DevTools protocol, opens the URL, can take a screenshot of it, and lives as long as the browser does.
// Its settings come from the JSON file named by BOARDLIFT_E2E_CHROME:
//   {user_data_dir, extension (null: none), https_port, log, pidfile (this process's id and the
//    browser's are appended to it), shot (path or null), hosts (optional: the host names sent to the
//    stand-in; by default the stand-in's HOSTS, the country domain it redirects to among them)}
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { Chromium } = require(path.join(__dirname, '..', 'support', 'chromium', 'chromium.js'));

const conf = JSON.parse(fs.readFileSync(process.env.BOARDLIFT_E2E_CHROME, 'utf8'));
const log = fs.openSync(conf.log, 'a');
const say = (s) => fs.writeSync(log, `[wrapper ${new Date().toISOString()}] ${s}\n`);

const args = process.argv.slice(2);
const profile = (args.find((a) => a.startsWith('--profile-directory=')) || '--profile-directory=Default').split('=')[1];
const url = args.filter((a) => !a.startsWith('-')).pop() || 'about:blank';
say(`args ${JSON.stringify(args.map((a) => a.replace(/olvenstra=[0-9]+:[0-9a-f]+/, 'olvenstra=PORT:TOKEN')))}`);

// The service's hosts go to the stand-in; everything else resolves to nothing.
const HOSTS = Array.isArray(conf.hosts) && conf.hosts.length ? conf.hosts : require('./standin.js').HOSTS;
const FLAGS = [
  '--ignore-certificate-errors', '--window-size=1280,900', '--disable-default-apps',
  '--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication,AutoupgradeMixedContent',
  '--allow-running-insecure-content',
  `--host-resolver-rules=${HOSTS.map((h) => `MAP ${h} 127.0.0.1:${conf.https_port}`).join(', ')}, ` +
    'MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost',
];

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

(async () => {
  process.env.BOARDLIFT_CHROMIUM_PIDFILE = conf.pidfile;
  fs.appendFileSync(conf.pidfile, `${process.pid}\n`);
  const c = await Chromium.launch({ userDataDir: conf.user_data_dir, profileDirectory: profile, flags: FLAGS, timeoutMs: 30000 });
  say(`chromium pid ${c.proc.pid}`);
  const end = () => { try { c.proc.kill('SIGKILL'); } catch (e) { /* gone */ } process.exit(0); };
  process.on('SIGTERM', end);
  process.on('SIGINT', end);
  c.exited.then(({ code, signal }) => { say(`chromium ended ${code ?? signal}`); process.exit(0); });
  if (conf.extension) say(`extension loaded ${await c.loadUnpacked(conf.extension)}`);
  const page = await c.newPage(url);
  say('page opened');
  if (!conf.shot) return;
  // Waits (bounded) for the board to show its first rows of pins before the picture is taken.
  for (let i = 0; i < 100; i++) {
    const n = await c.evaluate(page, 'document.querySelectorAll("[data-test-id=pin] img").length').catch(() => 0);
    if (n >= 10) break;
    await pause(200);
  }
  await pause(800);
  await c.screenshot(page, conf.shot);
  say(`screenshot ${conf.shot}`);
})().catch((e) => say(`error ${e.message}`));
