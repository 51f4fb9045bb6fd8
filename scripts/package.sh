#!/usr/bin/env bash
# Builds the Debian packages from a clean clone of the committed tree (what
# is not committed is not packaged), then runs lintian on them.
# Usage: package.sh [OUT_DIR]   (default: build-deb/ in the checkout)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mkdir -p "${1:-build-deb}" && cd "${1:-build-deb}" && pwd)
tools=(dpkg-dev debhelper fakeroot lintian)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
scripts/install-deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q . "$work/qxvcomn"
(cd "$work/qxvcomn" && DEB_BUILD_OPTIONS="parallel=${JOBS:-2}" dpkg-buildpackage -us -uc -b)
cp "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out"/
# Errors fail the build; warnings are printed.
lintian --fail-on error "$out"/qxvcomn_*.changes
echo "packages in $out:"; ls "$out"/*.deb
