#!/usr/bin/env bash
# Builds when needed and starts the monitor.
set -euo pipefail
cd "$(dirname "$0")"
./tools/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec ./build/app/KV_Vexlo "$@"
