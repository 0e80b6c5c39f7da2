#!/usr/bin/env bash
# verifica_unidade.sh TEMPLATE KVMONITOR: an instance of the unit template, with the program's
# folder put where the package installs it, must pass systemd-analyze verify without a word (it
# exits 0 even on a misspelt key).
set -euo pipefail
modelo=$1
programa=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/bin/Log"
cp "$programa" "$dir/bin/kvmonitor"
sed -e "s#@KV_BINDIR@#$dir/bin#g; s#@KV_DOCDIR@#$dir/bin#g; s#@KV_SAIDA_CONFIGURACAO@#6#g" "$modelo" \
  > "$dir/kvmonitor@teste.service"
if grep -q '@[A-Z_]*@' "$dir/kvmonitor@teste.service"; then
  echo "variavel sem valor no modelo:"; grep '@[A-Z_]*@' "$dir/kvmonitor@teste.service"; exit 1
fi
saida=$(systemd-analyze verify "$dir/kvmonitor@teste.service" 2>&1) || true
if [[ -n "$saida" ]]; then
  echo "$saida"
  exit 1
fi
echo "systemd-analyze verify: nada a apontar"
