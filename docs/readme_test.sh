#!/bin/sh
# The README's C program, Python snippet and Python set-up, as pasted: the
# C program is compiled as C99 with warnings as errors (${CC:-cc}) against
# the source tree's header and the built shared library; both run on the
# bundled directory file in a fresh folder and must print a line per header
# (the C program the file number in hexadecimal, the Python one the offset
# and title), as the module reads them, and leave the folder as it was. The
# set-up commands make a virtual environment and install the module there.
# Usage: readme_test.sh README EXAMPLES_DIR SOURCE_DIR LIBPFH_SO PYTHON
# (PYTHONPATH and PFH_LIBRARY name the module and library)
set -u
readme=$1 examples=$2 src=$3 python=$5
library=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

awk '/^```c$/ { inside = 1; next } /^```$/ { if (inside) exit } inside' "$readme" > "$scratch/app.c"
program=$scratch/app
${CC:-cc} -std=c99 -Wall -Wextra -Wpedantic -Werror -I "$src" "$scratch/app.c" "$library" \
-Wl,-rpath,"$(dirname "$library")" -o "$program" || { echo "FAIL: the README's C program does not compile"; exit 1; }

mkdir "$scratch/c"
cp "$examples/PFHDIR.PFH" "$scratch/c/"
(cd "$scratch/c" && timeout 10 "$program" > ../c.out 2> ../c.err) || fail "C: status $?"
[ -s "$scratch/c.err" ] && fail "C: standard error: $(cat "$scratch/c.err")"
[ "$(ls -A "$scratch/c")" = PFHDIR.PFH ] || fail "C: files left: $(ls -A "$scratch/c")"

# The first ```python block of the README.
awk '/^```python$/ { inside = 1; next } /^```$/ { if (inside) exit } inside' "$readme" > "$scratch/snippet.py"
mkdir "$scratch/py"
cp "$examples/PFHDIR.PFH" "$scratch/py/"
(cd "$scratch/py" && timeout 20 "$python" -B ../snippet.py > ../py.out 2> ../py.err) || fail "Python: status $?"
[ -s "$scratch/py.err" ] && fail "Python: standard error: $(cat "$scratch/py.err")"
# The same headers, read here once more: numbers and offsets alike.
(cd "$scratch/py" && "$python" -B -c '
import pfh
for h in pfh.read_headers("PFHDIR.PFH"):
  print("%x %d %s" % (h.file_number, h.offset, h.title))' > ../want.out) || fail "Python: the reference failed"
cut -d' ' -f1 "$scratch/want.out" | cmp -s - "$scratch/c.out" || fail "C: $(head -3 "$scratch/c.out")"
cut -d' ' -f2- "$scratch/want.out" | cmp -s - "$scratch/py.out" || fail "Python: $(head -3 "$scratch/py.out")"
# The first ```sh block: the module installed into a fresh virtual
# environment, in a copy of the tree's python/ folder beside the built
# library, with nothing of this run's Python settings; it must list the
# bundled directory's 360 headers.
if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import ensurepip, setuptools, wheel' 2>/dev/null; then
  awk '/^```sh$/ { inside = 1; next } /^```$/ { if (inside) exit } inside' "$readme" > "$scratch/setup.sh"
  tree=$scratch/tree
  mkdir -p "$tree/build/pfh" "$tree/examples"
  cp -R "$src/python" "$tree/python"
  cp "$examples/PFHDIR.PFH" "$tree/examples/"
  ln -s "$library" "$tree/build/pfh/libpfh.so.1"
  (cd "$tree" && env -u PYTHONPATH -u PFH_LIBRARY timeout 170 sh -e ../setup.sh > ../setup.out 2> ../setup.err) ||
    fail "Python set-up: status $?: $(tail -5 "$scratch/setup.err")"
  [ "$(tail -n 1 "$scratch/setup.out")" = 360 ] || fail "Python set-up: printed $(tail -3 "$scratch/setup.out")"
else
  echo "README Python set-up: skipped (no /usr/bin/python3 with venv, setuptools and wheel)"
fi
[ "$failures" -eq 0 ] || exit 1
echo "README snippets: ok"
