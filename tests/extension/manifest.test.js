'use strict';
// The shipped extension folder as the program copies and compares it: top-level files only, a manifest
// whose compared parts name files that are there, and no code fetched from elsewhere.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { EXT } = require('./helpers.js');

const manifest = JSON.parse(fs.readFileSync(path.join(EXT, 'manifest.json'), 'utf8'));

test('the manifest', () => {
  assert.equal(manifest.manifest_version, 3);
  assert.equal(manifest.name, 'Olvenstra Boardlift — Helper');
  assert.match(manifest.version, /^\d+(\.\d+){0,3}$/);
  assert.deepEqual(manifest.permissions, ['storage']);
  assert.deepEqual([...manifest.host_permissions].sort(), ['http://127.0.0.1/*', 'http://localhost/*']);
  assert.equal(manifest.content_scripts.length, 1);
  const cs = manifest.content_scripts[0];
  assert.deepEqual(cs.matches, ['https://www.pinterest.com/*']);
  assert.equal(cs.run_at, 'document_start');
  assert.equal(cs.js[cs.js.length - 1], 'content.js', 'the readers load before the script that uses them');
  assert.equal(typeof manifest.background.service_worker, 'string');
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
