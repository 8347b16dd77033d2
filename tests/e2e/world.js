// The world of one end-to-end test: the stand-in service, a fresh Chromium user-data folder, a
// google-chrome-stable on PATH that starts Chromium with the helper extension, and clean-up of every
// process it started. Media files come from BOARDLIFT_E2E_MEDIA (made once by make_media.js) or are
// made here. The world's `site` is what standin.start gives (its pins, recs, hosts, board_url, ...).
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const standin = require('./standin.js');
const { make_media } = require('./media.js');

const EXTENSION = path.resolve(__dirname, '..', '..', 'extension');

function media_in(dir) {
  const m = {
    pictures: { thumb: 'thumb.jpg', medium: 'medium.jpg', orig_jpg: 'orig_jpg.jpg', orig_png: 'orig_png.png' },
    mp4: { '240p': '240p.mp4', '480p': '480p.mp4', '720p': '720p.mp4' },
  };
  for (const g of ['pictures', 'mp4']) for (const k of Object.keys(m[g])) m[g][k] = path.join(dir, m[g][k]);
  m.hls = path.join(dir, 'hls');
  return m;
}

function media() {
  const dir = process.env.BOARDLIFT_E2E_MEDIA;
  if (dir && fs.existsSync(path.join(dir, 'hls', 'audio', 'index.m3u8'))) return media_in(dir);
  const made = fs.mkdtempSync(path.join(os.tmpdir(), 'boardlift-media-'));
  make_media(made);
  return media_in(made);
}

// Ids of the processes whose command line names `needle` (our own temp folder).
function pids_naming(needle) {
  const out = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(d) || Number(d) === process.pid) continue;
    let cmd = '';
    try { cmd = fs.readFileSync(`/proc/${d}/cmdline`, 'utf8'); } catch (e) { continue; }
    if (cmd.includes(needle)) out.push(Number(d));
  }
  return out;
}

async function make_world({ extension = true, shot = null } = {}) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'boardlift-e2e-'));
  const site = await standin.start({ media: media(), dir: path.join(tmp, 'site') });
  const bin = path.join(tmp, 'bin');
  fs.mkdirSync(bin);
  const conf = {
    user_data_dir: path.join(tmp, 'chrome-user-data'),
    extension: extension ? EXTENSION : null,
    https_port: site.https_port,
    hosts: site.hosts,
    log: path.join(tmp, 'chrome.log'),
    pidfile: path.join(tmp, 'chrome.pids'),
    shot,
  };
  const conf_path = path.join(tmp, 'chrome.json');
  fs.writeFileSync(conf_path, JSON.stringify(conf));
  const wrapper = path.join(bin, 'google-chrome-stable');
  // The browser outlives the job's process: it must not hold the job's output open.
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec "${process.execPath}" "${path.join(__dirname, 'chrome_wrapper.js')}" "$@" </dev/null >>"${conf.log}" 2>&1\n`);
  fs.chmodSync(wrapper, 0o755);
  const env = Object.assign({}, process.env, {
    PATH: `${bin}:${process.env.PATH}`,
    BOARDLIFT_E2E_CHROME: conf_path,
  });

  // Ends the browsers started for this world: those the wrapper wrote down, then any process left
  // that names this world's folder (the browser's helpers).
  const end_browsers = async () => {
    const ids = fs.existsSync(conf.pidfile) ? fs.readFileSync(conf.pidfile, 'utf8').split(/\s+/).filter(Boolean).map(Number) : [];
    for (const sig of ['SIGTERM', 'SIGKILL']) {
      for (const id of [...ids, ...pids_naming(tmp)]) { try { process.kill(id, sig); } catch (e) { /* gone */ } }
      for (let i = 0; i < 50 && pids_naming(tmp).length; i++) await new Promise((r) => setTimeout(r, 100));
    }
  };

  const close = async ({ keep = false } = {}) => {
    await end_browsers();
    await site.close();
    if (!keep) fs.rmSync(tmp, { recursive: true, force: true });
  };

  const folder = (name) => {
    const d = path.join(tmp, 'out', name);
    fs.mkdirSync(d, { recursive: true });
    return d;
  };

  return { tmp, site, env, conf, close, folder, end_browsers, chrome_log: () => (fs.existsSync(conf.log) ? fs.readFileSync(conf.log, 'utf8') : '') };
}

module.exports = { make_world, media_in, EXTENSION };
