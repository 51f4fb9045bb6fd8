# Sourced by the scripts that start throwaway PostgreSQL servers for the
# tests (scripts/pg-test-cluster.sh, tests/db/pg-failover-pair.sh).
# PostgreSQL refuses to run as root, so under root the servers run as the
# user "postgres" (created by Debian's package), or a system user "qxpgtest"
# made for them.

# The directory of the server binaries (initdb, pg_ctl, ...).
bindir() {
  local dir
  for dir in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV); do
    [ -x "$dir/initdb" ] && { echo "$dir"; return; }
  done
  command -v initdb >/dev/null && { dirname "$(command -v initdb)"; return; }
  echo "$(basename "$0"): no PostgreSQL server binaries (initdb) found" >&2
  exit 2
}

# Sets $owner: the user the servers run as.
pick_owner() {
  if [ "$(id -u)" -ne 0 ]; then
    owner=$(id -un)
  elif id postgres >/dev/null 2>&1; then
    owner=postgres
  else
    id qxpgtest >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin qxpgtest
    owner=qxpgtest
  fi
}

# Runs a command as $owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$owner" -- "$@"; else "$@"; fi
}
