#!/usr/bin/env bash
# Installs what is missing, builds, creates the embedded database and sys.ini in the
# program's folder when they are not there yet, and starts the program.
#   scripts/run.sh [--admin-password PASSWORD]
# Without a password a new database gets a generated one, printed once.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"
BIN="${TKW_BUILD_DIR:-$ROOT/build}/bin"
"$BIN/tkw" --setup "$@"
exec "$BIN/tkw"
