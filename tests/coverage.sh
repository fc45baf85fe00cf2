#!/bin/sh
# Line and branch coverage of the library and each program by the test
# suite, from the coverage preset's build (run its tests first).
# Usage: tests/coverage.sh [BUILD_DIR]   (default: build-coverage)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build-coverage}" && pwd)
cd "$root"
gcovr --root "$root" --object-directory "$build" \
  --filter 'pfh/' --filter 'pfhsplit/' --filter 'wzlist/' --filter 'callshow/' --filter 'upavg/' \
  --filter 'pfhdump/' --filter 'pfhmake/' --filter 'pfhls/' --filter 'pfhextract/' --filter 'cli/' --filter 'reading/' --filter 'base/' \
  --exclude '.*_test\.cc' \
  --exclude-unreachable-branches --exclude-throw-branches \
  --branches --print-summary
