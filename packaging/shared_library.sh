#!/bin/sh
# Checks a built or installed shared library of pfhtools, LIBRARY, against
# its HEADER: LIBRARY is a link to LIBRARY.0 and its SONAME is its own name,
# it needs what it should, and it exports exactly the functions that HEADER
# declares, each with the library's version node, and nothing else:
#   libpfh.so.1         pfh.h, and the item table; needs no library but the
#                       C library's; node PFH_1.0
#   libpfhreading.so.1  pfh_reading.h; needs libpfh.so.1 (and the C++ run
#                       time); node PFHREADING_1.0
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
name=$(basename "$lib")
case $name in
  libpfh.so.1) node=PFH_1.0 tables=pfh_item_table ;;
  libpfhreading.so.1) node=PFHREADING_1.0 tables= ;;
  *) fail "not a library of pfhtools" ;;
esac

test "$(readlink "$lib")" = "$name.0" || fail "not a link to $name.0"
readelf -d "$lib" | grep -q "Library soname: \[$name\]\$" || fail "the SONAME is not $name"
needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
if [ "$name" = libpfh.so.1 ]; then
  more=$(echo "$needed" | grep -v '^libc\.so\.' || true)
  test -z "$more" || fail "needs more than the C library: $more"
else
  echo "$needed" | grep -qx 'libpfh\.so\.1' || fail "does not need libpfh.so.1"
fi

exported=$(nm -D --defined-only "$lib" | awk '$2 != "A" { print $3 }' | sort)
declared=$( (grep -v '^inline' "$header" | sed -En 's/^([a-z_0-9]+[ *]+)+(pfh_[a-z_0-9]+)\(.*/\2/p'
             for table in $tables; do echo "$table"; done) | sort -u | sed "s/\$/@@$node/")
test "$exported" = "$declared" || fail "exports
$exported
where $(basename "$header") declares
$declared"
