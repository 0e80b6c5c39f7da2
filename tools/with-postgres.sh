#!/usr/bin/env bash
# Former name of tools/with-servers.sh (PostgreSQL and a Firebird server for the run).
exec "$(dirname "$0")/with-servers.sh" "$@"
