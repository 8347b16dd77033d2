#!/usr/bin/env bash
# Lays out fonts/ with the four Vazir files the program registers and the font's licence, from
# the npm package pinned in scripts/fonts/package-lock.json. Does nothing when they are in place.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
pkg="$root/scripts/fonts"
out="$root/fonts"
# shipped name <- file of the package
files=(
  "Vazir.ttf:dist/Vazir-Regular.ttf"
  "Vazir-Medium.ttf:dist/Vazir-Medium.ttf"
  "Vazir-Bold.ttf:dist/Vazir-Bold.ttf"
  "Vazir-Light.ttf:dist/Vazir-Light.ttf"
  "OFL.txt:OFL.txt"
  "AUTHORS.txt:AUTHORS.txt"
)
version="$(sed -n 's/.*"vazir-font": *"\([^"]*\)".*/\1/p' "$pkg/package.json")"
stamp="$out/.vazir-font-$version"
complete=1
for entry in "${files[@]}"; do
  [ -f "$out/${entry%%:*}" ] || complete=0
done
if [ -f "$stamp" ] && [ "$complete" -eq 1 ]; then
  exit 0
fi
if [ ! -d "$pkg/node_modules/vazir-font/dist" ] || ! grep -q "\"version\": \"$version\"" "$pkg/node_modules/vazir-font/package.json"; then
  ( cd "$pkg" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error )
fi
mkdir -p "$out"
rm -f "$out"/.vazir-font-*
for entry in "${files[@]}"; do
  cp "$pkg/node_modules/vazir-font/${entry#*:}" "$out/${entry%%:*}"
done
touch "$stamp"
echo "fonts: Vazir $version laid out in fonts/"
