#!/bin/sh
# Checks what users install, from a built tree:
#  - `cmake --install` into a temporary prefix: the shared libraries' SONAME,
#    needs and exports (shared_library.sh);
#    a C program (C99, warnings as errors) and a C++ program built against
#    it with find_package(pfh) and with pkg-config, shared and static, that
#    read the bundled samples; the Python module's tests over the installed
#    module, and over one that pip installed into a fresh venv;
#  - the Debian packages, built by packaging/deb.sh: the five of them, their
#    contents, lintian (no error, no warning, no hardening tag), the outside
#    programs and the Python tests over the unpacked packages, and each
#    program run once.
# Usage: packaging/check.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
samples=$src/examples
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check.sh: $*" >&2
  exit 1
}

c_expected="360 headers, 0 bytes skipped; the first: Orbital elements no. 100"
cc_expected="from outside (141 bytes)
360 headers; the first: Orbital elements no. 100"
reading_expected="360 headers, status 0"

# The shared libraries in folder $1 (see shared_library.sh).
check_shared_library() {
  sh "$here/shared_library.sh" "$1/libpfh.so.1" "$src/pfh/pfh.h" || fail "the shared library in $1"
  sh "$here/shared_library.sh" "$1/libpfhreading.so.1" "$src/reading/pfh_reading.h" ||
    fail "the reading library in $1"
}

# Whether the program $1 loads libpfh.so.1 ($2 = yes) or not.
check_linking() {
  if readelf -d "$1" | grep -q 'Shared library: \[libpfh\.so\.1\]'; then
    test "$2" = yes || fail "$1 needs libpfh.so.1, though linked with the static library"
  else
    test "$2" = no || fail "$1 does not need libpfh.so.1, though linked with the shared library"
  fi
}

# The C and C++ programs of packaging/outside built against the
# installation under prefix $1 (library folder $2) every way, each run on the
# directory sample.
build_outside() {
  prefix=$1 libdir=$2 out=$scratch/outside-$(basename "$1")
  for shared in ON OFF; do
    echo "== outside programs, find_package(pfh), BUILD_SHARED_LIBS=$shared"
    cmake -S "$here/outside" -B "$out/cmake-$shared" -DCMAKE_PREFIX_PATH="$prefix" \
          -DBUILD_SHARED_LIBS=$shared >/dev/null
    cmake --build "$out/cmake-$shared" >/dev/null
    needs=$( [ $shared = ON ] && echo yes || echo no)
    for program in outside_c outside_cc; do
      check_linking "$out/cmake-$shared/$program" "$needs"
    done
    test "$(LD_LIBRARY_PATH=$libdir "$out/cmake-$shared/outside_c" "$samples/PFHDIR.PFH")" = "$c_expected" ||
      fail "outside_c (BUILD_SHARED_LIBS=$shared): wrong output"
    test "$(LD_LIBRARY_PATH=$libdir "$out/cmake-$shared/outside_cc" "$samples/PFHDIR.PFH")" = "$cc_expected" ||
      fail "outside_cc (BUILD_SHARED_LIBS=$shared): wrong output"
    test "$(LD_LIBRARY_PATH=$libdir "$out/cmake-$shared/outside_reading" "$samples/PFHDIR.PFH")" = \
      "$reading_expected" || fail "outside_reading (BUILD_SHARED_LIBS=$shared): wrong output"
  done

  echo "== outside programs, pkg-config, shared and --static"
  PKG_CONFIG_PATH=$libdir/pkgconfig
  export PKG_CONFIG_PATH
  warnings="-Wall -Wextra -Wpedantic -Werror"
  # shellcheck disable=SC2046,SC2086
  {
    cc -std=c99 $warnings "$here/outside/outside.c" $(pkg-config --cflags --libs pfh) -o "$out/c-shared"
    cc -std=c99 $warnings -static "$here/outside/outside.c" $(pkg-config --static --cflags --libs pfh) \
       -o "$out/c-static"
    c++ -std=c++20 $warnings "$here/outside/outside.cc" $(pkg-config --cflags --libs pfh) -o "$out/cc-shared"
    c++ -std=c++20 $warnings -static "$here/outside/outside.cc" $(pkg-config --static --cflags --libs pfh) \
        -o "$out/cc-static"
    cc -std=c99 -D_POSIX_C_SOURCE=200809L $warnings "$here/outside/outside_reading.c" \
       $(pkg-config --cflags --libs pfh-reading) -o "$out/reading"
  }
  unset PKG_CONFIG_PATH
  for kind in shared static; do
    needs=$( [ $kind = shared ] && echo yes || echo no)
    check_linking "$out/c-$kind" "$needs"
    check_linking "$out/cc-$kind" "$needs"
    test "$(LD_LIBRARY_PATH=$libdir "$out/c-$kind" "$samples/PFHDIR.PFH")" = "$c_expected" ||
      fail "outside.c with pkg-config ($kind): wrong output"
    test "$(LD_LIBRARY_PATH=$libdir "$out/cc-$kind" "$samples/PFHDIR.PFH")" = "$cc_expected" ||
      fail "outside.cc with pkg-config ($kind): wrong output"
  done
  test "$(LD_LIBRARY_PATH=$libdir "$out/reading" "$samples/PFHDIR.PFH")" = "$reading_expected" ||
    fail "outside_reading.c with pkg-config: wrong output"
}

