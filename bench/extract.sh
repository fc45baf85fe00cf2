#!/bin/sh
# Times pfhextract of one single PFH file with a 256 MB body beside cp of
# that file, each followed by sync of what it wrote (so both have put every
# byte on the disk), and prints the ratio. The file is made on the fly by
# the built pfhmake, its body random bytes (shaped like the compressed
# archives a server mostly holds), in a scratch folder removed afterwards.
# Every command runs once in each round, in turn, so that a change of the
# machine's load falls on all alike; the figures are the medians.
#
# Usage: bench/extract.sh [BUILD_DIR [ROUNDS [OTHER_PFHEXTRACT]]]
#   (default: build, 5 rounds). OTHER_PFHEXTRACT, another pfhextract (one
#   built from an older commit, say), is timed beside the built one.
#
# Needs: BUILD_DIR/pfhmake/pfhmake and BUILD_DIR/pfhextract/pfhextract; on
# the PATH: cp, sync (one taking file names), head, bc, sort, awk, date with
# %N; /dev/urandom; about 800 MB free in the temporary folder.
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
other=${3:-}
size=$((256 * 1000 * 1000))
pfhmake=$build/pfhmake/pfhmake
pfhextract=$build/pfhextract/pfhextract

missing=
for program in "$pfhmake" "$pfhextract" ${other:+"$other"}; do
  [ -x "$program" ] || missing="$missing $program"
done
for tool in cp sync head bc sort awk date; do
  command -v "$tool" > /dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "extract.sh: missing:$missing" >&2
  exit 2
fi
case $other in /*) ;; ?*) other=$(pwd)/$other ;; esac

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
echo "Making a PFH file with a $size-byte body in $scratch ..." >&2
head -c "$size" /dev/urandom > body.bin
"$pfhmake" --user-filename=body.bin body.bin IN.PFH
rm body.bin
sync IN.PFH
mkdir out

# median of the numbers on standard input
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

names="cp extract stdout"
command_cp='cp IN.PFH copy && sync copy'
command_extract="\"$pfhextract\" -q -C out IN.PFH && sync out/body.bin"
command_stdout="\"$pfhextract\" -O IN.PFH > copy 2> /dev/null && sync copy"
if [ -n "$other" ]; then
  names="$names other other_stdout"
  command_other="\"$other\" -q -C out IN.PFH && sync out/body.bin"
  command_other_stdout="\"$other\" -O IN.PFH > copy 2> /dev/null && sync copy"
fi
for name in $names; do : > "times_$name"; done

echo "Timing, $runs rounds of every command ..." >&2
round=0
while [ "$round" -lt "$runs" ]; do
  for name in $names; do
    eval "cmd=\$command_$name"
    rm -f copy out/body.bin
    sync
    start=$(date +%s.%N)
    if ! sh -c "$cmd"; then
      echo "extract.sh: $name failed: $cmd" >&2
      exit 1
    fi
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l >> "times_$name"
  done
  round=$((round + 1))
done
for name in $names; do eval "time_$name=$(median < "times_$name")"; done

# row LABEL NAME: a line of the table, NAME's time over cp's.
row() {
  eval "t=\$time_$2"
  printf '| %s | %.3f s | %.3f s | %.2f |\n' "$1" "$t" "$time_cp" "$(echo "$t / $time_cp" | bc -l)"
}
echo "| command, each followed by sync of its output | time | cp + sync | ratio |"
echo "|---|---|---|---|"
row "pfhextract -C out, 256 MB body" extract
row "pfhextract -O > file, 256 MB body" stdout
if [ -n "$other" ]; then
  row "$other -C out" other
  row "$other -O > file" other_stdout
fi
echo
echo "Median wall time of $runs rounds; runs in seconds (fastest, median, slowest):"
for name in $names; do
  sort -n "times_$name" |
    awk -v name="$name" '{ v[NR] = $1 } END { printf "  %s %.3f %.3f %.3f\n", name, v[1], v[int((NR + 1) / 2)], v[NR] }'
done
