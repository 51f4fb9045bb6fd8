#!/usr/bin/env bash
# Records the public interface of a whole (unrestricted, non-sanitizer)
# build's shared libraries in abi/, for scripts/check-abi.sh: the exported
# functions and data with the types the public headers (include/qx) define.
# Types the headers leave opaque (the handles) are recorded by name only,
# so their private layout may change; no paths are recorded, so the record
# reads the same from any checkout and stays short enough to review.
# Usage: update-abi.sh [BUILD_DIR]   (default: build)
#        update-abi.sh --record LIBRARY RECORD [HEADER_DIR]   (one library)
set -euo pipefail
cd "$(dirname "$0")/.."

record() {  # LIBRARY RECORD HEADER_DIR
  abidw --no-corpus-path --no-show-locs --no-comp-dir-path --exported-interfaces-only \
    --headers-dir "$3" --drop-private-types --out-file "$2" "$1"
  # A translation unit's source path, as the source tree names it: the
  # compiler's depends on where it was built.
  sed -i -E "s#^(  <abi-instr [^>]* path=')[^']*/(src|services|cmake)/#\1\2/#" "$2"
}

if [ "${1:-}" = --record ]; then
  record "$2" "$3" "${4:-include/qx}"
  exit 0
fi
build=${1:-build}
mkdir -p abi
for lib in qxvcomn qxvenv qxvnitrc qxvoprc qxvsqi; do
  file=$(find "$build" -name "lib$lib.so" -not -path '*/abi-probe/*' | head -n 1)
  [ -n "$file" ] || { echo "lib$lib.so not found under $build"; exit 1; }
  record "$file" "abi/lib$lib.abi" include/qx
  echo "recorded abi/lib$lib.abi"
done
