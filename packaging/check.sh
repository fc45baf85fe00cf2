#!/bin/sh
# Checks what users install, from a built tree: `cmake --install` into a
# temporary prefix, an outside program built against the installed library
# both with find_package(pfh) and with pkg-config, and the Debian package:
# built with CPack, checked with lintian, unpacked into a scratch root where
# each program runs once.
# Usage: packaging/check.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== cmake --install into $scratch/prefix"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null

echo "== an outside program, with find_package(pfh)"
cmake -S "$here/outside" -B "$scratch/outside" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/outside" >/dev/null
test "$("$scratch/outside/outside")" = "from outside (141 bytes)"

echo "== an outside program, with pkg-config"
PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig"
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
c++ -std=c++20 "$here/outside/outside.cc" $(pkg-config --cflags --libs pfh) -o "$scratch/outside-pc"
test "$("$scratch/outside-pc")" = "from outside (141 bytes)"

echo "== the Debian package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pfhtools_*.deb)
dpkg-deb --field "$deb" Package Version Architecture Maintainer Depends Section
echo "== lintian"
lintian --tag-display-limit 0 "$deb" 2>/dev/null | tee "$scratch/lintian.txt"
if grep -q '^E:' "$scratch/lintian.txt"; then
  echo "lintian reports errors" >&2
  exit 1
fi

echo "== each installed program runs once"
dpkg-deb -x "$deb" "$scratch/root"
bin=$scratch/root/usr/bin
mkdir "$scratch/run"
cd "$scratch/run"
printf 'Throughput : 10 bytes\r\n' > WZ.LOG
"$bin/upavg" | grep -q 'Average of 1 uploads is 10bits/sec'
"$bin/pfhmake" --title=check WZ.LOG CHECK.PFH
"$bin/pfhdump" CHECK.PFH | grep -q 'CHECK.PFH: intact'
cp CHECK.PFH PFHDIR.PFH
printf y | "$bin/pfhsplit" | grep -q 'bytes written to file KX__0000.PFH'
"$bin/wzlist" WZ.LOG | grep -q 'entries listed'
"$bin/callshow" WZ.LOG | grep -q 'calls in log'
for page in pfhsplit.1 wzlist.1 callshow.1 upavg.1 pfhdump.1 pfhmake.1; do
  test -f "$scratch/root/usr/share/man/man1/$page.gz"
done
test -f "$scratch/root/usr/share/man/man3/pfh.3.gz"
echo "== installation checks passed"
