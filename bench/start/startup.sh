#!/usr/bin/env bash
# Start-up time to the splash and to the main window, and the splash animation's CPU cost, in a
# private X session with a compositor (the splash is translucent).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
exe="$build/bin/boardlift"
[ -x "$exe" ] || { echo "startup: skipped, $exe is not built"; exit 0; }
"$root/tests/support/x/with_x.sh" --composite -- "$build/bench/startup_bench" "$exe" "${STARTUP_RUNS:-7}"
