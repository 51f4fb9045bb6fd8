#!/usr/bin/env bash
# Records the exported interface of a whole (unrestricted, non-sanitizer)
# build's shared libraries in abi/, for scripts/check-abi.sh.
# Usage: update-abi.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mkdir -p abi
for lib in qxvcomn qxvenv qxvnitrc qxvoprc qxvsqi; do
  file=$(find "$build" -name "lib$lib.so" -not -path '*/abi-probe/*' | head -n 1)
  [ -n "$file" ] || { echo "lib$lib.so not found under $build"; exit 1; }
  # No paths in the record: it must compare the same from any checkout.
  abidw --no-corpus-path --no-show-locs --out-file "abi/lib$lib.abi" "$file"
  echo "recorded abi/lib$lib.abi"
done
