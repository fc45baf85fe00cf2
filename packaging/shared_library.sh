#!/bin/sh
# Checks a built or installed shared PFH library: LIBRARY (libpfh.so.1) is a
# link to libpfh.so.1.0, its SONAME is libpfh.so.1, it needs no library but
# the C library's, and it exports exactly the functions that HEADER (pfh.h)
# declares and the item table, each with the version node PFH_1.0, and
# nothing else.
# Usage: packaging/shared_library.sh LIBRARY HEADER
set -eu
if [ $# -ne 2 ]; then
  echo "usage: packaging/shared_library.sh LIBRARY HEADER" >&2
  exit 2
fi
lib=$1 header=$2
fail() {
  echo "shared_library.sh: $lib: $*" >&2
  exit 1
}

test "$(readlink "$lib")" = libpfh.so.1.0 || fail "not a link to libpfh.so.1.0"
readelf -d "$lib" | grep -q 'Library soname: \[libpfh\.so\.1\]$' || fail "the SONAME is not libpfh.so.1"
needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | grep -v '^libc\.so\.' || true)
test -z "$needed" || fail "needs more than the C library: $needed"

exported=$(nm -D --defined-only "$lib" | awk '$2 != "A" { print $3 }' | sort)
declared=$( (grep -v '^inline' "$header" | sed -En 's/^([a-z_0-9]+[ *]+)+(pfh_[a-z_0-9]+)\(.*/\2/p'
             echo pfh_item_table) | sort -u | sed 's/$/@@PFH_1.0/')
test "$exported" = "$declared" || fail "exports
$exported
where pfh.h declares
$declared"
