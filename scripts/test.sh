#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL on 127.0.0.1 and runs
# every test on both backends (SQLite and PostgreSQL); then builds the workbook readers'
# tests under AddressSanitizer and UndefinedBehaviorSanitizer (into build-asan/, or
# $TKW_ASAN_BUILD_DIR) and runs them there on SQLite.
#   scripts/test.sh            all of that
#   scripts/test.sh ARGS...    only the first build's tests, ARGS passed to ctest (e.g. -R test_import)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh" --tests
"$ROOT/scripts/build.sh"
BUILD="${TKW_BUILD_DIR:-$ROOT/build}"
PGDIR=$(mktemp -d /tmp/tkw-pg.XXXXXX)
trap '"$ROOT/scripts/pg-test-server.sh" stop "$PGDIR"' EXIT
eval "$("$ROOT/scripts/pg-test-server.sh" start "$PGDIR")"
export TKW_TEST_PG TKW_TEST_PG_USER TKW_TEST_PG_PASSWORD
(cd "$BUILD" && ctest --output-on-failure -j "$(nproc)" "$@")
[ $# -eq 0 ] || exit 0

# A sanitizer's report fails the run wherever it comes from: the reading child process
# dies of it too, and a test may expect that child to refuse its file.
ASAN_BUILD="${TKW_ASAN_BUILD_DIR:-$ROOT/build-asan}"
cmake -S "$ROOT" -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTKW_SANITIZE=ON >/dev/null
ninja -C "$ASAN_BUILD" import_tests
REPORTS=$(mktemp -d /tmp/tkw-sanitizers.XXXXXX)
status=0
(cd "$ASAN_BUILD" &&
  ASAN_OPTIONS="log_path=$REPORTS/asan" \
  UBSAN_OPTIONS="log_path=$REPORTS/ubsan:print_stacktrace=1:halt_on_error=1" \
  ctest --output-on-failure -j "$(nproc)" -R '^test_import.*_sqlite$') || status=$?
for report in "$REPORTS"/*; do
  [ -e "$report" ] || continue
  echo "=== $report"
  cat "$report"
  status=1
done
rm -rf "$REPORTS"
exit $status
