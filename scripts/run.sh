#!/usr/bin/env bash
# Sets up the machine, builds Boardlift and starts it on this desktop.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exe="$BUILD_DIR/bin/boardlift"
if [ ! -x "$exe" ]; then
  echo "run: $exe was not built" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: Boardlift is a desktop program and no desktop session is reachable here" >&2
  echo "     (DISPLAY and WAYLAND_DISPLAY are unset): start scripts/run.sh from a terminal of your desktop." >&2
  exit 1
fi
exec "$exe" "$@"
