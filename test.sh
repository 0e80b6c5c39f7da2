#!/usr/bin/env bash
# Builds everything and runs every test: embedded Firebird in temporary files, and a
# PostgreSQL server started here on 127.0.0.1 in a temporary folder, stopped at the end.
#   ./test.sh            RelWithDebInfo build in build/
#   ./test.sh --asan     the dev-asan preset (address + undefined sanitizers) in build-asan/
set -euo pipefail
cd "$(dirname "$0")"

preset=default
[[ "${1:-}" == "--asan" ]] && preset=dev-asan

./tools/bootstrap.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

# --- PostgreSQL for the tests ------------------------------------------------------------
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x "$pgbin/initdb" ]] || { echo "test.sh: PostgreSQL binaries not found" >&2; exit 1; }
pgroot=$(mktemp -d /tmp/kvvexlo-pg.XXXXXX)
chmod 755 "$pgroot"
run_pg() { "$@"; }
if [[ $(id -u) -eq 0 ]]; then
  chown postgres:postgres "$pgroot"
  run_pg() { runuser -u postgres -- "$@"; }
fi
stop_pg() {
  run_pg "$pgbin/pg_ctl" -D "$pgroot/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$pgroot"
}
trap stop_pg EXIT

free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  return 1
}
export KV_PGHOST=127.0.0.1 KV_PGUSER=postgres KV_PGPASSWORD="kvtest-$RANDOM$RANDOM"
export KV_PGPORT=$(free_port)
printf '%s\n' "$KV_PGPASSWORD" > "$pgroot/pw"
chmod 644 "$pgroot/pw"
run_pg "$pgbin/initdb" -D "$pgroot/data" -U postgres --pwfile="$pgroot/pw" \
  --auth-host=scram-sha-256 --auth-local=trust -E UTF8 --locale=C.UTF-8 >"$pgroot/initdb.log" 2>&1 \
  || { cat "$pgroot/initdb.log" >&2; exit 1; }
rm -f "$pgroot/pw"
run_pg "$pgbin/pg_ctl" -D "$pgroot/data" -l "$pgroot/server.log" -w -t 60 \
  -o "-p $KV_PGPORT -k $pgroot -c listen_addresses=127.0.0.1 -c fsync=on -c max_connections=50" start >/dev/null \
  || { cat "$pgroot/server.log" >&2; exit 1; }

# --- the tests (CTest's summary closes the run) -----------------------------------------
builddir=build
[[ "$preset" == dev-asan ]] && builddir=build-asan
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$builddir" --output-on-failure -j2
