#!/usr/bin/env bash
# Sets up a Debian 12 machine (packages, npm modules), builds everything and runs every test:
# the CTest suites (unit, loopback, proxies, ffmpeg, Chromium end to end) and the Windows
# cross-compile check, and the Windows side of the platform layer and window automation under wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
for s in "$root"/tests/*/setup.sh; do
  [ -f "$s" ] && bash "$s"
done
bash "$root/scripts/build.sh"

status=0
bash "$root/scripts/check_windows.sh" || status=1
# the window automation and the platform layer's Windows code run under wine
bash "$root/scripts/test-wine.sh" || status=1
( cd "$BUILD_DIR" && ctest --output-on-failure --parallel "${TEST_JOBS:-8}" --timeout 900 ) || status=1
exit $status