# The Python tests over the module in folder $1, which must be the module
# imported and must load the library $2; further arguments are settings of
# the environment.
python_tests() {
  module_dir=$1 library=$2
  shift 2
  loaded=$(cd "$scratch" && env -u PFH_LIBRARY -u PFH_READING_LIBRARY PYTHONPATH="$module_dir" PYTHONDONTWRITEBYTECODE=1 "$@" \
           python3 -c 'import pfh; print(pfh.__file__); print(pfh._lib._name)')
  test "$loaded" = "$module_dir/pfh/__init__.py
$library" || fail "not the module in $module_dir with $library: $loaded"
  (cd "$scratch" && env -u PFH_LIBRARY -u PFH_READING_LIBRARY PYTHONPATH="$module_dir" PYTHONDONTWRITEBYTECODE=1 \
     PFH_SAMPLES="$samples" "$@" python3 -B -m unittest discover -s "$src/python/tests" -p '*_test.py' 2>&1) \
     > "$scratch/python.txt" || { cat "$scratch/python.txt"; fail "the Python tests over $module_dir failed"; }
}

prefix=$scratch/prefix
echo "== cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
pc=$(find "$prefix" -path '*/pkgconfig/pfh.pc')
libdir=$(dirname "$(dirname "$pc")")
check_shared_library "$libdir"
build_outside "$prefix" "$libdir"
echo "== the Python tests over the installed module"
python_tests "$prefix/lib/python3/dist-packages" "$libdir/libpfh.so.1"

# pip into a fresh virtual environment, with the build backend Debian ships
# (python3-setuptools, python3-wheel: seen through --system-site-packages),
# from a copy of python/ so that the build leaves nothing in the tree; the
# module then finds the library through the loader.
echo "== pip install --no-build-isolation ./python in a fresh venv"
venv=$scratch/venv
/usr/bin/python3 -m venv --system-site-packages "$venv"
cp -R "$src/python" "$scratch/python-src"
"$venv/bin/pip" install --quiet --no-build-isolation --no-index "$scratch/python-src" >"$scratch/pip.log" 2>&1 ||
  { cat "$scratch/pip.log"; fail "pip install into a venv failed"; }
test -f "$venv/lib/$("$venv/bin/python" -c 'import sys; print("python%d.%d" % sys.version_info[:2])')/site-packages/pfh/py.typed" ||
  fail "the venv install lacks pfh/py.typed"
loaded=$(cd "$scratch" && env -u PFH_LIBRARY -u PFH_READING_LIBRARY -u PYTHONPATH LD_LIBRARY_PATH="$libdir" "$venv/bin/python" -B -c \
         'import pfh; print(pfh.__file__.startswith(__import__("sys").prefix))')
test "$loaded" = True || fail "the venv's python did not load the venv's module"
(cd "$scratch" && env -u PFH_LIBRARY -u PFH_READING_LIBRARY -u PYTHONPATH LD_LIBRARY_PATH="$libdir" PFH_SAMPLES="$samples" \
   "$venv/bin/python" -B -m unittest discover -s "$src/python/tests" -p '*_test.py' 2>&1) \
   > "$scratch/python-venv.txt" || { cat "$scratch/python-venv.txt"; fail "the Python tests over the venv failed"; }

