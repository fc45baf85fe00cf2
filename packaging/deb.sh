#!/bin/sh
# Builds the four Debian packages (libpfh1, libpfh-dev, pfhtools, python3-pfh)
# as the distribution builds its own: a fresh configuration with the prefix
# /usr (so that libraries go to lib/<multiarch triplet>) and the compiler and
# linker flags of dpkg-buildflags with every hardening feature (fortified
# functions, stack protector, read-only relocations, immediate binding), then
# cpack -G DEB. The tests are not built here; the build folder's tests are.
# Without the tests nothing is compiled as C, so only the C++ flags are given
# (CMake would warn that C flags went unused).
# Usage: packaging/deb.sh BUILD_DIR   (the .deb files are left in BUILD_DIR)
set -eu
if [ $# -ne 1 ]; then
  echo "usage: packaging/deb.sh BUILD_DIR" >&2
  exit 2
fi
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
cd "$src"  # dpkg-buildflags maps this folder out of the debug information

DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_BUILD_MAINT_OPTIONS
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$src" -B "$build" \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DPFH_BUILD_TESTS=OFF -DPFH_PYTHON_LOCAL_LIBRARY=OFF
cmake --build "$build" -j "$(nproc)"
cd "$build"
rm -f ./*.deb
cpack -G DEB
