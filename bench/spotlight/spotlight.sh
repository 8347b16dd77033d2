#!/usr/bin/env bash
# The overlay animating over a 1920×1080 area with its pulsing rings, beside the same overlay
# painting only its dimmed fill: CPU time per second of animation, in a private X session with
# a window manager and a compositor.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/tests/support/x/with_x.sh" --composite --size 1920x1080 -- \
  "$build/bench/spotlight_bench" "${SPOTLIGHT_SECONDS:-8}" "${SPOTLIGHT_ROUNDS:-3}"
