#!/usr/bin/env bash
# HLS segment download against ffmpeg's own fetch: 200 segments, 50 ms added to every request.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$build/bench/hls_bench"
