#!/usr/bin/env bash
# Ranged MP4 download against peers in one run, from a local server (the test fixture) that
# serves a generated file with byte ranges:
#   1. every connection capped (4 MiB/s): download_file vs aria2c -x6 -s6 and a single-stream curl
#   2. no cap: download_file vs curl's single stream (ranged, then a server without ranges)
#   3. peak memory of download_file for a 1 GiB file
# Figures are medians of a few runs; ratios are speed ratios (peer time / our time).
set -euo pipefail

BUILD_DIR="${BUILD_DIR:?BUILD_DIR must name the build folder}"
bin="$BUILD_DIR/bench/ranged_bench"
[ -x "$bin" ] || { echo "ranged: $bin is missing (build the ranged_bench target)"; exit 1; }
for tool in aria2c curl; do
  command -v "$tool" >/dev/null || { echo "ranged: $tool is missing"; exit 1; }
done

CAP_SIZE=$((32 * 1024 * 1024))
CAP_RATE=$((4 * 1024 * 1024))
FREE_SIZE=$((512 * 1024 * 1024))
MEM_SIZE=$((1024 * 1024 * 1024))
RUNS=${RUNS:-3}

tmp="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# The peers must not pick up a proxy from the environment.
noproxy=(env -u http_proxy -u https_proxy -u all_proxy -u HTTP_PROXY -u HTTPS_PROXY -u ALL_PROXY)

start_server() {  # size rate [plain]
  stop_server
  rm -f "$tmp/url"
  "$bin" serve "$@" </dev/null > "$tmp/url" &
  server_pid=$!
  for _ in $(seq 100); do
    [ -s "$tmp/url" ] && break
    sleep 0.05
  done
  URL="$(head -n1 "$tmp/url")"
  [ -n "$URL" ] || { echo "ranged: server did not start"; exit 1; }
}
stop_server() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=""
}

now() { date +%s.%N; }
# Runs a command, prints its wall time in seconds.
timed() {
  local t0 t1
  t0="$(now)"
  "$@" >/dev/null
  t1="$(now)"
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }
verdict() {  # value goal
  if awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; then echo "goal met (>= $2)"; else echo "GOAL MISSED (< $2)"; fi
}

ours() { rm -f "$tmp/ours.mp4"; timed "$bin" get "$URL" "$tmp/ours.mp4"; }
aria() {
  rm -f "$tmp/aria.mp4"
  timed "${noproxy[@]}" aria2c --no-conf -q -x6 -s6 -k1M --file-allocation=none --allow-overwrite=true \
    --auto-file-renaming=false -d "$tmp" -o aria.mp4 "$URL"
}
curl1() { rm -f "$tmp/curl.mp4"; timed "${noproxy[@]}" curl -sS --noproxy '*' -o "$tmp/curl.mp4" "$URL"; }

echo "-- capped: $((CAP_SIZE / 1048576)) MiB file, every connection at $((CAP_RATE / 1048576)) MiB/s"
start_server "$CAP_SIZE" "$CAP_RATE"
o=(); a=()
for _ in $(seq $RUNS); do o+=("$(ours)"); a+=("$(aria)"); done
"$bin" check "$tmp/ours.mp4" "$CAP_SIZE" || { echo "ranged: our file differs"; exit 1; }
c="$(curl1)"
to="$(median "${o[@]}")"; ta="$(median "${a[@]}")"
printf 'download_file  %6.2f s\naria2c -x6 -s6 %6.2f s\ncurl (1 stream) %5.2f s\n' "$to" "$ta" "$c"
r1="$(ratio "$ta" "$to")"; r2="$(ratio "$c" "$to")"
echo "speed vs aria2c: ${r1}x  $(verdict "$r1" 0.95)"
echo "speed vs curl:   ${r2}x  $(verdict "$r2" 4)"

# download_file against one curl stream on an uncapped server (extra arguments go to start_server).
versus_curl() {
  start_server "$FREE_SIZE" 0 "$@"
  local o=() c=() to tc r
  for _ in $(seq $RUNS); do o+=("$(ours)"); c+=("$(curl1)"); done
  "$bin" check "$tmp/ours.mp4" "$FREE_SIZE" || { echo "ranged: our file differs"; exit 1; }
  to="$(median "${o[@]}")"; tc="$(median "${c[@]}")"
  printf 'download_file  %6.2f s\ncurl (1 stream) %5.2f s\n' "$to" "$tc"
  r="$(ratio "$tc" "$to")"
  echo "speed vs curl:   ${r}x  $(verdict "$r" 0.8)"
}

echo "-- uncapped: $((FREE_SIZE / 1048576)) MiB file on loopback"
versus_curl
echo "-- uncapped, no ranges: the single stream of download_file vs curl, same file"
versus_curl plain
rm -f "$tmp/ours.mp4" "$tmp/curl.mp4" "$tmp/aria.mp4"

echo "-- memory: $((MEM_SIZE / 1048576)) MiB file"
start_server "$MEM_SIZE" 0
line="$("$bin" get "$URL" "$tmp/big.mp4")"
"$bin" check "$tmp/big.mp4" "$MEM_SIZE" || { echo "ranged: our file differs"; exit 1; }
rss_kib="$(echo "$line" | awk '{print $4}')"
rss_mib="$(awk -v k="$rss_kib" 'BEGIN { printf "%.1f\n", k / 1024 }')"
echo "peak resident memory of download_file: ${rss_mib} MiB  $( [ "$rss_kib" -lt 65536 ] && echo "goal met (< 64 MiB)" || echo "GOAL MISSED (>= 64 MiB)")"
stop_server
