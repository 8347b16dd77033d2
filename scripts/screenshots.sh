#!/usr/bin/env bash
# Builds Boardlift and writes PNG screenshots of the desktop pieces into build/screenshots/
# (or $BUILD_DIR/screenshots/), each program inside its own private X session with a window
# manager and a compositor. Add a program by appending its path (relative to the build folder)
# to SHOTS; it is started with the output folder as its only argument.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="$build/screenshots"

SHOTS=(
  tests/dialogs/shots/dialogs_screens   # message box, card, overlay, tour step
  tests/start/splash_frames             # splash frames at fixed angles, English and Persian
  tests/start/test_start_installed      # the real program: its splash and main window, both languages
  tests/app/shots/window_screens        # the main window: both languages, proxy and background, tour, job, summaries
  tests/wizard/shots/wizard_screens     # the install wizard over real Chromium: hole and card, both languages, also with its bookmarks bar and in Persian
)

# The Vazir files first, as the set-up lays them out: the build puts them beside the program,
# and without them the Persian shots would show a fallback face instead of what users see.
bash "$root/scripts/fonts.sh"
BUILD_DIR="$build" bash "$root/scripts/build.sh"
mkdir -p "$out"
status=0
for shot in "${SHOTS[@]}"; do
  echo "== $shot"
  bash "$root/tests/support/x/with_x.sh" --composite -- "$build/$shot" "$out" || status=1
done
echo "screenshots in $out"
exit $status