echo "== the Debian packages (packaging/deb.sh)"
sh "$here/deb.sh" "$scratch/deb" >"$scratch/deb.log" 2>&1 || { cat "$scratch/deb.log"; fail "deb.sh failed"; }
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
debs="libpfh1_1.0_$arch.deb libpfhreading1_1.0_$arch.deb libpfh-dev_1.0_$arch.deb"
debs="$debs pfhtools_1.0_$arch.deb python3-pfh_1.0_all.deb"
test "$(cd "$scratch/deb" && ls ./*.deb | sed 's|^\./||' | sort)" = "$(echo "$debs" | tr ' ' '\n' | sort)" ||
  fail "the packages made are not the five expected: $(ls "$scratch/deb"/*.deb)"
root=$scratch/root
for deb in $debs; do
  dpkg-deb --field "$scratch/deb/$deb" Package Version Architecture Section Depends
  dpkg-deb -x "$scratch/deb/$deb" "$root"
  dpkg-deb -c "$scratch/deb/$deb" | awk '{ print $6 }' > "$scratch/${deb%%_*}.files"
done
has() {
  grep -qx "\./$2" "$scratch/$1.files" || fail "$1 does not hold $2"
}
# Compressed bodies are read with libarchive: a dependency of the tools only.
dpkg-deb --field "$scratch/deb/pfhtools_1.0_$arch.deb" Depends | grep -q 'libarchive13' ||
  fail "pfhtools does not depend on libarchive13"
if dpkg-deb --field "$scratch/deb/libpfh1_1.0_$arch.deb" Depends | grep -q libarchive; then
  fail "libpfh1 depends on libarchive"
fi
has libpfh1 "usr/lib/$triplet/libpfh.so.1.0"
has libpfh1 "usr/lib/$triplet/libpfh.so.1"
has libpfhreading1 "usr/lib/$triplet/libpfhreading.so.1.0"
has libpfhreading1 "usr/lib/$triplet/libpfhreading.so.1"
for f in include/pfh/pfh.h include/pfh/reading.h "lib/$triplet/libpfh.a" "lib/$triplet/libpfh.so" \
         "lib/$triplet/libpfhreading.so" "lib/$triplet/pkgconfig/pfh.pc" "lib/$triplet/pkgconfig/pfh-reading.pc" \
         "lib/$triplet/cmake/pfh/pfhConfig.cmake" "lib/$triplet/cmake/pfh/pfhReadingTargets.cmake" \
         share/man/man3/pfh.3.gz share/man/man3/pfh_reading.3.gz share/doc/libpfh-dev/pfh-format.md.gz; do
  has libpfh-dev "usr/$f"
done
has pfhtools usr/share/man/man7/pfh-reading.7.gz
programs=$(sed -n 's/^set(pfh_programs \(.*\))$/\1/p' "$here/CMakeLists.txt")
test -n "$programs" || fail "no set(pfh_programs ...) line in packaging/CMakeLists.txt"
for program in $programs; do
  has pfhtools "usr/bin/$program"
  has pfhtools "usr/share/man/man1/$program.1.gz"
  if [ -f "$src/completion/$program" ]; then has pfhtools "usr/share/bash-completion/completions/$program"; fi
done
has python3-pfh usr/lib/python3/dist-packages/pfh/__init__.py
if grep -v '/$' "$scratch/libpfh1.files" | grep -qv "^\./usr/\(lib/$triplet/libpfh\.so\.1\|share/doc/libpfh1/\|share/lintian/overrides/libpfh1$\)"; then
  fail "libpfh1 holds more than the shared library: $(cat "$scratch/libpfh1.files")"
fi
if grep -v '/$' "$scratch/libpfhreading1.files" |
   grep -qv "^\./usr/\(lib/$triplet/libpfhreading\.so\.1\|share/doc/libpfhreading1/\)"; then
  fail "libpfhreading1 holds more than the shared library: $(cat "$scratch/libpfhreading1.files")"
fi
check_shared_library "$root/usr/lib/$triplet"
if readelf -S "$root/usr/lib/$triplet/libpfh.a" | grep -q '\.debug_'; then
  fail "libpfh.a in libpfh-dev keeps debug sections"
fi

echo "== lintian"
# shellcheck disable=SC2086
(cd "$scratch/deb" && sh "$here/lint.sh" $debs) || fail "lintian"

build_outside "$root/usr" "$root/usr/lib/$triplet"
echo "== the Python tests over the packaged module"
python_tests "$root/usr/lib/python3/dist-packages" "libpfh.so.1" LD_LIBRARY_PATH="$root/usr/lib/$triplet"

echo "== each packaged program runs once"
bin=$root/usr/bin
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
echo "== installation checks passed"
