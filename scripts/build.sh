#!/usr/bin/env bash
# Configures and builds Boardlift, its tests and benchmarks into build/ (or $BUILD_DIR).
# Environment: BUILD_TYPE (default RelWithDebInfo), BUILD_JOBS, BOARDLIFT_WERROR (ON: warnings
# in our own code are errors).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# BOARDLIFT_WERROR=ON (as CI has it) fails the build on a compiler warning in our own code.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="${BOARDLIFT_WERROR:-OFF}" >/dev/null
cmake --build "$build" --parallel "${BUILD_JOBS:-$(nproc)}"
