#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests.
#   pg-test-cluster.sh start      creates and starts one in a new temporary
#                                 directory; prints that directory, and the
#                                 connection text in DIR/env (QX_TEST_PG=...)
#   pg-test-cluster.sh stop DIR   stops it and removes DIR
# The server listens only on a Unix socket inside the directory (mode 0700),
# trusts local connections there, and runs without fsync: it holds nothing
# worth keeping. Under root it runs as "postgres" or "qxpgtest"
# (scripts/pg-server-owner.sh).
set -euo pipefail

. "$(dirname "$0")/pg-server-owner.sh"

start() {
  local bin dir port=5432
  bin=$(bindir)
  pick_owner
  dir=$(mktemp -d "${TMPDIR:-/tmp}/qxpg.XXXXXX")
  chmod 0700 "$dir"
  [ "$(id -u)" -eq 0 ] && chown "$owner" "$dir"
  as_owner "$bin/initdb" -D "$dir/data" -U qxdb --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 2; }
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -p $port -c fsync=off -c full_page_writes=off" \
    >/dev/null || { cat "$dir/server.log" >&2; exit 2; }
  echo "export QX_TEST_PG='host=$dir port=$port user=qxdb dbname=postgres'" >"$dir/env"
  chmod 0644 "$dir/env"
  echo "$dir"
}

stop() {
  local dir=$1 bin
  [ -d "$dir/data" ] || { echo "pg-test-cluster: $dir holds no cluster" >&2; exit 2; }
  bin=$(bindir)
  owner=$(stat -c %U "$dir/data")
  as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  rm -rf "$dir"
}

case "${1:-}" in
  start) start ;;
  stop) [ $# -eq 2 ] || { echo "usage: $0 stop DIR" >&2; exit 2; }; stop "$2" ;;
  *) echo "usage: $0 start | stop DIR" >&2; exit 2 ;;
esac
