#!/usr/bin/env bash
# Sets up the machine, builds Boardlift and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
if [ -x "$BUILD_DIR/src/start/boardlift" ]; then
  exec "$BUILD_DIR/src/start/boardlift" "$@"
fi
echo "Boardlift is built, but its main window does not exist yet: this build has the download core only."
echo "Try a job without the window:  $BUILD_DIR/tests/tools/boardlift_job --help"
