#!/usr/bin/env bash
# Installs what running needs and is missing, builds the program (not its tests), creates the
# embedded database and sys.ini in the program's folder when they are not there yet, and
# starts the program.
#   scripts/run.sh [--admin-password PASSWORD]
# Without a password a new database gets a generated one, printed last, before the window opens.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
echo "Building TKW..."
# A count of the steps done, errors and warnings, and nothing when all is built already;
# tkw_run is the program with all it needs at run time.
"$ROOT/scripts/build.sh" --quiet tkw_run
BIN="${TKW_BUILD_DIR:-$ROOT/build}/bin"
# Without a runtime folder (a root shell, a bare console) Qt would warn about it below the
# password; give it the one it would pick itself.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -un)"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR" 2>/dev/null || true
fi
"$BIN/tkw" --setup "$@"
exec "$BIN/tkw"
