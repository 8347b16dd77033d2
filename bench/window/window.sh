#!/usr/bin/env bash
# The window under a job of 5,000 pictures beside the job tool, its event-loop lateness, its
# build and first paint and the language pass, in a private X session with a window manager.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/tests/support/x/with_x.sh" --wm -- env QT_QPA_PLATFORM=xcb "$build/bench/window_bench" \
  --pins "${WINDOW_BENCH_PINS:-5000}" --runs "${WINDOW_BENCH_RUNS:-3}" --job-tool "$build/tests/tools/boardlift_job"
