#!/usr/bin/env bash
# Runs the Windows side for real: builds the Qt-free platform layer, the window automation and
# their test program with mingw-w64, and a stand-in for Chrome that makes windows of Chrome's
# classes, then runs them under Debian's wine64 in a private X session (Xvfb and openbox).
# Independent of the full Windows build of the program: no Qt is needed here.
#
#   scripts/test-wine.sh        prints the test program's "N passed, N failed"; status 1 on failure
# Environment: WINE_TEST_DIR (build folder, default build/wine-winutil), BOARDLIFT_WINEPREFIX
# (the wine prefix, default in the user's cache folder; made and booted on first use),
# BOARDLIFT_WERROR (ON: a compiler warning fails the build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${WINE_TEST_DIR:-$root/build/wine-winutil}"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || true)"
[ -n "$wine" ] || { echo "test-wine: wine64 is not installed" >&2; exit 1; }
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null 2>&1 || cxx=x86_64-w64-mingw32-g++

mkdir -p "$out"
# The Windows files of the platform layer and its portable files; never the POSIX ones.
sources=()
for f in "$root"/src/platform/*.cpp; do
  case "$f" in *_posix.cpp|*_linux.cpp|*_x11.cpp) continue ;; esac
  sources+=("$f")
done
sources+=("$root"/src/winutil/*.cpp)
flags=(-std=c++20 -O1 -g0 -Wall -Wextra -Wno-unused-parameter -municode -static -I"$root/src" -I"$root/tests")
[ "${BOARDLIFT_WERROR:-OFF}" = ON ] && flags+=(-Werror)  # as CI has it: a warning fails the build
# every system library the platform files may call into (unused ones cost nothing)
libs=(-luser32 -lkernel32 -ladvapi32 -lshell32 -lole32 -luuid -lwintrust -lcrypt32 -lshlwapi -lversion -lbcrypt -lws2_32)
echo "test-wine: building with $cxx"
"$cxx" "${flags[@]}" "${sources[@]}" "$root/tests/winutil/wine/wine_tests.cpp" -o "$out/wine_tests.exe" "${libs[@]}"
"$cxx" "${flags[@]}" "$root/tests/winutil/wine/chrome_standin.cpp" -o "$out/chrome_standin.exe" -luser32 -lkernel32

cache="${XDG_CACHE_HOME:-$HOME/.cache}"
mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ] || cache="${TMPDIR:-/tmp}"
export WINEPREFIX="${BOARDLIFT_WINEPREFIX:-$cache/boardlift/wine-winutil}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
mkdir -p "$(dirname "$WINEPREFIX")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Signed programs for the update's signature check, made for this run: a test root, code-signing
# certificates for the publisher and for another vendor under it, and a copy of the stand-in
# signed by each, one tampered with after signing, one unsigned.
sig="$work/sig"
mkdir -p "$sig"
command -v osslsigncode >/dev/null || { echo "test-wine: osslsigncode is not installed" >&2; exit 1; }
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Boardlift Test Root" -keyout "$sig/root.key" \
  -out "$sig/root.pem" -addext "basicConstraints=critical,CA:true" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$sig/leaf.cnf"
for who in publisher:Olvenstra other:'Someone Else' accented:'Olvenstra Zoë ✓'; do
  name="${who%%:*}" subject="${who#*:}"
  openssl req -newkey rsa:2048 -nodes -utf8 -subj "/CN=$subject/O=$subject" -keyout "$sig/$name.key" \
    -out "$sig/$name.csr" 2>/dev/null
  openssl x509 -req -in "$sig/$name.csr" -CA "$sig/root.pem" -CAkey "$sig/root.key" -CAcreateserial -days 2 \
    -extfile "$sig/leaf.cnf" -out "$sig/$name.pem" 2>/dev/null
  osslsigncode sign -certs "$sig/$name.pem" -ac "$sig/root.pem" -key "$sig/$name.key" -h sha256 \
    -in "$out/chrome_standin.exe" -out "$sig/$name.exe" >/dev/null
done
cp "$out/chrome_standin.exe" "$sig/unsigned.exe"
# one byte of the code changed after signing
cp "$sig/publisher.exe" "$sig/tampered.exe"
printf '\xcc' | dd of="$sig/tampered.exe" bs=1 seek=4096 conv=notrunc status=none

cat >"$work/run.sh" <<RUN
set -u
wine="$wine"
if [ ! -f "\$WINEPREFIX/.boardlift-booted" ]; then
  echo "test-wine: making the wine prefix \$WINEPREFIX (once)"
  "\$wine" wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wineserver -w 2>/dev/null || wineserver -w 2>/dev/null || true
  touch "\$WINEPREFIX/.boardlift-booted"
fi
# The Internet settings the proxy test reads, written as a user would with reg.
key='HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings'
"\$wine" reg add "\$key" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null 2>&1
"\$wine" reg add "\$key" /v ProxyServer /t REG_SZ /d 'http=127.0.0.1:3128;https=127.0.0.1:3129;socks=127.0.0.1:1080' /f >/dev/null 2>&1
"\$wine" "$out/wine_tests.exe" '$(winpath "$work/w")' '$(winpath "$out/chrome_standin.exe")' '$(winpath "$sig")'
status=\$?
/usr/lib/wine/wineserver -k 2>/dev/null || wineserver -k 2>/dev/null || true
exit \$status
RUN
mkdir -p "$work/w"
set +e
timeout 600 bash "$root/tests/support/x/with_x.sh" --wm -- bash "$work/run.sh" 2>&1 | grep -v "^X connection to .* broken"
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] && echo "test-wine: passed" || echo "test-wine: FAILED (status $status)"
exit "$status"
