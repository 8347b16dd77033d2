#!/usr/bin/env bash
# Installs, only when missing, every Debian package that building, testing and benchmarking need.
# Safe to run again: a machine that has everything installs nothing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libbrotli-dev zlib1g-dev
  libboost-dev libboost-system-dev
  nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # run time
  ffmpeg
  # tests and benchmarks: real proxies, peers, browser, display
  tinyproxy microsocks aria2 curl openssl
  chromium chromium-l10n xvfb xauth
  fonts-dejavu-core
  # desktop tests: window manager, compositing, tray host, X tools, XTest input, screenshots
  openbox xcompmgr trayer xdotool x11-utils x11-apps imagemagick
  libx11-dev libxtst-dev libxext-dev libxfixes-dev
  # Windows code run under wine; signing test programs for the update's signature check
  wine64 wine osslsigncode
  # faster rebuilds
  ccache
  # cross-compiling the Windows platform files
  g++-mingw-w64-x86-64
  # the Windows build: Debian's zlib for mingw-w64, unpacking Debian's sources, the zip
  libz-mingw-w64-dev dpkg-dev zip
)

missing=()
# Node.js may come from outside Debian (with its own npm); Debian's npm only where none is there.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The fonts that ship beside the program (npm package pinned by a lock file).
bash "$(cd "$(dirname "$0")" && pwd)/fonts.sh"
