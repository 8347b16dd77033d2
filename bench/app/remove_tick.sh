#!/usr/bin/env bash
# One remove-wizard tick while it waits for the user, with a 5 MB profile and 200 extensions.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$build/bench/remove_tick_bench" "${REMOVE_TICK_ROUNDS:-100}"
