#!/usr/bin/env bash
# Configures and builds into build/ (or $TKW_BUILD_DIR).
#   scripts/build.sh            everything: program, panel library, tests, benchmarks
#   scripts/build.sh TARGET...  only those targets (scripts/run.sh builds tkw_run)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TKW_BUILD_DIR:-$ROOT/build}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$BUILD" "$@"
