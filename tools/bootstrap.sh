#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang-14 libclang-rt-14-dev clang-format
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-httpserver-dev qt6-websockets-dev
  libqt6sql6-ibase libqt6sql6-psql libqt6sql6-odbc libqt6sql6-sqlite
  firebird3.0-server-core firebird3.0-utils firebird-dev libfbclient2
  firebird3.0-server postgresql postgresql-client libpq-dev
  unixodbc-dev tdsodbc freetds-bin odbc-postgresql
  nlohmann-json3-dev libxlsxwriter-dev libzip-dev openssl libsystemd-dev prometheus
  xvfb xauth poppler-utils libxml2-utils
  libreoffice-calc-nogui libreoffice-writer-nogui
  qt6-translations-l10n
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "bootstrap: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "bootstrap: need root or sudo to install packages" >&2; exit 1; }
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "bootstrap: done"
