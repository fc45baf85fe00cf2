#!/bin/sh
# Times each program beside its floor, the least any program could spend on
# the same input and output (the floor_* programs of this folder: the same
# reads in 128 KiB blocks and the same writes, with no parsing), and beside
# the standard tool a user would reach for, on the same large inputs
# generated in a scratch folder: several rounds in which every command runs
# once in turn, the median wall time of each, the ratios ours/floor and
# ours/peer, and the peak memory of each.
#
# Usage: bench/compare.sh [BUILD_DIR [RUNS [SET]]]
#   (default: build, 5 rounds, all; SET is all, classic or server)
#
# The classic set times the four original programs and pfhls on headers of
# one item. The server set times the modern tools on a directory shaped like
# a server's (1,000,000 headers of 22 items, about 184 bytes each) against
# the floor that reads it and writes as many bytes, --sort=upload and
# --sort=title against the unsorted listing, and pfhmake and pfhextract of a
# 256 MB body against cp of the same bytes, each followed by sync.
#
# Needs:
#   in BUILD_DIR: pfhsplit/pfhsplit, wzlist/wzlist, callshow/callshow,
#     upavg/upavg, bench/make_big, bench/floor_split, bench/floor_scan,
#     bench/floor_records; pfhls/pfhls when built (its rows are skipped
#     with a note otherwise); for the server set pfhls/pfhls,
#     pfhdump/pfhdump, pfhmake/pfhmake and pfhextract/pfhextract
#   on the PATH: GNU time as /usr/bin/time, bc, split, cp, hexdump, mawk,
#     stat, wc, sort, awk, date with %N (gawk is timed too when installed)
#   about 1.2 GB free in the temporary folder (1 GB more for the server set)
#
# The floors of pfhsplit write the piece sizes that a first, untimed run of
# pfhsplit left; the floors of the listers (pfhls taking the directory's
# headers as 300-byte records) write as many bytes as a first, untimed run of
# the lister wrote; the floor of upavg finds every carriage return.
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
set_=${3:-all}
case $set_ in
  all) classic=yes server=yes ;;
  classic) classic=yes server=no ;;
  server) classic=no server=yes ;;
  *) echo "compare.sh: SET is all, classic or server, not '$set_'" >&2; exit 2 ;;
esac
MB=$((1000 * 1000))

missing=
for program in pfhsplit/pfhsplit wzlist/wzlist callshow/callshow upavg/upavg bench/make_big \
               bench/floor_split bench/floor_scan bench/floor_records; do
  [ -x "$build/$program" ] || missing="$missing $build/$program"
done
if [ "$server" = yes ]; then
  for program in pfhls/pfhls pfhdump/pfhdump pfhmake/pfhmake pfhextract/pfhextract; do
    [ -x "$build/$program" ] || missing="$missing $build/$program"
  done
fi
for tool in /usr/bin/time bc split cp hexdump mawk stat wc sort awk date sync; do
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

# The folders the programs run in, each with its own PFHDIR.PFH; what a run
# leaves there is removed before every run.
clean() { (cd "$1" && rm -f KX__*.PFH x* copy aveup.res MADE.PFH out/BODY.BIN); }

# timed NAME FOLDER COMMAND: adds COMMAND, run in FOLDER with standard
# output to /dev/null, to the commands that time_all times.
names=
timed() {
  eval "folder_$1=\$2 command_$1=\$3"
  names="$names $1"
  : > "$scratch/times_$1"
  : > "$scratch/mems_$1"
}

# time_all: runs every command added with timed once in each of $runs rounds,
# so that a change of the machine's load falls on all of them alike; sets
# time_NAME (the median seconds) and mem_NAME (the peak kB, the largest of
# the runs) for each. A run that fails ends the script.
time_all() {
  round=0
  while [ "$round" -lt "$runs" ]; do
    for name in $names; do
      eval "folder=\$folder_$name cmd=\$command_$name"
      clean "$folder"
      start=$(date +%s.%N)
      if ! (cd "$folder" && /usr/bin/time -f %M -o "$scratch/mem" sh -c "$cmd" > /dev/null); then
        echo "compare.sh: $name failed: $cmd" >&2
        cat "$scratch/mem" >&2
        exit 1
      fi
      end=$(date +%s.%N)
      echo "$end - $start" | bc -l >> "$scratch/times_$name"
      cat "$scratch/mem" >> "$scratch/mems_$name"
    done
    round=$((round + 1))
  done
  for name in $names; do
    eval "time_$name=$(median < "$scratch/times_$name")"
    eval "mem_$name=$(sort -n "$scratch/mems_$name" | tail -n 1)"
  done
}

