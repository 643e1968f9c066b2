#!/usr/bin/env bash
# Configures and builds into build/ (or $TKW_BUILD_DIR).
#   scripts/build.sh            everything: program, panel library, tests, benchmarks
#   scripts/build.sh TARGET...  only those targets (scripts/run.sh builds tkw_run)
#   scripts/build.sh --quiet TARGET...
#                               the steps' progress as a count instead of a line per step, and
#                               nothing when there is nothing to build; a compiler's warnings
#                               and errors and a failed step are shown as ninja shows them
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TKW_BUILD_DIR:-$ROOT/build}"
quiet=0
if [ "${1:-}" = "--quiet" ]; then quiet=1; shift; fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$quiet" = 0 ]; then
  exec ninja -C "$BUILD" "$@"
fi
# ninja's status lines carry a mark the filter knows; every other line passes through as it
# comes. On a terminal the count is one line rewritten in place, in a log one line per tenth.
tty=0
[ -t 1 ] && tty=1
NINJA_STATUS='@@tkw-step %f %t ' ninja -C "$BUILD" "$@" | awk -v tty="$tty" '
  /^@@tkw-step / {
    # A step that holds the console (the re-check of the source globs) is told as it starts,
    # before anything is done: not a count worth a line.
    done = $2; total = $3; if (done == 0) next
    pct = int(done * 100 / total)
    if (tty) { printf "\r  %d/%d steps (%d%%)\033[K", done, total, pct; open = 1 }
    else if (pct >= due || done == total) { printf "  %d/%d steps (%d%%)\n", done, total, pct; due = pct - pct % 10 + 10 }
    fflush(); next
  }
  /^ninja: (Entering directory|no work to do)/ { next }
  { if (open) { printf "\n"; open = 0 } print; fflush() }
  END { if (open) printf "\n" }'
