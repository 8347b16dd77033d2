#!/usr/bin/env bash
# Runs the Windows build (scripts/build-windows.sh) under Debian's wine64 in a private X session:
#   (a) the core's tests built for Windows (platform, video download, browsers, bridge) and the
#       window's folder check, so the Win32 paths of the download core, the browser paths, the
#       bridge and the Windows rule of a full folder run for real;
#   (b) Boardlift.exe from dist/windows/Boardlift/, when the program has been built.
# Cases that need a Linux peer (ffmpeg, tinyproxy, microsocks, openssl, shell-script stand-ins)
# are left out by the table below, each with its reason.
#
#   scripts/test-windows.sh            build (scripts/build-windows.sh, cached) and test
#   scripts/test-windows.sh --no-build test what is built
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${WINDOWS_BUILD_DIR:-$root/build-windows}"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

if [ "${1:-}" != --inside ]; then
  if [ "${1:-}" != --no-build ]; then bash "$root/scripts/build-windows.sh"; fi
  exec bash "$root/tests/support/x/with_x.sh" --wm -- bash "$0" --inside
fi

now() { date +%s; }
elapsed() { local s=$(( $(now) - $1 )); printf '%dm%02ds' $((s / 60)) $((s % 60)); }
winpath() { echo "Z:${1//\//\\}"; }

# A wine prefix of our own beside the build, made once.
export WINEPREFIX="${WINEPREFIX:-$build/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# no Mono or Gecko installer dialogs
export WINEDLLOVERRIDES="mscoree,mshtml="
mapfile -t prefixes < <(bash "$root/scripts/build-windows.sh" prefixes)
dll_path=""
for d in "${prefixes[0]}/bin" "${prefixes[1]}/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib; do
  dll_path+="$(winpath "$d");"
done
export WINEPATH="$dll_path"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  t="$(now)"
  "$wine" wineboot -i >/dev/null 2>&1
  "$wineserver" -w
  echo "windows tests: wine prefix made in $(elapsed "$t")"
fi

status=0
failures=()

# ---- (a) the core's tests ---------------------------------------------------------------------
# Cases left out under wine, each group with its reason (gtest filter patterns).
# ffmpeg makes the streams and MP4 files of these tests, and a Linux ffmpeg started from a
# Windows program cannot be waited for; the video download's own Windows paths (finding
# ffmpeg.exe, the hidden console) are built and linked but not run here.
needs_ffmpeg="Best.*:Cases/BestMethod.*:Cases/FakeFfmpeg.*:Cases/InProcessNoFfmpeg.*:FfmpegRun.*:InProcess.*:Segments.*"
needs_ffmpeg+=":Cases/StopEndsTheDownload.AtOnceAndLeavesNothing/ffmpeg_run"
# shell scripts stand in for ffmpeg on PATH; Windows runs only .exe and .com files
needs_shell_scripts="Cases/FfmpegSearch.*"
# tinyproxy, microsocks and openssl s_server are Linux programs
needs_linux_proxies="ProxyEnv.HttpGetGoesThroughTinyproxy:ProxyEnv.HttpGetGoesThroughMicrosocks"
needs_linux_proxies+=":ProxyEnv.RangedDownloadThroughSocks:ProxyEnv.SystemModeReadsTheProxyAnewForEveryGet"
needs_linux_proxies+=":ProxyEnv.CurlsOwnProxyVariablesNeverApply:ProxyEnv.TlsIsVerifiedDirectAndThroughTheProxyTunnel"

# test executable (relative to the build) and the cases left out
core_tests=(
  "tests/video_dl/test_video_dl.exe|$needs_ffmpeg:$needs_shell_scripts:$needs_linux_proxies"
  "tests/browsers/test_browsers.exe|"
  "tests/bridge/test_bridge.exe|"
  "tests/platform/test_platform.exe|"
  "tests/app/folder/test_app_folder.exe|"
)

