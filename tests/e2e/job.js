// Runs one job with the job test tool (boardlift_job, BOARDLIFT_JOB_TOOL) in a world made by world.js
// and gathers its signals, one JSON line each, up to "done".
'use strict';
const { spawn } = require('node:child_process');
const readline = require('node:readline');

const TOOL = process.env.BOARDLIFT_JOB_TOOL || 'boardlift_job';
const JOB_BOUND_MS = 240000;   // a job that has not ended by then has hung

// opts: url, out, limit, delay, content, mode, profile, extra (more arguments), stop_after_ok (send
// the stop once this many pins are saved). Resolves to {signals, logs, summary, code, stop_to_done_ms}.
function run_job(world, opts) {
  const args = ['--link', opts.url, '--folder', opts.out,
    '--limit', String(opts.limit || 0), '--delay', String(opts.delay || 0),
    '--content', opts.content || 'both', '--mode', opts.mode || 'show', '--profile', opts.profile || 'Default',
    '--proxy-mode', 'custom', '--proxy', `127.0.0.1:${world.site.proxy_port}`, ...(opts.extra || [])];
  return new Promise((resolve, reject) => {
    const child = spawn(TOOL, args, { env: world.env, stdio: ['ignore', 'pipe', 'pipe'] });
    const signals = [];
    const logs = [];
    let summary = null;
    let stop_at = null;
    let done_at = null;
    let err = '';
    child.stderr.on('data', (d) => { err = (err + d).slice(-8000); });
    const bound = setTimeout(() => { child.kill('SIGKILL'); }, JOB_BOUND_MS);
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      let s;
      try { s = JSON.parse(line); } catch (e) { logs.push(`(not JSON) ${line}`); return; }
      signals.push(s);
      if (s.signal === 'log') logs.push(s.text);
      if (s.signal === 'stats' && opts.stop_after_ok && stop_at === null && s.ok >= opts.stop_after_ok) {
        stop_at = Date.now();
        child.kill('SIGINT');
      }
      if (s.signal === 'done') { summary = s.summary; done_at = Date.now(); }
    });
    child.on('error', (e) => { clearTimeout(bound); reject(e); });
    // 'close' waits for the output to be read to its end. The browser is closed after each job, so
    // that the next job's start finds its user-data folder free, as a closed Chrome leaves it.
    child.on('close', async (code) => {
      clearTimeout(bound);
      await world.end_browsers();
      if (!summary) return reject(new Error(`the job ended without "done" (exit ${code})\n${logs.join('\n')}\n${err}`));
      resolve({ signals, logs, summary, code, stop_to_done_ms: stop_at === null ? null : done_at - stop_at });
    });
  });
}

module.exports = { run_job };
