#!/usr/bin/env bash
# Rebuilds assets/icon.png and assets/icon.ico from the drawing in make_icon.cpp.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target boardlift_make_icon
"$build/tools/boardlift_make_icon" "$root/assets"
echo "icon: wrote assets/icon.png and assets/icon.ico"
