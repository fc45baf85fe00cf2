#!/bin/sh
# Times pfhls --have on a downloads folder beside reading the same bytes with
# cat: a folder of COUNT single PFH files of BYTES bytes each (made on the
# fly by bench/make_downloads) and a directory listing them and as many
# again; several rounds, each command once a round, the median wall time of
# each and the ratio. The folder is read once, untimed, first, so that both
# read from the page cache.
#
# Usage: bench/have.sh [BUILD_DIR [RUNS [COUNT [BYTES]]]]
#        (default: build, 5 rounds, 10000 files of 30000 bytes)
# Needs: BUILD_DIR/pfhls/pfhls, BUILD_DIR/bench/make_downloads; date with
# %N, sort, awk, cat; about COUNT * BYTES free in the temporary folder.
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
count=${3:-10000}
bytes=${4:-30000}
for program in pfhls/pfhls bench/make_downloads; do
  if [ ! -x "$build/$program" ]; then
    echo "have.sh: missing: $build/$program" >&2
    exit 2
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/downloads"
"$build/bench/make_downloads" "$count" "$bytes" "$work/downloads" "$work/PFHDIR.PFH"
cd "$work"

# The wall time of one run of the command line "$1", in seconds.
timed() {
  start=$(date +%s%N)
  sh -c "$1" > /dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 ))" | awk '{ printf "%.4f\n", $1 / 1000000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

have="$build/pfhls/pfhls --have=downloads PFHDIR.PFH"
peer="cat downloads/* > /dev/null"
sh -c "$have" > /dev/null
sh -c "$peer"
: > have.times
: > cat.times
i=0
while [ "$i" -lt "$runs" ]; do
  timed "$have" >> have.times
  timed "$peer" >> cat.times
  i=$((i + 1))
done
t_have=$(median < have.times)
t_cat=$(median < cat.times)
echo "pfhls --have on $count files of $bytes bytes: $t_have s; cat: $t_cat s;" \
     "ratio $(echo "$t_have $t_cat" | awk '{ printf "%.2f", $1 / $2 }') (goal: 1.5 at most)"
