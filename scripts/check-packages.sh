#!/usr/bin/env bash
# Installs the built packages into a fresh minimal Debian 12 root, builds a
# small C component against them through pkg-config and CMake, runs it and
# the tools, then removes and purges the packages and checks nothing stays.
# Needs root (debootstrap, chroot). Not part of CI: it installs a compiler
# into the root and takes several minutes.
# Usage: check-packages.sh [DEB_DIR]   (default: build-deb, from scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
debs=$(cd "${1:-build-deb}" && pwd)
ls "$debs"/*.deb >/dev/null
base=${TMPDIR:-/tmp}/qxvcomn-pkg-root-base
if [ ! -x "$base/usr/bin/apt-get" ]; then
  mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  rm -rf "$base"
  debootstrap --variant=minbase bookworm "$base" ${mirror:+"$mirror"} >"$base.log" 2>&1 \
    || { echo "debootstrap failed, see $base.log"; exit 2; }
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/qxvcomn-pkg-root.XXXX")
# The root is removed only when nothing is mounted below it any more.
cleanup() {
  for m in dev/pts dev sys proc; do umount "$root/$m" 2>/dev/null || true; done
  if grep -q " $root/" /proc/mounts; then echo "still mounted below $root: left in place"; else rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT
cp -a "$base/." "$root/"
for m in proc sys dev dev/pts; do mount --bind "/$m" "$root/$m"; done
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$root/tmp/debs" "$root/tmp/consumer"
cp "$debs"/*.deb "$root/tmp/debs/"
cp tests/headers/consumer/* "$root/tmp/consumer/"
chroot "$root" bash -euo pipefail -c '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends gcc libc6-dev cmake ninja-build pkg-config man-db >/dev/null
  apt-get install -y -qq /tmp/debs/*.deb >/dev/null
  cd /tmp/consumer
  export DPATH=/usr/share/qxvcomn/msg    # a component names its catalogues; qx finds them itself
  cc -o pc_consumer consumer.c $(pkg-config --cflags --libs qxvcomn)
  ./pc_consumer | grep -q NORMAL || { echo "pkg-config consumer printed no message"; exit 1; }
  cmake -S . -B cm -G Ninja >/dev/null && cmake --build cm >/dev/null
  ./cm/consumer | grep -q NORMAL || { echo "CMake consumer printed no message"; exit 1; }
  env -u DPATH qx msg 0x08028011 | grep -q NORMAL || { echo "qx msg printed no message"; exit 1; }
  # The embedded default: SQLite files in a fresh directory.
  (cd "$(mktemp -d)" && export QXI_DBSERVER=sqlite:$PWD QXI_DBCREATE=Y &&
    qx sql --db pkg "CREATE TABLE t (a integer)" "INSERT INTO t (a) VALUES (7)" >/dev/null &&
    qx sql --db pkg "SELECT a FROM t" | grep -q 7) || { echo "qx sql did not work on SQLite"; exit 1; }
  man -P cat qx | grep -q "qx msg" || { echo "man qx does not show qx msg"; exit 1; }
  systemctl is-enabled qxrund@root.service 2>/dev/null && { echo "qxrund enabled by the package"; exit 1; } || true
  apt-get remove -y -qq libqxvcomn1 libqxvcomn-dev qxvcomn-tools qxrund >/dev/null
  dpkg --purge libqxvcomn1 libqxvcomn-dev qxvcomn-tools qxrund >/dev/null   # apt forgets packages without conffiles once removed
  left=$(dpkg -l | awk "\$2 ~ /qxv|qxrund/ && \$1 != \"un\"") || true
  [ -z "$left" ] || { echo "left after purge: $left"; exit 1; }
  stray=$(find /usr /etc /var/lib -name "*qxv*" -o -name "qxrund*" | grep -v "^/var/lib/dpkg/info" || true)
  [ -z "$stray" ] || { echo "files left after purge:"; echo "$stray"; exit 1; }
'
echo "packages install, build a component, work and purge cleanly in a fresh Debian 12 root"