run_core_test() {
  local exe="$1" filter="$2" dir log t rc
  dir="$build/$(dirname "$exe")"
  log="$dir/$(basename "$exe" .exe).wine.log"
  if [ ! -f "$build/$exe" ]; then
    echo "windows tests: $exe is not built"
    failures+=("$exe (not built)")
    return
  fi
  t="$(now)"
  # The tests find their fixtures by Unix paths: from a current folder on Z: (the Unix root),
  # "/work/..." is "Z:\work\...".
  set +e
  ( cd "$dir" && timeout 1200 "$wine" "./$(basename "$exe")" --gtest_brief=1 ${filter:+"--gtest_filter=-$filter"} ) \
    >"$log" 2>&1
  rc=$?
  set -e
  local summary
  summary="$(grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$log" | tr '\n' ' ')"
  # a crash on a thread of its own may leave the process running on: the log tells
  if grep -q "Unhandled exception\|Unhandled page fault" "$log" && [ "$rc" = 0 ]; then rc=99; fi
  if [ "$rc" = 0 ] && ! grep -q '^\[  PASSED  \]' "$log"; then rc=98; fi
  # Cases that failed are run once more on their own, and said so: a case that passes then is
  # reported as flaky (wine's timing), one that fails again fails the run.
  if [ "$rc" = 1 ]; then
    local failed
    failed="$(sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$log" | sort -u | paste -sd: -)"
    if [ -n "$failed" ]; then
      echo "windows tests: $exe: failed once, run again alone: $failed"
      set +e
      ( cd "$dir" && timeout 600 "$wine" "./$(basename "$exe")" --gtest_brief=1 "--gtest_filter=$failed" ) \
        >"$log.again" 2>&1
      rc=$?
      set -e
      if grep -q "Unhandled exception\|Unhandled page fault" "$log.again" && [ "$rc" = 0 ]; then rc=99; fi
      if [ "$rc" = 0 ]; then
        echo "windows tests: FLAKY under wine (passed when run again): $failed"
        grep -E '^\[  FAILED  \]|Failure' -A4 "$log" | head -20 || true
      else
        log="$log.again"
      fi
    fi
  fi
  if [ "$rc" = 0 ]; then
    echo "windows tests: $exe passed in $(elapsed "$t"): $summary"
  else
    echo "windows tests: $exe FAILED (status $rc) in $(elapsed "$t"): $summary"
    grep -E '^\[  FAILED  \]|Failure|Unhandled|Backtrace|^=?>? *[0-9]+ 0x' "$log" | head -40 || true
    echo "  (whole log: $log)"
    failures+=("$exe")
  fi
}

for entry in "${core_tests[@]}"; do
  run_core_test "${entry%%|*}" "${entry#*|}"
done

# ---- (b) Boardlift.exe ---------------------------------------------------------------------------
# Waits (at most $2 s) for an X window whose name matches the regular expression $1; prints its id.
wait_window() {
  local id
  for _ in $(seq 1 $(( $2 * 5 ))); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)"
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.2
  done
  return 1
}

# A user of this wine prefix who has chosen English and seen the tour, with a Chrome (the
# stand-in that only notes its arguments) whose Default profile has the helper loaded from the
# helper folder, and the form filled with a board and a folder: no first-run question and no
# browser-missing message stand in front of the window, and Start starts a job. The user's
# folders are the prefix's own (wine links them to the Linux home otherwise).
prepare_user() {
  user="$(ls "$WINEPREFIX/drive_c/users" | grep -v '^Public$' | head -n1)"
  local profile_dir="$WINEPREFIX/drive_c/users/$user" d
  for d in Desktop Documents Downloads Music Pictures Videos; do
    if [ -L "$profile_dir/$d" ]; then rm -f "$profile_dir/$d"; fi
    mkdir -p "$profile_dir/$d"
  done
  local_dir="$profile_dir/AppData/Local"
  chrome_dir="$local_dir/Google/Chrome/Application"
  mkdir -p "$local_dir/Olvenstra/Boardlift" "$chrome_dir" "$local_dir/Google/Chrome/User Data/Default"
  echo "$settings" >"$local_dir/Olvenstra/Boardlift/settings.json"
  cp "$build/tests/support/fake_chrome.exe" "$chrome_dir/chrome.exe"
  rm -f "$chrome_dir/args"
  echo '{"profile": {"info_cache": {"Default": {"name": "Person 1"}}}}' \
    >"$local_dir/Google/Chrome/User Data/Local State"
  printf '{"extensions": {"settings": {"abcdefghabcdefghabcdefghabcdefgh": {"path": "C:\\\\users\\\\%s\\\\Documents\\\\Olvenstra Pinterest Helper", "location": 4, "state": 1}}}}' \
    "$user" >"$local_dir/Google/Chrome/User Data/Default/Secure Preferences"
}
settings='{"lang": "en", "lang_asked": true, "tour_done": true, "url": "https://www.pinterest.com/someone/board/", "folder": "C:\\boardlift-out", "limit": 5}'

# Where the window's quit button (or with a third argument "start", its Start button) lies in a
# window of W x H: the Linux build's probe builds the same window offscreen with the same
# settings and says.
quit_button() {
  local probe="${BUILD_DIR:-$root/build}/tests/start/quit_probe" home
  [ -x "$probe" ] || return 1
  home="$(mktemp -d)"
  mkdir -p "$home/Olvenstra/Boardlift"
  echo "$settings" >"$home/Olvenstra/Boardlift/settings.json"
  HOME="$home" LOCALAPPDATA="$home" QT_QPA_PLATFORM=offscreen timeout 30 "$probe" "$1" "$2" ${3:-} 2>/dev/null
  rm -rf "$home"
}