# spread: the fastest, the median and the slowest run of every command, to
# show how steady the machine was.
spread() {
  echo "Runs in seconds (fastest, median, slowest):"
  for name in $names; do
    sort -n "$scratch/times_$name" |
      awk -v name="$name" '{ v[NR] = $1 } END { printf "  %s %.3f %.3f %.3f\n", name, v[1], v[int((NR + 1) / 2)], v[NR] }'
  done
}

# output_bytes FOLDER COMMAND: the number of bytes COMMAND writes to standard
# output, in one untimed run in FOLDER.
output_bytes() {
  clean "$1"
  (cd "$1" && sh -c "$2" | wc -c | tr -d ' ')
}

# piece_sizes FOLDER FILE: runs pfhsplit once, untimed, in FOLDER and writes
# the sizes of the archive files it left to FILE, one a line, in the order of
# their names.
piece_sizes() {
  clean "$1"
  if ! (cd "$1" && printf y | "$build/pfhsplit/pfhsplit" > /dev/null && stat -c %s KX__*.PFH > "$2"); then
    echo "compare.sh: pfhsplit failed in $1" >&2
    exit 1
  fi
}

# ratio_row LABEL OURS BASE GOAL: a line of the server set's table.
ratio_row() {
  eval "t1=\$time_$2 m1=\$mem_$2 t0=\$time_$3 m0=\$mem_$3"
  printf '| %s | %.3f s | %.3f s | %.2f | %s | %s kB | %s kB |\n' \
    "$1" "$t1" "$t0" "$(echo "$t1 / $t0" | bc -l)" "$4" "$m1" "$m0"
}

# row LABEL OURS FLOOR PEER PEER_LABEL: a line of the table.
row() {
  eval "t1=\$time_$2 m1=\$mem_$2 t0=\$time_$3 m0=\$mem_$3 t2=\$time_$4 m2=\$mem_$4"
  printf '| %s | %.3f s | %.3f s | %.2f | %s %.3f s | %.2f | %s kB | %s kB | %s kB |\n' \
    "$1" "$t1" "$t0" "$(echo "$t1 / $t0" | bc -l)" "$5" "$t2" "$(echo "$t1 / $t2" | bc -l)" \
    "$m1" "$m0" "$m2"
}

w300=$scratch/split300
w30000=$scratch/split30000
work=$scratch/work
srv=$scratch/server
mk=$scratch/make
mkdir "$w300" "$w30000" "$work" "$srv" "$mk" "$mk/out"
echo "Generating inputs in $scratch ..." >&2
if [ "$classic" = yes ]; then
  "$big" pfhdir $((200 * MB)) 300 "$w300/PFHDIR.PFH"
  "$big" pfhdir $((200 * MB)) 30000 "$w30000/PFHDIR.PFH"
  "$big" dir 1000000 "$work/FILES.DIR"
  "$big" calls 1000000 "$work/CALLS.CL"
  "$big" log $((200 * MB)) "$work/WZ.LOG"
fi
if [ "$server" = yes ]; then
  "$big" server 1000000 "$srv/SERVER.PFH"
  "$big" body $((256 * 1024 * 1024)) "$mk/BODY.BIN"
  (cd "$mk" && "$build/pfhmake/pfhmake" BODY.BIN FILE.PFH)
fi

