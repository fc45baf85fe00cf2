#!/bin/sh
# Runs each tool on the bundled samples in a fresh scratch folder.
# Usage: demo.sh EXAMPLES_DIR SCRATCH_DIR PFHSPLIT WZLIST CALLSHOW UPAVG PFHMAKE PFHDUMP PFHLS PFHEXTRACT
set -eu
examples=$1 scratch=$2 pfhsplit=$3 wzlist=$4 callshow=$5 upavg=$6 pfhmake=$7 pfhdump=$8 pfhls=$9 pfhextract=${10}

rm -rf "$scratch"
mkdir -p "$scratch"
cp "$examples/PFHDIR.PFH" "$examples/FILES.DIR" "$examples/CALLS.CL" "$examples/WZ.LOG" "$scratch"
cd "$scratch"

echo "== pfhsplit (answering y) in $scratch"
printf y | "$pfhsplit"
echo "== the archive files it made"
ls -l KX__*.PFH
echo
echo "== wzlist FILES.DIR"
"$wzlist" FILES.DIR
echo
echo "== callshow CALLS.CL"
"$callshow" CALLS.CL
echo
echo "== upavg (reads WZ.LOG, writes aveup.res)"
"$upavg"
echo "== aveup.res"
cat aveup.res
echo
echo "== pfhls PFHDIR.PFH (the first ten lines), and sorted by upload time, newest first"
"$pfhls" PFHDIR.PFH | head -n 11
"$pfhls" --sort=upload -r PFHDIR.PFH | head -n 4
echo
echo "== pfhmake: WZ.LOG as the body of a new PFH file, LOG.PFH"
"$pfhmake" --number=0x2c00 --title="Upload log" --source=N0CALL --destination=ALL WZ.LOG LOG.PFH
echo "== pfhdump LOG.PFH"
"$pfhdump" LOG.PFH
echo
echo "== pfhdump KX__0002.PFH (its last header)"
"$pfhdump" KX__0002.PFH | tail -n 21
echo
echo "== pfhdump --check on the new file and the archive files"
"$pfhdump" --check LOG.PFH KX__*.PFH
echo
echo "== pfhextract LOG.PFH into the folder out"
mkdir out
"$pfhextract" -C out LOG.PFH
cmp WZ.LOG out/* && echo "the body in out/ is WZ.LOG byte for byte"
