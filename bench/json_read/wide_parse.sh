#!/usr/bin/env bash
# The reader of outside JSON on objects of 5,000 to 80,000 keys against nlohmann::json.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$build/bench/wide_parse_bench" "${WIDE_PARSE_ROUNDS:-7}"
