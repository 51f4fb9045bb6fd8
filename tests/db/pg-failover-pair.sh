#!/usr/bin/env bash
# A throwaway PostgreSQL primary with a synchronous streaming standby, both
# listening only on Unix sockets inside one new directory (mode 0700).
#   pg-failover-pair.sh start           prints the directory; DIR/env holds
#                                       QX_FAILOVER_PG, a connection text
#                                       naming both, for the read-write one
#   pg-failover-pair.sh fail DIR        kills the primary abruptly (SIGKILL)
#                                       and promotes the standby
#   pg-failover-pair.sh stop DIR        stops both and removes DIR
# Under root the servers run as "postgres" (or "qxpgtest"), as the test
# cluster of scripts/pg-test-cluster.sh does.
set -euo pipefail

primary_port=5433
standby_port=5434

. "$(dirname "$0")/../../scripts/pg-server-owner.sh"

start() {
  local bin dir
  bin=$(bindir)
  pick_owner
  dir=$(mktemp -d "${TMPDIR:-/tmp}/qxpgpair.XXXXXX")
  chmod 0700 "$dir"
  [ "$(id -u)" -eq 0 ] && chown "$owner" "$dir"
  as_owner "$bin/initdb" -D "$dir/primary" -U qxdb --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 2; }
  # Synchronous replication: a commit is reported only once the standby has it.
  as_owner "$bin/pg_ctl" -D "$dir/primary" -l "$dir/primary.log" -w -t 60 start \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -p $primary_port -c wal_level=replica \
        -c max_wal_senders=4 -c synchronous_standby_names='*' -c synchronous_commit=on" \
    >/dev/null || { cat "$dir/primary.log" >&2; exit 2; }
  as_owner "$bin/pg_basebackup" -h "$dir" -p $primary_port -U qxdb -D "$dir/standby" -R -X stream \
    >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; exit 2; }
  as_owner "$bin/pg_ctl" -D "$dir/standby" -l "$dir/standby.log" -w -t 60 start \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -p $standby_port -c hot_standby=on" \
    >/dev/null || { cat "$dir/standby.log" >&2; exit 2; }
  # Until the standby streams, a synchronous commit would wait.
  for _ in $(seq 1 100); do
    n=$(as_owner "$bin/psql" -h "$dir" -p $primary_port -U qxdb -d postgres -Atc \
      "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'" 2>/dev/null || echo 0)
    [ "$n" = 1 ] && break
    sleep 0.1
  done
  echo "export QX_FAILOVER_PG=\"host='$dir,$dir' port='$primary_port,$standby_port' user=qxdb dbname=postgres target_session_attrs=read-write\"" >"$dir/env"
  chmod 0644 "$dir/env"
  echo "$dir"
}

fail() {
  local dir=$1 bin
  bin=$(bindir)
  owner=$(stat -c %U "$dir/primary")
  kill -KILL "$(head -1 "$dir/primary/postmaster.pid")"
  as_owner "$bin/pg_ctl" -D "$dir/standby" -w -t 60 promote >/dev/null
}

stop() {
  local dir=$1 bin d
  [ -d "$dir/standby" ] || { echo "pg-failover-pair: $dir holds no pair" >&2; exit 2; }
  bin=$(bindir)
  owner=$(stat -c %U "$dir/standby")
  for d in primary standby; do
    as_owner "$bin/pg_ctl" -D "$dir/$d" -m immediate -w stop >/dev/null 2>&1 || true
  done
  rm -rf "$dir"
}

case "${1:-}" in
  start) start ;;
  fail) [ $# -eq 2 ] || { echo "usage: $0 fail DIR" >&2; exit 2; }; fail "$2" ;;
  stop) [ $# -eq 2 ] || { echo "usage: $0 stop DIR" >&2; exit 2; }; stop "$2" ;;
  *) echo "usage: $0 start | fail DIR | stop DIR" >&2; exit 2 ;;
esac
