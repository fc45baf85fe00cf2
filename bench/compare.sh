#!/bin/sh
# Times each program beside its floor, the least any program could spend on
# the same input and output (the floor_* programs of this folder: the same
# reads in 128 KiB blocks and the same writes, with no parsing), and beside
# the standard tool a user would reach for, on the same large inputs
# generated in a scratch folder: several runs each, the median wall time, the
# ratios ours/floor and ours/peer, and the peak memory of each.
#
# Usage: bench/compare.sh [BUILD_DIR [RUNS]]   (default: build, 5 runs)
#
# Needs:
#   in BUILD_DIR: pfhsplit/pfhsplit, wzlist/wzlist, callshow/callshow,
#     upavg/upavg, bench/make_big, bench/floor_split, bench/floor_scan,
#     bench/floor_records; pfhls/pfhls when built (its rows are skipped
#     with a note otherwise)
#   on the PATH: GNU time as /usr/bin/time, bc, split, cp, hexdump, mawk,
#     stat, wc, sort, awk, date with %N (gawk is timed too when installed)
#   about 1.2 GB free in the temporary folder
#
# The floors of pfhsplit write the piece sizes that a first, untimed run of
# pfhsplit left; the floors of the listers write as many bytes as a first,
# untimed run of the lister wrote.
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
MB=$((1000 * 1000))

missing=
for program in pfhsplit/pfhsplit wzlist/wzlist callshow/callshow upavg/upavg bench/make_big \
               bench/floor_split bench/floor_scan bench/floor_records; do
  [ -x "$build/$program" ] || missing="$missing $build/$program"
done
for tool in /usr/bin/time bc split cp hexdump mawk stat wc sort awk date; do
  command -v "$tool" > /dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "compare.sh: missing:$missing" >&2
  exit 2
fi
have_pfhls=no
if [ -x "$build/pfhls/pfhls" ]; then have_pfhls=yes; fi
have_gawk=no
if command -v gawk > /dev/null 2>&1; then have_gawk=yes; fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
big=$build/bench/make_big
floor=$build/bench

# median of the numbers on standard input
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# run NAME COMMAND...: times COMMAND (run in $scratch/work, standard output
# to /dev/null) $runs times, each after $PREPARE; sets the variables
# time_NAME (median seconds) and mem_NAME (peak kB, the largest). A run that
# fails ends the script.
run() {
  name=$1
  shift
  : > "$scratch/times"
  : > "$scratch/mems"
  i=0
  while [ "$i" -lt "$runs" ]; do
    (cd "$scratch/work" && eval "$PREPARE")
    start=$(date +%s.%N)
    if ! (cd "$scratch/work" && /usr/bin/time -f %M -o "$scratch/mem" sh -c "$*" > /dev/null); then
      echo "compare.sh: $name failed: $*" >&2
      cat "$scratch/mem" >&2
      exit 1
    fi
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l >> "$scratch/times"
    cat "$scratch/mem" >> "$scratch/mems"
    i=$((i + 1))
  done
  eval "time_$name=$(median < "$scratch/times")"
  eval "mem_$name=$(sort -n "$scratch/mems" | tail -n 1)"
}

# output_bytes COMMAND...: the number of bytes COMMAND writes to standard
# output, in one untimed run in $scratch/work after $PREPARE.
output_bytes() {
  (cd "$scratch/work" && eval "$PREPARE" && sh -c "$*" | wc -c | tr -d ' ')
}

# piece_sizes FILE: runs pfhsplit once, untimed, and writes the sizes of the
# archive files it left to FILE, one a line, in the order of their names.
piece_sizes() {
  if ! (cd "$scratch/work" && eval "$PREPARE" && printf y | "$build/pfhsplit/pfhsplit" > /dev/null &&
        stat -c %s KX__*.PFH > "$1"); then
    echo "compare.sh: pfhsplit failed on $(readlink "$scratch/work/PFHDIR.PFH")" >&2
    exit 1
  fi
}

# row LABEL OURS FLOOR PEER PEER_LABEL: a line of the table.
row() {
  eval "t1=\$time_$2 m1=\$mem_$2 t0=\$time_$3 m0=\$mem_$3 t2=\$time_$4 m2=\$mem_$4"
  printf '| %s | %.3f s | %.3f s | %.2f | %s %.3f s | %.2f | %s kB | %s kB | %s kB |\n' \
    "$1" "$t1" "$t0" "$(echo "$t1 / $t0" | bc -l)" "$5" "$t2" "$(echo "$t1 / $t2" | bc -l)" \
    "$m1" "$m0" "$m2"
}

