#!/usr/bin/env bash
# Installs the npm packages of the helper extension's tests (jsdom) into tests/extension/node_modules,
# only when they are missing or older than package-lock.json. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
