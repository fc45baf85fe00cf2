#!/bin/sh
# The C and C++ sources git tracks, against .clang-format: lists every line
# clang-format would change and fails when there is one. Fixes nothing; run
# `clang-format -i FILE` to take its layout.
# Usage: tests/format.sh   (CLANG_FORMAT=clang-format-14 to name another)
set -eu
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
git ls-files -z -- '*.c' '*.cc' '*.h' | xargs -0 "$clang_format" --dry-run -Werror