mkdir "$scratch/work"
PREPARE=':'
echo "Generating inputs in $scratch ..." >&2
"$big" pfhdir $((200 * MB)) 300 "$scratch/dir300.pfh"
"$big" pfhdir $((200 * MB)) 30000 "$scratch/dir30000.pfh"
"$big" dir 1000000 "$scratch/work/FILES.DIR"
"$big" calls 1000000 "$scratch/work/CALLS.CL"
"$big" log $((200 * MB)) "$scratch/work/WZ.LOG"

echo "Timing, $runs runs each ..." >&2
PREPARE='rm -f KX__*.PFH x?? copy aveup.res'
ln -sf "$scratch/dir300.pfh" "$scratch/work/PFHDIR.PFH"
piece_sizes "$scratch/sizes300"
run split300 "printf y | $build/pfhsplit/pfhsplit"
run floor_split300 "$floor/floor_split $scratch/sizes300 PFHDIR.PFH"
run gnusplit "split -b 25000 PFHDIR.PFH"
run cp "cp PFHDIR.PFH copy"
if [ "$have_pfhls" = yes ]; then
  bytes=$(output_bytes "$build/pfhls/pfhls PFHDIR.PFH")
  run pfhls "$build/pfhls/pfhls PFHDIR.PFH"
  run floor_pfhls "$floor/floor_records 300 $bytes PFHDIR.PFH"
  bytes=$(output_bytes "$build/pfhls/pfhls --sort=upload PFHDIR.PFH")
  run pfhls_upload "$build/pfhls/pfhls --sort=upload PFHDIR.PFH"
  run floor_pfhls_upload "$floor/floor_records 300 $bytes PFHDIR.PFH"
fi
ln -sf "$scratch/dir30000.pfh" "$scratch/work/PFHDIR.PFH"
piece_sizes "$scratch/sizes30000"
run split30000 "printf y | $build/pfhsplit/pfhsplit"
run floor_split30000 "$floor/floor_split $scratch/sizes30000 PFHDIR.PFH"

bytes=$(output_bytes "$build/wzlist/wzlist FILES.DIR")
run wzlist "$build/wzlist/wzlist FILES.DIR"
run floor_wzlist "$floor/floor_records 114 $bytes FILES.DIR"
run hexdir "hexdump -v -e '1/4 \"%8x \" 1/4 \"%6d \" 20/1 \"%_p\" 20/1 \"\" 8/1 \"%_p\" 12/1 \"\" 8/1 \"%_p\" 32/1 \"\" 1/4 \" %u\" 2/1 \"\" \"\\n\"' FILES.DIR"
bytes=$(output_bytes "$build/callshow/callshow CALLS.CL")
run callshow "$build/callshow/callshow CALLS.CL"
run floor_callshow "$floor/floor_records 7 $bytes CALLS.CL"
run hexcalls "hexdump -v -e '7/1 \"%_p\" \"\\n\"' CALLS.CL"

awk_program='BEGIN { RS = "\r\n" } /Throug/ { c = index($0, " :"); b = index($0, "bytes"); n++; s += substr($0, c + 2, b - c - 3) + 0 } END { printf "Average of %d uploads is %dbits/sec\r\n", n, (n ? int(s / n) : 0) }'
run upavg "$build/upavg/upavg"
run floor_upavg "$floor/floor_scan WZ.LOG"
run mawk "mawk '$awk_program' WZ.LOG"
if [ "$have_gawk" = yes ]; then run gawk "gawk '$awk_program' WZ.LOG"; fi

echo "| input | ours | floor | ours/floor | peer | ours/peer | peak memory: ours | floor | peer |"
echo "|---|---|---|---|---|---|---|---|---|"
row "pfhsplit, 200 MB of 300-byte headers" split300 floor_split300 gnusplit "split -b 25000"
row "pfhsplit, 200 MB of 300-byte headers" split300 floor_split300 cp "cp"
row "pfhsplit, 200 MB of 30000-byte headers" split30000 floor_split30000 split300 "pfhsplit on 300-byte headers"
if [ "$have_pfhls" = yes ]; then
  row "pfhls, 200 MB of 300-byte headers, unsorted" pfhls floor_pfhls split300 "pfhsplit"
  row "pfhls, 200 MB of 300-byte headers, --sort=upload" pfhls_upload floor_pfhls_upload split300 "pfhsplit"
fi
row "wzlist, 1,000,000 records" wzlist floor_wzlist hexdir "hexdump -v -e"
row "callshow, 1,000,000 records" callshow floor_callshow hexcalls "hexdump -v -e"
row "upavg, 200 MB WZ.LOG" upavg floor_upavg mawk "mawk"
if [ "$have_gawk" = yes ]; then row "upavg, 200 MB WZ.LOG" upavg floor_upavg gawk "gawk"; fi
echo
echo "Median wall time of $runs runs each; peak memory is the largest of the runs (maximum resident set)."
if [ "$have_pfhls" = no ]; then echo "pfhls is not built in $build: its rows are skipped."; fi
