#!/usr/bin/env bash
# Installs the Debian packages that are missing (only those).
#   scripts/install-deps.sh           what building and running the program needs
#   scripts/install-deps.sh --tests   that, and what the tests and tools add
set -euo pipefail
# Building and running: compiler, Qt with its SQL drivers and its own translations (the file,
# print and page-setup dialogs speak the user's language) and lrelease for the program's few
# additions to them, the libraries (GMime's run-time library named as well as its headers: the
# workbook reader loads it), the Chinese fonts.
PKGS=(qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl1-mesa-dev qt6-translations-l10n qt6-l10n-tools
      cmake ninja-build g++ libcurl4-openssl-dev libsqlite3-dev libpq-dev libquazip1-qt6-dev libxml2-dev libgmime-3.0-dev libgmime-3.0-0
      fonts-noto-cjk)
if [ "${1:-}" = "--tests" ]; then
  # Tests: a throwaway PostgreSQL server, the SMTP test server, workbook fixtures, a display
  # for screenshots and the tools that look at them and at PDFs.
  PKGS+=(postgresql python3-aiosmtpd python3-xlwt xvfb xauth imagemagick poppler-utils xdotool)
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
