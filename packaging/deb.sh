#!/bin/sh
# Builds the five Debian packages (libpfh1, libpfhreading1, libpfh-dev, pfhtools, python3-pfh)
# as the distribution builds its own: a fresh configuration with the prefix
# /usr, libraries in lib/<multiarch triplet>, and the compiler and
# linker flags of dpkg-buildflags with every hardening feature (fortified
# functions, stack protector, read-only relocations, immediate binding), then
# cpack -G DEB. The tests are not built here; the build folder's tests are.
# Without the tests nothing is compiled as C, so only the C++ flags are given
# (CMake would warn that C flags went unused).
#
# With --arch=ARCH (a Debian architecture: arm64, armhf, i386) the packages
# are cross-built for it with the toolchain file cmake/TRIPLET.cmake of its
# GNU triplet (Debian's g++-TRIPLET, and the target's libraries installed as
# multiarch packages, libfoo-dev:ARCH), with the flags dpkg-buildflags gives
# for that architecture. Every package made is then checked to be for ARCH
# (or for all architectures).
# Usage: packaging/deb.sh [--arch=ARCH] BUILD_DIR   (the .deb files are left in BUILD_DIR)
set -eu
usage() {
  echo "usage: packaging/deb.sh [--arch=ARCH] BUILD_DIR" >&2
  exit 2
}
arch=$(dpkg --print-architecture)
case "${1:-}" in
  --arch=?*) arch=${1#--arch=}; shift ;;
  -*) usage ;;
esac
[ $# -eq 1 ] || usage
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
cd "$src"  # dpkg-buildflags maps this folder out of the debug information

toolchain=
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  triplet=$(dpkg-architecture -a "$arch" -q DEB_HOST_GNU_TYPE 2>/dev/null) || {
    echo "packaging/deb.sh: $arch: not an architecture dpkg knows" >&2
    exit 2
  }
  toolchain=$src/cmake/$triplet.cmake
  if [ ! -f "$toolchain" ]; then
    echo "packaging/deb.sh: $arch: no toolchain file cmake/$triplet.cmake" >&2
    exit 2
  fi
  # The DEB_HOST_* variables, which dpkg-buildflags reads.
  eval "$(dpkg-architecture -a "$arch" -s 2>/dev/null)"
fi

DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_BUILD_MAINT_OPTIONS
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$src" -B "$build" \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_INSTALL_LIBDIR="lib/$(dpkg-architecture -a "$arch" -q DEB_HOST_MULTIARCH 2>/dev/null)" \
  -DPFH_BUILD_TESTS=OFF -DPFH_PYTHON_LOCAL_LIBRARY=OFF ${toolchain:+"-DCMAKE_TOOLCHAIN_FILE=$toolchain"}
cmake --build "$build" -j "$(nproc)"
cd "$build"
rm -f ./*.deb
cpack -G DEB
for deb in ./*.deb; do
  made=$(dpkg-deb --field "$deb" Architecture)
  if [ "$made" != "$arch" ] && [ "$made" != all ]; then
    echo "packaging/deb.sh: ${deb#./} is for $made, not $arch" >&2
    exit 1
  fi
done
