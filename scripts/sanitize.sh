#!/usr/bin/env bash
# Builds the download core's tests (video_dl, bridge) with a sanitizer into build-<kind>/ and
# runs them: thread (TSan: data races, lock order), or address (ASan with UBSan).
#   scripts/sanitize.sh thread [ctest arguments...]
#   scripts/sanitize.sh address [ctest arguments...]
# The whole program's suite is not built: Qt's GUI parts are not instrumented, and the core is
# where threads meet.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-thread}"
shift || true
case "$kind" in
  thread) flags="-fsanitize=thread -g -O1" ;;
  address) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1" ;;
  *) echo "usage: $0 thread|address [ctest arguments...]" >&2; exit 2 ;;
esac
build="${SANITIZE_BUILD_DIR:-$root/build-$kind}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="${flags%% -g*}" >/dev/null
cmake --build "$build" --parallel "${BUILD_JOBS:-$(nproc)}" --target test_video_dl test_bridge
# Reports fail the test that made them; Qt's own (uninstrumented) code is left out of the reports.
# (ffmpeg is started through fork and exec; the child runs no code of ours)
export TSAN_OPTIONS="die_after_fork=0 halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}"
export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp ${LSAN_OPTIONS:-}"
cd "$build"
skip=()
if [ "$kind" = thread ]; then
  # QProcess starts ffmpeg from a thread that TSan then loses track of when ffmpeg fails at
  # once (it reports the fixture's own objects, read before the thread's join); the stop,
  # copy and remux runs of ffmpeg stay in.
  skip=(-E 'FfmpegRun.FailureCarriesFfmpegsErrorText')
fi
ctest -L 'video_dl|bridge' "${skip[@]}" --output-on-failure --parallel "${TEST_JOBS:-4}" --timeout 900 "$@"
