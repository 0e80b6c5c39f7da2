#!/usr/bin/env bash
# Runs a command with database servers of its own, each on 127.0.0.1 and a free port:
# - PostgreSQL: a temporary data folder (owned by user postgres when run as root, since initdb
#   refuses root), password authentication; found through KV_PGHOST, KV_PGPORT, KV_PGUSER,
#   KV_PGPASSWORD.
# - a Firebird 3 server (Super mode): a root folder of its own whose entries link to the packaged
#   engine's, with its own configuration, security database and lock folder; found through
#   KV_FBHOST ("127.0.0.1/port", the host part of a connection description), KV_FBUSER,
#   KV_FBPASSWORD. KV_FBCONTROLE names a script that stops and starts it ("stop", "start") for the
#   fault tests.
# The servers are stopped and their folders removed whatever happens; the command's status is kept.
#   tools/with-servers.sh ctest --test-dir build
set -euo pipefail

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x "$pgbin/initdb" ]] || { echo "with-servers: PostgreSQL server binaries not found (run tools/bootstrap.sh)" >&2; exit 1; }
fblib=$(ls -d /usr/lib/*/firebird/3.0 2>/dev/null | head -n 1)
fbsec=/var/lib/firebird/3.0/system/security3.fdb
[[ -x /usr/sbin/firebird && -n "$fblib" && -f "$fbsec" ]] \
  || { echo "with-servers: Firebird server not found (run tools/bootstrap.sh)" >&2; exit 1; }

pgroot=$(mktemp -d /tmp/kvvexlo-pg.XXXXXX)
fbroot=$(mktemp -d /tmp/kvvexlo-fb.XXXXXX)
chmod 755 "$pgroot"
as_pg() { "$@"; }
if [[ $(id -u) -eq 0 ]]; then
  chown postgres:postgres "$pgroot"
  as_pg() { runuser -u postgres -- "$@"; }
fi
stop_servers() {
  as_pg "$pgbin/pg_ctl" -D "$pgroot/data" -m immediate stop >/dev/null 2>&1 || true
  if [[ -x "$fbroot/controle" ]]; then "$fbroot/controle" stop >/dev/null 2>&1 || true; fi
  rm -rf "$pgroot" "$fbroot"
}
trap stop_servers EXIT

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

# --- PostgreSQL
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

# --- Firebird server
for e in "$fblib"/*; do
  case "$(basename "$e")" in
    firebird.conf | databases.conf | security3.fdb) ;;
    *) ln -s "$e" "$fbroot/$(basename "$e")" ;;
  esac
done
cp "$fbsec" "$fbroot/security3.fdb"
: >"$fbroot/databases.conf"
mkdir -m 700 "$fbroot/lock"
printf 'ServerMode = Super\nSecurityDatabase = %s/security3.fdb\nRemoteBindAddress = 127.0.0.1\n' \
  "$fbroot" >"$fbroot/firebird.conf"
export KV_FBUSER=SYSDBA
KV_FBPASSWORD="kv$(od -An -N6 -tx8 /dev/urandom | tr -d ' ')"
export KV_FBPASSWORD
# The SYSDBA password is set over an embedded connection to the instance's own security database.
printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "$KV_FBPASSWORD" \
  | FIREBIRD="$fbroot" FIREBIRD_LOCK="$fbroot/lock" isql-fb -q -user SYSDBA "$fbroot/security3.fdb" \
  || { echo "with-servers: could not set the Firebird server's password" >&2; exit 1; }

write_fb_control() { # port
  cat >"$fbroot/controle" <<EOF
#!/usr/bin/env bash
# stop | start: the test Firebird server on 127.0.0.1:$1
pidf="$fbroot/pid"
case "\${1:-}" in
  stop)
    [[ -f "\$pidf" ]] || exit 0
    pid=\$(cat "\$pidf")
    kill "\$pid" 2>/dev/null || true
    # a process nobody reaps stays a zombie: gone is "no such process" or state Z
    vivo() { [[ -e /proc/\$pid ]] && ! grep -q '^State:[[:space:]]*Z' /proc/\$pid/status 2>/dev/null; }
    for _ in \$(seq 1 100); do vivo || { rm -f "\$pidf"; exit 0; }; sleep 0.1; done
    kill -9 "\$pid" 2>/dev/null || true
    rm -f "\$pidf" ;;
  start)
    FIREBIRD="$fbroot" FIREBIRD_LOCK="$fbroot/lock" setsid /usr/sbin/firebird -p $1 \\
      >>"$fbroot/server.log" 2>&1 </dev/null &
    echo \$! >"\$pidf"
    for _ in \$(seq 1 100); do
      (exec 3<>/dev/tcp/127.0.0.1/$1) 2>/dev/null && exit 0
      kill -0 "\$(cat "\$pidf")" 2>/dev/null || exit 1
      sleep 0.1
    done
    exit 1 ;;
  *) echo "usage: \$0 stop|start" >&2; exit 2 ;;
esac
EOF
  chmod 700 "$fbroot/controle"
}
fbport=""
for _ in 1 2 3; do
  p=$(free_port)
  write_fb_control "$p"
  if "$fbroot/controle" start; then fbport=$p; break; fi
  "$fbroot/controle" stop || true
done
[[ -n "$fbport" ]] || { cat "$fbroot/server.log" >&2; exit 1; }
export KV_FBHOST="127.0.0.1/$fbport" KV_FBCONTROLE="$fbroot/controle"

set +e
"$@"
status=$?
set -e
exit "$status"
