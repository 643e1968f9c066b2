#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL on 127.0.0.1 and runs
# every test on both backends (SQLite and PostgreSQL).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh" --tests
"$ROOT/scripts/build.sh"
BUILD="${TKW_BUILD_DIR:-$ROOT/build}"
PGDIR=$(mktemp -d /tmp/tkw-pg.XXXXXX)
trap '"$ROOT/scripts/pg-test-server.sh" stop "$PGDIR"' EXIT
eval "$("$ROOT/scripts/pg-test-server.sh" start "$PGDIR")"
export TKW_TEST_PG TKW_TEST_PG_USER TKW_TEST_PG_PASSWORD
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
