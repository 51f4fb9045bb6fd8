#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing;
# arguments name more packages (scripts/package.sh adds its packaging tools).
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config python3 libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev libsqlite3-dev libpq-dev postgresql libc-bin binutils libmsgpack-cxx-dev
  abigail-tools scdoc samba-common-bin "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
