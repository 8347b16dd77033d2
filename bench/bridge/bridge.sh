#!/usr/bin/env bash
# The download job's picture throughput against three parallel curl loops (the pool's ceiling),
# and the bridge's reply time for POST /items with 25 pins.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
command -v curl >/dev/null || { echo "bridge: curl is missing"; exit 1; }
"$build/bench/bridge_bench" "${BRIDGE_PINS:-2000}" "${BRIDGE_PICTURE_BYTES:-100000}" "${BRIDGE_ROUNDS:-3}"
