#!/usr/bin/env bash
# Installs what is missing, builds, and shows the library at work through qx
# on its embedded defaults: the catalogues of this build, no settings needed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=build scripts/build.sh -DQX_BUILD_TESTS=OFF -DQX_BUILD_BENCH=OFF
qx=$PWD/build/tools/qx
unset DPATH QX_QXIDEBUG QXI_DATEFMT
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
run() { echo "\$ qx $*"; "$qx" "$@" || echo "(exit status $?)"; echo; }

echo "== messages"
run msg 0x08028011
run msg 0x0808800A 2 "No such file or directory"
run msg --list 2

echo "== record files"
printf 'USERID,NAME,GROUP\njsmith,John Smith,OPS\nmjones,Mary Jones,DBA\n' > users.csv
run rdw create users.rdw --from-csv users.csv
run rdw dump users.rdw
run rdw dump users.rdw --json

echo "== dates"
run date parse 12/04/1997
run date format 97338 "YYYY-MM-DD"
run date add-workdays 97338 10
run date between 98001 97338

echo "== wildcard masks"
run match '*.c' main.c main.h util.c
run match 'abc*.*' abc.txt abcdef.c ab.c

echo "== compression"
printf 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA    record with runs     ' > record.bin
run compress record.bin record.qxc
run decompress record.qxc record.out
cmp record.bin record.out && echo "round trip: identical ($(stat -c %s record.bin) -> $(stat -c %s record.qxc) bytes)"
echo

echo "== self-describing buffers"
run sds build USERID=text:jsmith UID=long:1001 FLAGS=short:3 -o user.sds
run sds dump user.sds

echo "== database (SQLite files in the demo's directory)"
export QXI_DBSERVER=sqlite:$work QXI_DBCREATE=Y
run sql --db shop "CREATE TABLE item (name varchar(20) PRIMARY KEY, qty integer, price numeric(7,2))"
run sql --db shop "INSERT INTO item (name, qty, price) VALUES ('bolt', 3, 0.25), ('nut', 10, 0.10)"
run sql --db shop "UPDATE item SET qty = qty + 1 WHERE name = 'bolt'"
run sql --db shop "SELECT name, qty, price FROM item ORDER BY name"
run sql --db shop "INSERT INTO item (name, qty) VALUES ('nut', 1)"

echo "== processes"
run launch 'sh -c "exit 3"'
run system 'echo started through the shell; exit 7'

echo "== system options and installation type"
run sysopt SSF_NUMUSRS SSF_MINPWDLEN
export QX_REGISTRY_DIR=$work/registry
mkdir -p "$QX_REGISTRY_DIR"
run installtype set server
run installtype show
