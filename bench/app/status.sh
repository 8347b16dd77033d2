#!/usr/bin/env bash
# One helper-status refresh of the main window with a 5 MB profile and 200 extensions.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$build/bench/status_bench" "${STATUS_ROUNDS:-200}"
