#!/usr/bin/env bash
# Sets up a Debian 12 machine (packages, npm modules), builds everything and runs every test:
# the CTest suites (unit, loopback, proxies, ffmpeg, Chromium end to end), the Windows
# cross-compile check, the Windows side of the platform layer and window automation under wine,
# and the Windows build with its tests under wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build}"
# A compiler warning in our own code fails every build here (the Linux build, the Windows one,
# the cross-compile check and the wine tests' programs), so that a new one stands out.
export BOARDLIFT_WERROR="${BOARDLIFT_WERROR:-ON}"

bash "$root/scripts/setup.sh"
for s in "$root"/tests/*/setup.sh; do
  [ -f "$s" ] && bash "$s"
done
# The Windows libraries (Qt, curl, ...) build from Debian's sources beside the Linux build and
# tests (once; later runs find them in the cache); the Windows build and its wine tests follow.
windows_log="$(mktemp)"
bash "$root/scripts/build-windows.sh" deps >"$windows_log" 2>&1 &
windows_deps=$!
bash "$root/scripts/build.sh"

status=0
bash "$root/scripts/check_windows.sh" || status=1
# the window automation and the platform layer's Windows code run under wine
bash "$root/scripts/test-wine.sh" || status=1
( cd "$BUILD_DIR" && ctest --output-on-failure --parallel "${TEST_JOBS:-8}" --timeout 900 ) || status=1
windows_ok=1
wait "$windows_deps" || windows_ok=0
cat "$windows_log"
rm -f "$windows_log"
if [ "$windows_ok" = 1 ]; then
  bash "$root/scripts/test-windows.sh" || status=1
else
  status=1
fi
exit $status
