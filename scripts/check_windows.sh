#!/usr/bin/env bash
# Cross-compiles every Windows file of the platform layer with mingw-w64, so the Windows side
# never rots while we build and test on Linux.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The posix thread model, as the Windows build and the wine tests use: the platform layer's
# Windows files use std::thread and std::mutex, which the win32 model's library lacks.
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null 2>&1 || cxx=x86_64-w64-mingw32-g++
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
shopt -s nullglob
files=("$root"/src/platform/*_win.cpp)
flags=(-std=c++20 -Wall -Wextra)
[ "${BOARDLIFT_WERROR:-OFF}" = ON ] && flags+=(-Werror)  # as CI has it: a warning fails the file
failed=0
for f in "${files[@]}"; do
  if "$cxx" "${flags[@]}" -I"$root/src" -c "$f" -o "$out/$(basename "$f").o"; then
    echo "windows: compiled $(basename "$f")"
  else
    echo "windows: FAILED $(basename "$f")"
    failed=$((failed + 1))
  fi
done
echo "windows cross-compile: $(( ${#files[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
