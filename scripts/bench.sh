#!/usr/bin/env bash
# Builds Boardlift in release mode and runs every benchmark (bench/<module>/*.sh); each prints
# its figures as ratios against a peer measured in the same run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build-bench}"
export BUILD_TYPE=Release
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
shopt -s nullglob
for b in "$root"/bench/*/*.sh; do
  if [ -n "${1:-}" ] && [[ "$b" != *"$1"* ]]; then continue; fi
  echo "== $(basename "$(dirname "$b")")/$(basename "$b")"
  bash "$b"
done
