#!/usr/bin/env bash
# Builds platform_texts.cpp with the platform layer's Windows helpers (mingw-w64) and runs it
# under wine64 in a Russian locale. Exit status 77 (skipped) when mingw-w64 or wine is missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || true)"
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null 2>&1 || cxx=x86_64-w64-mingw32-g++
if [ -z "$wine" ] || ! command -v "$cxx" >/dev/null 2>&1; then
  echo "wine64 or mingw-w64 missing: skipped"
  exit 77
fi
out="${WINE_CORE_DIR:-$(mktemp -d)}"
mkdir -p "$out"
"$cxx" -std=c++20 -O1 -Wall -Wextra -static -I"$root/src" \
  "$root/tests/video_dl/wine/platform_texts.cpp" "$root/src/platform/error_text_win.cpp" \
  "$root/src/platform/hidden_file_win.cpp" "$root/src/platform/tls_trust_win.cpp" -o "$out/platform_texts.exe"
cache="${XDG_CACHE_HOME:-$HOME/.cache}"
mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ] || cache="${TMPDIR:-/tmp}"
export WINEPREFIX="${BOARDLIFT_CORE_WINEPREFIX:-$cache/boardlift/wine-core}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
mkdir -p "$(dirname "$WINEPREFIX")"
# one prefix, made once; the lock keeps parallel runs from booting it twice
exec 9>"$WINEPREFIX.lock"
flock 9
if [ ! -f "$WINEPREFIX/.boardlift-booted" ]; then
  "$wine" wineboot -i >/dev/null 2>&1 || true
  touch "$WINEPREFIX/.boardlift-booted"
fi
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 timeout 300 "$wine" "$out/platform_texts.exe"