echo "Measuring the floors' output ..." >&2
if [ "$classic" = yes ]; then
  piece_sizes "$w300" "$scratch/sizes300"
  piece_sizes "$w30000" "$scratch/sizes30000"
  timed split300 "$w300" "printf y | $build/pfhsplit/pfhsplit"
  timed floor_split300 "$w300" "$floor/floor_split $scratch/sizes300 PFHDIR.PFH"
  timed gnusplit "$w300" "split -b 25000 PFHDIR.PFH"
  timed cp "$w300" "cp PFHDIR.PFH copy"
  timed split30000 "$w30000" "printf y | $build/pfhsplit/pfhsplit"
  timed floor_split30000 "$w30000" "$floor/floor_split $scratch/sizes30000 PFHDIR.PFH"
  if [ "$have_pfhls" = yes ]; then
    bytes=$(output_bytes "$w300" "$build/pfhls/pfhls PFHDIR.PFH")
    timed pfhls "$w300" "$build/pfhls/pfhls PFHDIR.PFH"
    timed floor_pfhls "$w300" "$floor/floor_records 300 $bytes PFHDIR.PFH"
    bytes=$(output_bytes "$w300" "$build/pfhls/pfhls --sort=upload PFHDIR.PFH")
    timed pfhls_upload "$w300" "$build/pfhls/pfhls --sort=upload PFHDIR.PFH"
    timed floor_pfhls_upload "$w300" "$floor/floor_records 300 $bytes PFHDIR.PFH"
  fi

  bytes=$(output_bytes "$work" "$build/wzlist/wzlist FILES.DIR")
  timed wzlist "$work" "$build/wzlist/wzlist FILES.DIR"
  timed floor_wzlist "$work" "$floor/floor_records 114 $bytes FILES.DIR"
  timed hexdir "$work" "hexdump -v -e '1/4 \"%8x \" 1/4 \"%6d \" 20/1 \"%_p\" 20/1 \"\" 8/1 \"%_p\" 12/1 \"\" 8/1 \"%_p\" 32/1 \"\" 1/4 \" %u\" 2/1 \"\" \"\\n\"' FILES.DIR"
  bytes=$(output_bytes "$work" "$build/callshow/callshow CALLS.CL")
  timed callshow "$work" "$build/callshow/callshow CALLS.CL"
  timed floor_callshow "$work" "$floor/floor_records 7 $bytes CALLS.CL"
  timed hexcalls "$work" "hexdump -v -e '7/1 \"%_p\" \"\\n\"' CALLS.CL"

  awk_program='BEGIN { RS = "\r\n" } /Throug/ { c = index($0, " :"); b = index($0, "bytes"); n++; s += substr($0, c + 2, b - c - 3) + 0 } END { printf "Average of %d uploads is %dbits/sec\r\n", n, (n ? int(s / n) : 0) }'
  timed upavg "$work" "$build/upavg/upavg"
  timed floor_upavg "$work" "$floor/floor_scan WZ.LOG"
  timed mawk "$work" "mawk '$awk_program' WZ.LOG"
  if [ "$have_gawk" = yes ]; then timed gawk "$work" "gawk '$awk_program' WZ.LOG"; fi
fi
if [ "$server" = yes ]; then
  for view in table:"" csv:--csv json:--json; do
    name=${view%%:*} option=${view#*:}
    bytes=$(output_bytes "$srv" "$build/pfhls/pfhls $option SERVER.PFH")
    timed "srv_$name" "$srv" "$build/pfhls/pfhls $option SERVER.PFH"
    timed "srv_floor_$name" "$srv" "$floor/floor_records 184 $bytes SERVER.PFH"
  done
  bytes=$(output_bytes "$srv" "$build/pfhdump/pfhdump SERVER.PFH")
  timed srv_dump "$srv" "$build/pfhdump/pfhdump SERVER.PFH"
  timed srv_floor_dump "$srv" "$floor/floor_records 184 $bytes SERVER.PFH"
  timed srv_upload "$srv" "$build/pfhls/pfhls --sort=upload SERVER.PFH"
  timed srv_title "$srv" "$build/pfhls/pfhls --sort=title SERVER.PFH"
  timed srv_make "$mk" "$build/pfhmake/pfhmake BODY.BIN MADE.PFH && sync MADE.PFH"
  timed srv_extract "$mk" "$build/pfhextract/pfhextract -q -C out FILE.PFH && sync out/BODY.BIN"
  timed srv_cp "$mk" "cp BODY.BIN copy && sync copy"
fi

echo "Timing, $runs rounds of every command ..." >&2
time_all

if [ "$classic" = yes ]; then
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
fi
if [ "$server" = yes ]; then
  echo "| server directory, 1,000,000 headers of 22 items | ours | base | ratio | goal | peak memory: ours | base |"
  echo "|---|---|---|---|---|---|---|"
  ratio_row "pfhls (table) over its floor" srv_table srv_floor_table "8"
  ratio_row "pfhls --csv over its floor" srv_csv srv_floor_csv "12"
  ratio_row "pfhls --json over its floor" srv_json srv_floor_json "30"
  ratio_row "pfhdump (full view) over its floor" srv_dump srv_floor_dump "30"
  ratio_row "pfhls --sort=upload over pfhls" srv_upload srv_table "1.6, 64 MB"
  ratio_row "pfhls --sort=title over pfhls" srv_title srv_table "as before the compact rows"
  ratio_row "pfhmake of 256 MiB + sync over cp + sync" srv_make srv_cp "1.5"
  ratio_row "pfhextract of that file + sync over cp + sync" srv_extract srv_cp "1.5"
  echo
fi
echo "Median wall time of $runs runs each, taken in turns; peak memory is the largest of the runs (maximum resident set)."
if [ "$have_pfhls" = no ]; then echo "pfhls is not built in $build: its rows are skipped."; fi
spread