run_program() {
  local dist="$root/dist/windows/Boardlift" log="$build/boardlift.wine.log" t pid rc splash main
  if [ ! -f "$dist/Boardlift.exe" ]; then
    echo "windows tests: no $dist/Boardlift.exe (the program has no executable yet): not run"
    return
  fi
  prepare_user
  t="$(now)"
  # only the folder's own DLLs: what a Windows user has
  ( cd "$dist" && WINEPATH="" exec "$wine" ./Boardlift.exe ) >"$log" 2>&1 &
  pid=$!
  # the splash has no title of its own (Windows shows the program's name); then the main window
  if splash="$(wait_window '^Boardlift$' 60)"; then
    echo "windows tests: Boardlift.exe showed its splash (X window $splash)"
  else
    echo "windows tests: Boardlift.exe showed no splash"
    failures+=("Boardlift.exe (splash)")
  fi
  if ! main="$(wait_window '^Olvenstra — Boardlift' 60)"; then
    echo "windows tests: Boardlift.exe showed no main window; its output:"
    tail -n 30 "$log"
    failures+=("Boardlift.exe (main window)")
    "$wineserver" -k 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return
  fi
  echo "windows tests: Boardlift.exe showed its main window (X window $main) after $(elapsed "$t")"
  sleep 2  # let it settle and paint
  mkdir -p "$build/screenshots"
  import -window root "$build/screenshots/boardlift-wine.png" 2>/dev/null || true

  # The window's quit button ends the program with status 0.
  local W H at
  eval "$(xdotool getwindowgeometry --shell "$main")"

  # Start starts a job: Chrome (the stand-in) is opened on the board with the bridge's port and
  # token in the fragment, and the bridge answers the helper's first request on 127.0.0.1.
  if at="$(quit_button "$WIDTH" "$HEIGHT" start)" && [ -n "$at" ]; then
    xdotool mousemove --window "$main" ${at% *} ${at#* } click 1
    local args="" fragment port token answer
    for _ in $(seq 1 100); do
      if [ -s "$chrome_dir/args" ]; then args="$(cat "$chrome_dir/args")"; break; fi
      sleep 0.2
    done
    fragment="$(printf '%s\n' "$args" | sed -n 's/.*#olvenstra=\([0-9]*\):\([0-9a-f]*\)$/\1 \2/p' | head -n1)"
    if [ -z "$fragment" ]; then
      echo "windows tests: Start opened no Chrome on the board with the bridge's fragment; Chrome was given: $args"
      failures+=("Boardlift.exe (job start)")
    else
      port="${fragment% *}"
      token="${fragment#* }"
      answer="$(curl -s --noproxy '*' --max-time 20 -H "X-Token: $token" "http://127.0.0.1:$port/job" || true)"
      if [[ "$answer" == *'"limit": 5'* ]]; then
        echo "windows tests: Boardlift.exe's job bridge answered on 127.0.0.1:$port: $answer"
      else
        echo "windows tests: Boardlift.exe's job bridge did not answer /job as expected: '$answer'"
        failures+=("Boardlift.exe (bridge)")
      fi
      # the helper says the page is done: the job ends and its summary shows; Enter answers it
      curl -s --noproxy '*' --max-time 20 -H "X-Token: $token" -H "Content-Type: application/json" \
        -d '{"state": "done"}' "http://127.0.0.1:$port/progress" >/dev/null || true
      sleep 4
      xdotool key Return
      sleep 1
    fi
  fi

  if at="$(quit_button "$WIDTH" "$HEIGHT")" && [ -n "$at" ]; then
    xdotool mousemove --window "$main" ${at% *} ${at#* } click 1
    set +e
    timeout 30 tail --pid="$pid" -f /dev/null
    if kill -0 "$pid" 2>/dev/null; then
      echo "windows tests: Boardlift.exe still runs 30 s after its quit button (clicked at $at of ${WIDTH}x${HEIGHT})"
      failures+=("Boardlift.exe (quit)")
      "$wineserver" -k 2>/dev/null
    fi
    wait "$pid"
    rc=$?
    set -e
    if [ "$rc" = 0 ]; then
      echo "windows tests: Boardlift.exe ended with status 0 by its quit button"
    else
      echo "windows tests: Boardlift.exe ended with status $rc; its output:"
      tail -n 30 "$log"
      failures+=("Boardlift.exe (exit status $rc)")
    fi
  else
    echo "windows tests: no Linux build's quit_probe to place the quit button: the exit status is not checked"
    "$wineserver" -k 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
}
run_program

"$wineserver" -k 2>/dev/null || true
if [ ${#failures[@]} -gt 0 ]; then
  echo "windows tests: FAILED: ${failures[*]}"
  status=1
else
  echo "windows tests: all passed"
fi
exit $status
