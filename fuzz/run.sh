#!/bin/sh
# Runs every fuzz target for SECONDS each on a corpus seeded from the bundled
# samples, as many at once as the machine has cores (at most 8), and prints
# how many inputs each ran. A crash, leak, hang or broken property fails the
# run with the target's report and a non-zero status.
# Usage: fuzz/run.sh [SECONDS [BUILD_DIR]]    (default: 60, build-fuzz)
set -eu

# One target: fuzz/run.sh --target NAME SECONDS BUILD_DIR (run by xargs below).
if [ "${1:-}" = --target ]; then
  target=$2 seconds=$3 build=$4
  log=$build/$target.log
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=40000 \
       -print_final_stats=1 "$build/corpus/$target" > "$log" 2>&1; then
    tail -n 40 "$log"
    echo "$target: FAILED (report above, full log in $log)"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$target: $runs inputs in ${seconds} s, no failure"
  exit 0
fi

seconds=${1:-60}
build=$(cd "${2:-build-fuzz}" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
corpus=$build/corpus

seed() {  # seed TARGET FILE...
  mkdir -p "$corpus/$1"
  target=$1
  shift
  for f in "$@"; do cp "$f" "$corpus/$target/"; done
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ex=$source/examples
head -c 2000 "$ex/PFHDIR.PFH" > "$scratch/dir-head"
"$build/pfhmake/pfhmake" --title=seed --source=N0CALL --priority=1 "$ex/WZ.LOG" "$scratch/log.pfh"
head -c 600 "$scratch/log.pfh" > "$scratch/log-head.pfh"
printf '\001\000\004\001\002\003\004' > "$scratch/text-hex32"
printf '\005\000\004\000\246\316\022' > "$scratch/text-time"
printf '\060\000\003\001\253\377' > "$scratch/text-dump"
printf -- '--title=seed\n-n2b00\n--create=2027-01-02T03:04:05\n-p1\n--expiry=1798761600\n-mB\n\nbody\r\n' \
  > "$scratch/make-args"

# Magics 3 bytes apart, each beginning a walk to the longest header's end:
# the search for the next header must stay linear on it.
printf '\252\125\000%.0s' $(seq 13000) > "$scratch/magics"
head -c 39000 /dev/urandom > "$scratch/random"

# Archive bodies, their kind in a byte of their own (even: PKZIP, odd: LHA).
archive() {  # archive FORMAT KIND-BYTE OUT: two members, one in a folder
  printf '{"format": "%s", "members": [{"name": "A.TXT", "data": "73 de N0CALL\\r\\n", "repeat": 50},
           {"name": "docs/B.TXT", "data": "b"}]}' "$1" | python3 "$source/tests/make_archive.py" > "$scratch/body"
  { printf "$2"; cat "$scratch/body"; } > "$3"
}
archive zip '\000' "$scratch/zip"
archive lha '\001' "$scratch/lha"
tail -c +2 "$scratch/zip" > "$scratch/body.zip"
"$build/pfhmake/pfhmake" --compression=2 --user-filename=BUL01204.ZIP "$scratch/body.zip" "$scratch/zip.pfh"

seed walk_fuzz "$scratch/dir-head" "$scratch/magics" "$scratch/random"
seed next_header_fuzz "$scratch/dir-head" "$scratch/magics"
seed pfhsplit_fuzz "$scratch/dir-head"
seed read_header_fuzz "$scratch/log-head.pfh" "$scratch/dir-head"
seed finish_fuzz "$scratch/log-head.pfh"
seed header_length_fuzz "$scratch/log-head.pfh" "$scratch/dir-head" "$scratch/magics"
seed item_text_fuzz "$scratch/text-hex32" "$scratch/text-time" "$scratch/text-dump"
seed wzlist_fuzz "$ex/FILES.DIR"
seed callshow_fuzz "$ex/CALLS.CL"
seed upavg_fuzz "$ex/WZ.LOG"
seed pfhmake_fuzz "$scratch/make-args"
seed pfhdump_fuzz "$scratch/zip.pfh" "$scratch/dir-head" "$scratch/log-head.pfh" "$scratch/log.pfh" "$scratch/magics"
seed pfhls_fuzz "$scratch/dir-head" "$scratch/log.pfh" "$scratch/magics"
seed archive_fuzz "$scratch/zip" "$scratch/lha"
seed pfhextract_fuzz "$scratch/zip.pfh" "$scratch/log.pfh" "$scratch/log-head.pfh" "$scratch/dir-head" "$scratch/magics"

targets="next_header_fuzz read_header_fuzz item_text_fuzz finish_fuzz header_length_fuzz pfhsplit_fuzz wzlist_fuzz callshow_fuzz upavg_fuzz pfhmake_fuzz pfhdump_fuzz pfhls_fuzz pfhextract_fuzz walk_fuzz archive_fuzz"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
# xargs ends with status 123 when any target failed; every report is printed.
printf '%s\n' $targets | xargs -P "$jobs" -I '{}' sh "$0" --target '{}' "$seconds" "$build"
