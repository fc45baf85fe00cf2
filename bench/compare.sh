#!/bin/sh
# Times each program beside the standard tool a user would reach for, on the
# same large input generated in a scratch folder: several runs each, the
# median wall time, the ratio ours/peer and the peak memory of each.
#
# Usage: bench/compare.sh [BUILD_DIR [RUNS]]   (default: build, 5 runs)
# Needs the built programs and bench/make_big, /usr/bin/time, split, cp,
# hexdump and mawk (gawk is timed too when installed).
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
big=$build/bench/make_big
MB=$((1000 * 1000))

# median of the numbers on standard input
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# run NAME COMMAND...: times COMMAND (run in $scratch/work) $runs times; sets
# the variables time_NAME (median seconds) and mem_NAME (peak kB, the largest).
run() {
  name=$1
  shift
  : > "$scratch/times"
  : > "$scratch/mems"
  i=0
  while [ "$i" -lt "$runs" ]; do
    (cd "$scratch/work" && eval "$PREPARE")
    start=$(date +%s.%N)
    (cd "$scratch/work" && /usr/bin/time -f %M -o "$scratch/mem" sh -c "$*" > /dev/null)
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l >> "$scratch/times"
    cat "$scratch/mem" >> "$scratch/mems"
    i=$((i + 1))
  done
  eval "time_$name=$(median < "$scratch/times")"
  eval "mem_$name=$(sort -n "$scratch/mems" | tail -n 1)"
}

row() {  # row INPUT OURS PEER PEER_LABEL
  eval "t1=\$time_$2 m1=\$mem_$2 t2=\$time_$3 m2=\$mem_$3"
  printf '| %s | %.3f s | %s %.3f s | %.2f | %s kB | %s kB |\n' "$1" "$t1" "$4" "$t2" \
    "$(echo "$t1 / $t2" | bc -l)" "$m1" "$m2"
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
ln -sf "$scratch/dir300.pfh" "$scratch/work/PFHDIR.PFH"
PREPARE='rm -f KX__*.PFH x?? copy'
run split300 "printf y | $build/pfhsplit/pfhsplit"
run gnusplit "split -b 25000 PFHDIR.PFH"
run cp "cp PFHDIR.PFH copy"
ln -sf "$scratch/dir30000.pfh" "$scratch/work/PFHDIR.PFH"
run split30000 "printf y | $build/pfhsplit/pfhsplit"
PREPARE='rm -f KX__*.PFH x?? copy aveup.res'

run wzlist "$build/wzlist/wzlist FILES.DIR"
run hexdir "hexdump -v -e '1/4 \"%8x \" 1/4 \"%6d \" 20/1 \"%_p\" 20/1 \"\" 8/1 \"%_p\" 12/1 \"\" 8/1 \"%_p\" 32/1 \"\" 1/4 \" %u\" 2/1 \"\" \"\\n\"' FILES.DIR"
run callshow "$build/callshow/callshow CALLS.CL"
run hexcalls "hexdump -v -e '7/1 \"%_p\" \"\\n\"' CALLS.CL"

awk_program='BEGIN { RS = "\r\n" } /Throug/ { c = index($0, " :"); b = index($0, "bytes"); n++; s += substr($0, c + 2, b - c - 3) + 0 } END { printf "Average of %d uploads is %dbits/sec\r\n", n, (n ? int(s / n) : 0) }'
run upavg "$build/upavg/upavg"
run mawk "mawk '$awk_program' WZ.LOG"
have_gawk=no
if command -v gawk > /dev/null 2>&1; then
  have_gawk=yes
  run gawk "gawk '$awk_program' WZ.LOG"
fi

echo "| input | ours | peer | ratio | ours: peak memory | peer: peak memory |"
echo "|---|---|---|---|---|---|"
row "pfhsplit, 200 MB of 300-byte headers" split300 gnusplit "split -b 25000"
row "pfhsplit, 200 MB of 300-byte headers" split300 cp "cp"
row "pfhsplit, 200 MB of 30000-byte headers" split30000 split300 "pfhsplit on 300-byte headers"
row "wzlist, 1,000,000 records" wzlist hexdir "hexdump -v -e"
row "callshow, 1,000,000 records" callshow hexcalls "hexdump -v -e"
row "upavg, 200 MB WZ.LOG" upavg mawk "mawk"
if [ "$have_gawk" = yes ]; then row "upavg, 200 MB WZ.LOG" upavg gawk "gawk"; fi
