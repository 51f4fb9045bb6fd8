#!/usr/bin/env bash
# Installs what is missing, builds, and shows the library at work through qx
# on its embedded defaults (the catalogues of this build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=build scripts/build.sh -DQX_BUILD_TESTS=OFF
qx=build/tools/qx
unset DPATH
run() { echo "\$ qx $*"; "$qx" "$@" || true; echo; }
run help
run msg 0x08028011
run msg 0x0802802C
run msg --list 2
