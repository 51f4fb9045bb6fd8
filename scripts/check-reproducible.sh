#!/usr/bin/env bash
# Builds the Debian packages of the committed tree twice, from two clones in
# directories of different names and depths (at once, in different time
# zones), and checks that every .deb is bit for bit the same. On a
# difference it names the package and the files inside it that differ.
# Usage: check-reproducible.sh [KEEP_DIR]   (KEEP_DIR: keep both builds' .debs there)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh dpkg-dev debhelper fakeroot >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Objects from a compiler cache would hide a difference between the builds.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
build() {  # DIR TZ
  mkdir -p "$1"
  git clone -q . "$1/qxvcomn"
  (cd "$1/qxvcomn" && TZ=$2 DEB_BUILD_OPTIONS="parallel=${JOBS:-2}" dpkg-buildpackage -us -uc -b) \
    >"$1/build.log" 2>&1 || { echo "the build in $1 failed:"; tail -n 30 "$1/build.log"; return 1; }
}
first=$work/a
second=$work/second/build/tree
build "$first" UTC & pid=$!
status=0
build "$second" Pacific/Kiritimati || status=1
wait $pid || status=1
[ $status -eq 0 ] || exit 2
if [ -n "${1:-}" ]; then
  mkdir -p "$1/first" "$1/second"
  cp "$first"/*.deb "$1/first/"
  cp "$second"/*.deb "$1/second/"
fi
same=0
for deb in "$first"/*.deb; do
  name=$(basename "$deb")
  [ -f "$second/$name" ] || { echo "$name: built only once"; status=1; continue; }
  if cmp -s "$deb" "$second/$name"; then
    same=$((same + 1))
    continue
  fi
  status=1
  echo "$name differs between the builds:"
  for side in first second; do
    mkdir -p "$work/x/$side"
    dpkg-deb -R "$work/$([ $side = first ] && echo a || echo second/build/tree)/$name" "$work/x/$side/$name"
  done
  (cd "$work/x/first/$name" && find . -type f -exec sha256sum {} + | sort -k2) >"$work/x/first.sums"
  (cd "$work/x/second/$name" && find . -type f -exec sha256sum {} + | sort -k2) >"$work/x/second.sums"
  diff "$work/x/first.sums" "$work/x/second.sums" | awk '/^[<>]/ {print "  " $3}' | sort -u
  rm -rf "$work/x"
done
[ $status -eq 0 ] && echo "reproducible: the $same packages of two builds from different directories are identical"
exit $status
