#!/usr/bin/env bash
# Runs a command with a PostgreSQL server of its own: 127.0.0.1, a free port, a temporary data
# folder (owned by user postgres when run as root, since initdb refuses root), password
# authentication. The command finds it through KV_PGHOST, KV_PGPORT, KV_PGUSER, KV_PGPASSWORD.
# The server is stopped and its folder removed whatever happens; the command's status is kept.
#   tools/with-postgres.sh ctest --test-dir build
set -euo pipefail

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x "$pgbin/initdb" ]] || { echo "with-postgres: PostgreSQL server binaries not found (run tools/bootstrap.sh)" >&2; exit 1; }

pgroot=$(mktemp -d /tmp/kvvexlo-pg.XXXXXX)
chmod 755 "$pgroot"
as_pg() { "$@"; }
if [[ $(id -u) -eq 0 ]]; then
  chown postgres:postgres "$pgroot"
  as_pg() { runuser -u postgres -- "$@"; }
fi
stop_pg() {
  as_pg "$pgbin/pg_ctl" -D "$pgroot/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$pgroot"
}
trap stop_pg EXIT

free_port() {
  local p
  for _ in $(seq 1 100); do
    p=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return 0; fi
  done
  return 1
}

# Embedded Firebird keeps its lock tables in one folder per machine; a run of its own keeps the
# tests apart from any other program on this machine that embeds the engine (a monitor left
# running, another test run), whose stuck engine would otherwise stall every attach here.
if [[ -z "${FIREBIRD_LOCK:-}" ]]; then
  mkdir -m 700 "$pgroot/firebird-lock"
  export FIREBIRD_LOCK="$pgroot/firebird-lock"
fi

export KV_PGHOST=127.0.0.1 KV_PGUSER=postgres
KV_PGPASSWORD="kv-$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')"
export KV_PGPASSWORD
umask 022
printf '%s\n' "$KV_PGPASSWORD" > "$pgroot/pw"
as_pg "$pgbin/initdb" -D "$pgroot/data" -U postgres --pwfile="$pgroot/pw" \
  --auth-host=scram-sha-256 --auth-local=trust -E UTF8 --locale=C.UTF-8 >"$pgroot/initdb.log" 2>&1 \
  || { cat "$pgroot/initdb.log" >&2; exit 1; }
rm -f "$pgroot/pw"

started=0
for _ in 1 2 3; do
  KV_PGPORT=$(free_port)
  export KV_PGPORT
  if as_pg "$pgbin/pg_ctl" -D "$pgroot/data" -l "$pgroot/server.log" -w -t 60 \
      -o "-p $KV_PGPORT -k $pgroot -c listen_addresses=127.0.0.1 -c max_connections=60" start >/dev/null; then
    started=1
    break
  fi
done
[[ $started -eq 1 ]] || { cat "$pgroot/server.log" >&2; exit 1; }

set +e
"$@"
status=$?
set -e
exit "$status"
