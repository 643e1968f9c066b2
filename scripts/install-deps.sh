#!/usr/bin/env bash
# Installs the Debian packages the program, its tests and its tools need (only what is missing).
set -euo pipefail
PKGS=(qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl1-mesa-dev
      cmake ninja-build g++ libcurl4-openssl-dev libsqlite3-dev libfreexl-dev libquazip1-qt6-dev
      xvfb xauth imagemagick fonts-noto-cjk postgresql python3-aiosmtpd python3-xlwt poppler-utils xdotool)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
