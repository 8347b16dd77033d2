#!/usr/bin/env bash
# Runs one command inside a private X session: a fresh Xvfb on a free display, and on request
# a window manager (openbox), a compositing manager (xcompmgr, for translucent windows) and a
# system-tray host (trayer). Everything it started ends with the command.
#
#   with_x.sh [--wm] [--composite] [--tray] [--size WxH] -- command [args...]
#
# The command sees DISPLAY set and XAUTHORITY unset (the server takes local clients).
set -euo pipefail

wm=0 composite=0 tray=0 size=1920x1080
while [ $# -gt 0 ]; do
  case "$1" in
    --wm) wm=1 ;;
    --composite) composite=1; wm=1 ;;
    --tray) tray=1; wm=1 ;;
    --size) size="$2"; shift ;;
    --) shift; break ;;
    *) echo "with_x.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "with_x.sh: no command" >&2; exit 2; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number to the descriptor we give it. It does
# not reset when its last client leaves: a reset would refuse whoever connects meanwhile (the
# window manager starting while the first probe below disconnects, or the command's next client).
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -ac -noreset +extension RANDR +extension Composite \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "with_x.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset XAUTHORITY WAYLAND_DISPLAY

wait_for() {  # wait until the check holds (the helper is up), at most 20 s; fails after that
  for _ in $(seq 1 400); do
    if eval "$1" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  return 1
}

# A helper that is not up: its log, and no command run without it.
helper_failed() {
  echo "with_x.sh: $1 did not start on $DISPLAY" >&2
  cat "$work/$2" >&2
  exit 1
}

if [ "$wm" = 1 ]; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_for "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || helper_failed openbox openbox.log
fi
if [ "$composite" = 1 ]; then
  xcompmgr >"$work/xcompmgr.log" 2>&1 &
  pids+=($!)
  # it takes the compositing selection at once; one that could not do so has ended
  sleep 0.3
  kill -0 "$!" 2>/dev/null || helper_failed xcompmgr xcompmgr.log
fi
if [ "$tray" = 1 ]; then
  trayer --edge top --align right --widthtype request --height 24 --transparent false >"$work/tray.log" 2>&1 &
  pids+=($!)
  wait_for "xwininfo -root -tree | grep -q \"panel\"" || helper_failed trayer tray.log
fi

set +e
"$@"
status=$?
set -e
exit $status
