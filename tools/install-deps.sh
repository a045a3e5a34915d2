#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when
# any is missing. Sourced by demo.sh and test.sh.
set -euo pipefail

VARNEL_PACKAGES=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6 libqt6sql6-sqlite libqt6sql6-ibase libgl-dev
  libsodium-dev libsqlite3-dev firebird-dev libgtest-dev googletest
  firebird3.0-server firebird3.0-utils
  libxcb1-dev
  fonts-liberation2 xvfb xauth imagemagick x11-utils dbus-daemon at-spi2-core desktop-file-utils
)

install_missing_packages() {
  local missing=()
  local p
  for p in "${VARNEL_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # The Firebird package would otherwise ask for a password and start a
  # system server; neither is wanted here.
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
