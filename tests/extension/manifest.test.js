'use strict';
// The shipped extension folder as the program copies and compares it: top-level files only, a manifest
// whose compared parts name files that are there, and no code fetched from elsewhere.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { EXT } = require('./helpers.js');

const manifest = JSON.parse(fs.readFileSync(path.join(EXT, 'manifest.json'), 'utf8'));
const { domains } = JSON.parse(fs.readFileSync(path.join(EXT, 'domains.json'), 'utf8'));

// Whether Chrome's match pattern (scheme://host/path, host "*.name" or exact, path with "*") covers url.
function matches(pattern, url) {
  const m = /^(https?|\*):\/\/(\*|\*\.[^/]+|[^/*]+)(\/.*)$/.exec(pattern);
  assert.ok(m, `a valid match pattern: ${pattern}`);
  const u = new URL(url);
  if (m[1] !== '*' ? u.protocol !== `${m[1]}:` : !/^https?:$/.test(u.protocol)) return false;
  const host = u.hostname;
  if (m[2].startsWith('*.')) {
    const base = m[2].slice(2);
    if (host !== base && !host.endsWith(`.${base}`)) return false;
  } else if (m[2] !== '*' && m[2] !== host) return false;
  const path_re = new RegExp(`^${m[3].split('*').map((x) => x.replace(/[.+?^${}()|[\]\\]/g, '\\$&')).join('.*')}$`);
  return path_re.test(u.pathname + u.search);
}

test('the manifest', () => {
  assert.equal(manifest.manifest_version, 3);
  assert.equal(manifest.name, 'Olvenstra Boardlift — Helper');
  assert.match(manifest.version, /^\d+(\.\d+){0,3}$/);
  assert.deepEqual(manifest.permissions, ['storage']);
  const service = domains.map((d) => `https://*.${d}/*`);
  assert.deepEqual([...manifest.host_permissions].sort(), ['http://127.0.0.1/*', 'http://localhost/*', ...service].sort());
  assert.equal(manifest.content_scripts.length, 1);
  const cs = manifest.content_scripts[0];
  assert.deepEqual([...cs.matches].sort(), [...service].sort(), 'the content script runs on every domain of the service');
  assert.equal(cs.run_at, 'document_start');
  assert.equal(cs.js[cs.js.length - 1], 'content.js', 'the readers load before the script that uses them');
  assert.equal(typeof manifest.background.service_worker, 'string');
});

test('the domains of the service', async (t) => {
  await t.test('the list', () => {
    assert.ok(domains.length >= 40, `${domains.length} domains`);
    assert.equal(new Set(domains).size, domains.length, 'each once');
    for (const d of ['pinterest.com', 'pinterest.ca', 'pinterest.co.uk', 'pinterest.com.au', 'pinterest.de', 'pinterest.fr', 'pinterest.jp', 'pinterest.com.mx']) {
      assert.ok(domains.includes(d), d);
    }
    for (const d of domains) assert.match(d, /^pinterest(\.[a-z]{2,4}){1,2}$/, d);
  });
  const cs = manifest.content_scripts[0];
  const cases = [
    ['https://www.pinterest.com/olv/board/#olvenstra=1:x', true],
    ['https://pinterest.com/olv/board/', true],
    ['https://ru.pinterest.com/olv/board/', true],
    ['https://www.pinterest.ca/olv/board/', true],
    ['https://pinterest.ca/pin/123/', true],
    ['https://www.pinterest.co.uk/olv/board/', true],
    ['https://www.pinterest.com.au/olv/board/', true],
    ['https://br.pinterest.com/pin/1/', true],
    ['http://www.pinterest.com/olv/board/', false],
    ['https://pinterest.example.com/olv/board/', false],
    ['https://notpinterest.com/olv/board/', false],
    ['https://www.pinterest.com.evil.example/olv/board/', false],
    ['https://i.pinimg.com/736x/a.jpg', false],
  ];
  for (const [url, want] of cases) {
    await t.test(url, () => assert.equal(cs.matches.some((p) => matches(p, url)), want));
  }
});

test('top-level files only, every named file present', () => {
  const entries = fs.readdirSync(EXT, { withFileTypes: true });
  assert.deepEqual(entries.filter((e) => !e.isFile()).map((e) => e.name), [], 'no subfolders');
  const names = new Set(entries.map((e) => e.name));
  for (const f of [...manifest.content_scripts[0].js, manifest.background.service_worker]) {
    assert.ok(names.has(f), f);
    assert.ok(!f.includes('/'), f);
  }
});

test('no remote code', () => {
  for (const f of fs.readdirSync(EXT).filter((n) => n.endsWith('.js'))) {
    const text = fs.readFileSync(path.join(EXT, f), 'utf8');
    assert.doesNotMatch(text, /\b(importScripts|eval|new Function)\s*\(/, f);
    assert.doesNotMatch(text, /\.innerHTML\s*=|insertAdjacentHTML|document\.write/, `${f} never writes into the page`);
  }
});
