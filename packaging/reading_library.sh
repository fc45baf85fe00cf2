#!/bin/sh
# Checks a built or installed reading library: LIBRARY (libpfhreading.so.1)
# is a link to libpfhreading.so.1.0, its SONAME is libpfhreading.so.1, it
# needs libpfh.so.1, and it exports exactly the functions that HEADER
# (pfh_reading.h) declares, each with the version node PFHREADING_1.0, and
# nothing else.
# Usage: packaging/reading_library.sh LIBRARY HEADER
set -eu
if [ $# -ne 2 ]; then
  echo "usage: packaging/reading_library.sh LIBRARY HEADER" >&2
  exit 2
fi
lib=$1 header=$2
fail() {
  echo "reading_library.sh: $lib: $*" >&2
  exit 1
}

test "$(readlink "$lib")" = libpfhreading.so.1.0 || fail "not a link to libpfhreading.so.1.0"
readelf -d "$lib" | grep -q 'Library soname: \[libpfhreading\.so\.1\]$' || fail "the SONAME is not libpfhreading.so.1"
readelf -d "$lib" | grep -q '(NEEDED).*\[libpfh\.so\.1\]$' || fail "does not need libpfh.so.1"

exported=$(nm -D --defined-only "$lib" | awk '$2 != "A" { print $3 }' | sort)
declared=$(sed -En 's/^([a-z_0-9]+[ *]+)+(pfh_[a-z_0-9]+)\(.*/\2/p' "$header" | sort -u | sed 's/$/@@PFHREADING_1.0/')
test "$exported" = "$declared" || fail "exports
$exported
where pfh_reading.h declares
$declared"
