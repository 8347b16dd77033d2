#!/usr/bin/env bash
# One helper-status refresh of the main window with a 5 MB profile and 200 extensions, and the
# full inspection on a heavy user's profile (per-site maps of thousands of origins).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$build/bench/status_bench" "${STATUS_ROUNDS:-200}" "${STATUS_HEAVY_ROUNDS:-20}"
