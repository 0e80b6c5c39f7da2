#!/usr/bin/env bash
# Builds when needed, prepares the demo installation (embedded Firebird databases filled with a
# small company's data under build/demo/, and build/app/KV_Vexlo.ini pointing at them, both made
# once and reused) and opens the monitor. Without a display it starts a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
./tools/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default

# ./run.sh DATAFRETE (or JADLOG, VEXLOMANUAL, ...) switches the demo to that mode.
./build/tools/demo/kvdemo build/demo build/app/KV_Vexlo.ini ${1:+"$1"}
echo "run.sh: demo databases in build/demo/, configuration in build/app/KV_Vexlo.ini"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  display=:73
  if ! pgrep -f "Xvfb $display" >/dev/null 2>&1; then
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    sleep 1
  fi
  export DISPLAY=$display
  echo "run.sh: no display here; the monitor runs on the virtual display $DISPLAY (Xvfb)."
  echo "        To look at it: build/tools/demo/kvtelas build/screenshots saves a PNG of each mode,"
  echo "        or attach a VNC server to it (x11vnc -display $DISPLAY) and connect a viewer."
fi
# The DataFrete mode asks the quotation service simulator on 127.0.0.1:8088 (the demo's Caminho).
if grep -qiE '^Tipo *= *DATAFRETE' build/app/KV_Vexlo.ini; then
  ./build/tools/kvdatafrete/kvdatafrete --porta 8088 &
  trap "kill $! 2>/dev/null" EXIT
  ./build/app/KV_Vexlo
  exit
fi
# The Jadlog mode posts its orders to the Jadlog API simulator on 127.0.0.1:8089 (the demo's
# Endereco), which takes the installation's token (Plataforma/Token) from the environment.
if grep -qiE '^Tipo *= *JADLOG' build/app/KV_Vexlo.ini; then
  KVJADLOG_TOKEN="$(sed -n 's/^Token *= *//p' build/app/KV_Vexlo.ini | head -n 1 | tr -d '\r')" \
    ./build/tools/kvjadlog/kvjadlog --porta 8089 &
  trap "kill $! 2>/dev/null" EXIT
  ./build/app/KV_Vexlo
  exit
fi
# The exchange-table modes (VEXLOMANUAL and the older Tolv mode): the Plenvo platform simulator
# answers on the demo's exchange database. Both programs open the embedded database files, which
# the Firebird engine shares between processes only in Classic mode: a Firebird root of our own.
if ! grep -qiE '^Tipo *= *(DATAFRETE|JADLOG)' build/app/KV_Vexlo.ini; then
  fbroot=$(ls -d /usr/lib/*/firebird/3.0 2>/dev/null | head -n 1)
  mkdir -p build/demo/firebird
  for f in "$fbroot"/*; do
    [[ $(basename "$f") == firebird.conf ]] || ln -sfn "$f" build/demo/firebird/
  done
  echo "ServerMode = Classic" > build/demo/firebird/firebird.conf
  export FIREBIRD=$PWD/build/demo/firebird
  ./build/tools/kvplenvo/kvplenvo --ini build/app/KV_Vexlo.ini --atraso 3000 >build/demo/kvplenvo.log 2>&1 &
  trap "kill $! 2>/dev/null" EXIT
  echo "run.sh: kvplenvo plays the Plenvo platform (log in build/demo/kvplenvo.log); press \"Ativar\"."
  ./build/app/KV_Vexlo
  exit
fi
exec ./build/app/KV_Vexlo
