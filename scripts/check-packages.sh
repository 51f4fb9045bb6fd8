#!/usr/bin/env bash
# Installs the built packages into a fresh minimal Debian 12 root and uses
# them as a new user would: builds a small C component against them through
# pkg-config and CMake, runs it and the tools, then removes and purges the
# packages and checks nothing stays. Needs root (debootstrap, chroot); it
# installs debootstrap itself. Nothing of the host's environment enters the
# root: the checks run under env -i with a plain PATH.
# Usage: check-packages.sh [DEB_DIR]   (default: build-deb, from scripts/package.sh)
set -euo pipefail
# In a mount namespace of its own: the root's mounts never show on the host,
# and they go when the check ends, however it ends.
if [ -z "${QX_PACKAGE_CHECK_NS:-}" ]; then
  exec env QX_PACKAGE_CHECK_NS=1 unshare --mount --propagation private "$(readlink -f "$0")" "$@"
fi
cd "$(dirname "$0")/.."
debs=$(cd "${1:-build-deb}" && pwd)
ls "$debs"/*.deb >/dev/null
scripts/install-deps.sh debootstrap >/dev/null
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
rm -f "$root"/tmp/debs/*-dbgsym_*.deb
cp tests/headers/consumer/* "$root/tmp/consumer/"
cat >"$root/tmp/check.sh" <<'CHECK'
set -euo pipefail
fail() { echo "$*"; exit 1; }
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends gcc libc6-dev cmake ninja-build pkg-config man-db >/dev/null
apt-get install -y -qq /tmp/debs/*.deb >/dev/null
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)

# What the packages put where: the SQL link as a plugin of this major
# version, the installation-type store's directory.
[ -f "/usr/lib/$triplet/qxvcomn/libqxvsqi.so" ] || fail "the SQL link is not in /usr/lib/$triplet/qxvcomn/"
[ ! -e "/usr/lib/$triplet/libqxvsqi.so" ] || fail "the SQL link is on the library path"
[ -d /var/lib/qxvcomn/registry ] || fail "no /var/lib/qxvcomn/registry after install"

# A component built against the -dev package.
cd /tmp/consumer
export DPATH=/usr/share/qxvcomn/msg    # a component names its catalogues; qx finds them itself
cc -o pc_consumer consumer.c $(pkg-config --cflags --libs qxvcomn)
./pc_consumer | grep -q NORMAL || fail "pkg-config consumer printed no message"
cmake -S . -B cm -G Ninja >/dev/null && cmake --build cm >/dev/null
./cm/consumer | grep -q NORMAL || fail "CMake consumer printed no message"
unset DPATH
# Without DPATH the library finds its own catalogues where the package put them.
./pc_consumer | grep -q NORMAL || fail "with DPATH unset the library found no catalogue"

# The tools straight after install.
qx --version | grep -q "^qx (qxvcomn) " || fail "qx --version"
qxmsgc --version | grep -q "^qxmsgc (qxvcomn) " || fail "qxmsgc --version"
qx msg 0x08028011 | grep -q NORMAL || fail "qx msg printed no message"
status=0; qx installtype show >/tmp/show.out 2>&1 || status=$?
[ $status -eq 1 ] && grep -q "no installation type is stored" /tmp/show.out \
  || fail "qx installtype show after install: status $status, $(cat /tmp/show.out)"
qx installtype set server && qx installtype show | grep -q Server || fail "qx installtype set/show"
# The embedded default: SQLite files in a fresh directory, the link found as a plugin.
(cd "$(mktemp -d)" && export QXI_DBSERVER=sqlite:$PWD QXI_DBCREATE=Y &&
  qx sql --db pkg "CREATE TABLE t (a integer)" "INSERT INTO t (a) VALUES (7)" >/dev/null &&
  qx sql --db pkg "SELECT a FROM t" | grep -q 7) || fail "qx sql did not work on SQLite"
# The first qx sql in an empty directory, with no database logical set: the
# embedded default creates its file as sqlite3 does.
(cd "$(mktemp -d)" && qx sql "CREATE TABLE t (a integer)" >/dev/null &&
  qx sql "INSERT INTO t (a) VALUES (7)" >/dev/null && qx sql "SELECT a FROM t" | grep -q 7) \
  || fail "qx sql in an empty directory did not work"
# A failed write to standard output is a failure, whatever the command.
printf "name,qty\nbolt,7\n" >/tmp/items.csv
qx rdw create /tmp/items.rdw --from-csv /tmp/items.csv
for command in "rdw dump /tmp/items.rdw" "sysopt" "help"; do
  status=0; qx $command >/dev/full 2>/tmp/full.err || status=$?
  [ $status -eq 2 ] && grep -q "cannot write standard output" /tmp/full.err \
    || fail "qx $command >/dev/full: status $status, $(cat /tmp/full.err)"
done
# No service running: qx run says so in words and fails.
status=0; qx run root true >/tmp/run.out 2>&1 || status=$?
[ $status -eq 2 ] && grep -q "no qxrund listening at" /tmp/run.out \
  || fail "qx run without a service: status $status, $(cat /tmp/run.out)"
man -P cat qx | grep -q "qx msg" || fail "man qx does not show qx msg"
man -P cat qxmsgc | grep -q "FAC_n_" && fail "qxmsgc(1) shows unrendered markup"

# The service: installed, not enabled; an instance the administrator enables
# is disabled again by purge.
systemctl is-enabled qxrund@root.service 2>/dev/null && fail "qxrund enabled by the package"
mkdir -p /etc/systemd/system/multi-user.target.wants
ln -s /usr/lib/systemd/system/qxrund@.service /etc/systemd/system/multi-user.target.wants/qxrund@ops.service

apt-get remove -y -qq libqxvcomn1 libqxvcomn-dev qxvcomn-tools qxrund >/dev/null
dpkg --purge libqxvcomn1 libqxvcomn-dev qxvcomn-tools qxrund >/dev/null   # apt forgets packages without conffiles once removed
left=$(dpkg -l | awk '$2 ~ /qxv|qxrund/ && $1 != "un"') || true
[ -z "$left" ] || fail "left after purge: $left"
stray=$(find /usr /etc /var/lib -name "*qxv*" -o -name "qxrund*" | grep -v "^/var/lib/dpkg/info" || true)
[ -z "$stray" ] || fail "files left after purge: $stray"
CHECK
env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb chroot "$root" bash /tmp/check.sh
echo "packages install, build a component, work and purge cleanly in a fresh Debian 12 root"
