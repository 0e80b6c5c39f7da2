#!/usr/bin/env bash
# Builds everything and runs every test: embedded Firebird in temporary files, and a PostgreSQL
# and a Firebird server started for the run on 127.0.0.1 (tools/with-servers.sh), stopped at the end.
#   ./test.sh            RelWithDebInfo build in build/
#   ./test.sh --asan     the dev-asan preset (address + undefined sanitizers) in build-asan/
set -euo pipefail
cd "$(dirname "$0")"

preset=default
builddir=build
if [[ "${1:-}" == "--asan" ]]; then
  preset=dev-asan
  builddir=build-asan
  export ASAN_OPTIONS=detect_leaks=0
fi

./tools/bootstrap.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

# CTest's summary closes the run.
export QT_QPA_PLATFORM=offscreen
exec ./tools/with-servers.sh ctest --test-dir "$builddir" --output-on-failure -j2
