#!/usr/bin/env bash
# Builds language_sources.cpp with mingw-w64 and runs it under wine64, once with a Persian user
# locale in Tehran's time zone and once with an English one elsewhere. Exit 77 (skipped) when
# mingw-w64 or wine64 is missing.
#   run.sh SOURCE_DIR OUT_DIR
set -euo pipefail
root="$1"
out="$2"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || true)"
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null 2>&1 || cxx=x86_64-w64-mingw32-g++
if [ -z "$wine" ] || ! command -v "$cxx" >/dev/null 2>&1; then
  echo "wine64 or mingw-w64 is missing: skipped"
  exit 77
fi
mkdir -p "$out"
"$cxx" -std=c++20 -O1 -g0 -Wall -Wextra -static -I"$root/src" "$root/tests/app/wine/language_sources.cpp" \
  "$root/src/platform/locale_names_win.cpp" "$root/src/platform/program_dir_win.cpp" -o "$out/language_sources.exe" -lshell32 -lole32

# A wine prefix of this build's own (made and booted on first use): a shared one can be shut down
# under this test by another run's "wineserver -k".
export WINEPREFIX="$out/prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
if [ ! -f "$WINEPREFIX/.boardlift-booted" ]; then
  "$wine" wineboot -i >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w 2>/dev/null || wineserver -w 2>/dev/null || true
  touch "$WINEPREFIX/.boardlift-booted"
fi

status=0
LANG=fa_IR.UTF-8 LC_ALL=fa_IR.UTF-8 TZ=Asia/Tehran "$wine" "$out/language_sources.exe" "Persian_Iran" "Iran Standard Time" || status=1
LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 TZ=America/New_York "$wine" "$out/language_sources.exe" "English_United States" "Eastern Standard Time" || status=1
/usr/lib/wine/wineserver -k 2>/dev/null || wineserver -k 2>/dev/null || true
exit $status
