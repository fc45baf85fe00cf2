#!/bin/sh
# Runs the example programs of pfh-format.md, each in a fresh folder, and
# checks their exact output, exit status and the files they leave.
# Usage: examples_test.sh EXAMPLES_DIR PFHDUMP WALKER MAKER   (in the page's order)
#   WALKER  the directory walk: reads PFHDIR.PFH, prints a line per header
#   MAKER   the making of a file: writes REPORT.PFH
# A program that hangs is killed after 10 s and fails the test.
set -u
examples=$1 pfhdump=$2 walker=$3 maker=$4
emulator=${PFH_TEST_EMULATOR:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run CASE PROGRAM: runs PROGRAM in the folder $scratch/CASE; its standard
# output and error go to $scratch/CASE.out and .err, its status to $status.
run() {
  # shellcheck disable=SC2086
  (cd "$scratch/$1" && exec timeout 10 $emulator "$2" > "$scratch/$1.out" 2> "$scratch/$1.err")
  status=$?
}

# expect CASE STATUS STDOUT STDERR: the run of CASE gave exactly these.
expect() {
  [ "$status" -eq "$2" ] || fail "$1: status $status, expected $2"
  printf '%s' "$3" > "$scratch/$1.want-out"
  printf '%s' "$4" > "$scratch/$1.want-err"
  cmp -s "$scratch/$1.out" "$scratch/$1.want-out" || fail "$1: standard output: $(cat "$scratch/$1.out")"
  cmp -s "$scratch/$1.err" "$scratch/$1.want-err" || fail "$1: standard error: $(cat "$scratch/$1.err")"
}

# only CASE FILE: FILE is the one file left in the folder of CASE.
only() {
  left=$(ls -A "$scratch/$1")
  [ "$left" = "$2" ] || fail "$1: files left: $left"
}

# walk CASE: runs the walker on $scratch/CASE.in as PFHDIR.PFH, which it
# must leave unchanged.
walk() {
  mkdir "$scratch/$1"
  cp "$scratch/$1.in" "$scratch/$1/PFHDIR.PFH"
  run "$1" "$walker"
  cmp -s "$scratch/$1.in" "$scratch/$1/PFHDIR.PFH" || fail "$1: PFHDIR.PFH changed"
  only "$1" PFHDIR.PFH
}

dir=$examples/PFHDIR.PFH
first='0 201 0x1a00 Orbital elements no. 100'
nl='
'

# The bundled directory file: a line per header, each header starting where
# the one before it ends, the last one ending at the end of the file.
cp "$dir" "$scratch/whole.in"
walk whole
[ "$status" -eq 0 ] || fail "whole: status $status"
[ -s "$scratch/whole.err" ] && fail "whole: standard error: $(cat "$scratch/whole.err")"
[ "$(head -n 1 "$scratch/whole.out")" = "$first" ] || fail "whole: first line $(head -n 1 "$scratch/whole.out")"
[ "$(wc -l < "$scratch/whole.out")" -eq 360 ] || fail "whole: $(wc -l < "$scratch/whole.out") lines"
size=$(wc -c < "$dir")
awk -v size="$size" '$1 != next_offset { bad = 1 } { next_offset = $1 + $2 }
                     END { exit bad || next_offset != size }' "$scratch/whole.out" ||
  fail "whole: the offsets and lengths do not chain up to $size"

# A header cut off by the end of the file ends the walk (it must not loop).
head -c 300 "$dir" > "$scratch/cut.in"
walk cut
expect cut 1 "$first$nl" "cannot read the header at 201$nl"

# Bytes that are not a header are stepped over, 256 at a time.
{ printf '%256s' '' | tr ' ' x; head -c 201 "$dir"; } > "$scratch/garbage.in"
walk garbage
expect garbage 1 "256 201 0x1a00 Orbital elements no. 100$nl" "skipped 256 bytes at 0$nl"

# Too few bytes for a header at the end.
{ head -c 201 "$dir"; printf xyz; } > "$scratch/tail.in"
walk tail
expect tail 1 "$first$nl" "skipped 3 bytes at 201$nl"

: > "$scratch/empty.in"
walk empty
expect empty 0 "" ""

# The maker writes REPORT.PFH and nothing else; its bytes are the page's,
# but for the last-modified time and the header checksum, which depend on
# the clock; pfhdump finds the file intact.
mkdir "$scratch/make"
run make "$maker"
expect make 0 "" ""
only make REPORT.PFH
got=$(od -An -v -tx1 "$scratch/make/REPORT.PFH" |
      awk '{ for (i = 1; i <= NF; i++) { n++; printf "%s ", (n >= 44 && n <= 47) || n == 71 || n == 72 ? ".." : $i } }')
want='aa 55 01 00 04 34 12 00 00 02 00 08 52 45 50 4f 52 54 20 20 03 00 03 54 58 54 04 00 04 9a 00 00 '\
'00 05 00 04 80 ec 36 6b 06 00 04 .. .. .. .. 12 00 04 00 00 00 00 07 00 01 00 08 00 01 00 09 00 '\
'02 32 03 0a 00 02 .. .. 0b 00 02 8f 00 10 00 00 11 00 06 20 20 20 20 20 20 13 00 01 00 14 00 00 '\
'15 00 06 20 20 20 20 20 20 16 00 04 00 00 00 00 17 00 04 00 00 00 00 18 00 01 00 22 00 0e 53 74 '\
'61 74 69 6f 6e 20 72 65 70 6f 72 74 00 00 00 41 6c 6c 20 77 65 6c 6c 2e 0d 0a '
[ "$got" = "$want" ] || fail "make: REPORT.PFH is $got"
# shellcheck disable=SC2086
(cd "$scratch/make" && timeout 10 $emulator "$pfhdump" REPORT.PFH > /dev/null 2>&1) ||
  fail "make: pfhdump does not find REPORT.PFH intact"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "the examples of pfh-format.md build, run and print what the page says"
