#!/usr/bin/env bash
# Builds the Debian packages from a clean clone of the committed tree (what
# is not committed is not packaged), then runs lintian on them.
# Usage: package.sh [OUT_DIR]   (default: build-deb/ in the checkout)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mkdir -p "${1:-build-deb}" && cd "${1:-build-deb}" && pwd)
scripts/install-deps.sh dpkg-dev debhelper fakeroot lintian
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q . "$work/qxvcomn"
(cd "$work/qxvcomn" && DEB_BUILD_OPTIONS="parallel=${JOBS:-2}" dpkg-buildpackage -us -uc -b)
cp "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out"/
# Errors fail the build; warnings are printed.
lintian --fail-on error "$out"/qxvcomn_*.changes
echo "packages in $out:"; ls "$out"/*.deb
