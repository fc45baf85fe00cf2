#!/bin/sh
# Runs each tool on the bundled samples in a fresh scratch folder.
# Usage: demo.sh EXAMPLES_DIR SCRATCH_DIR PFHSPLIT WZLIST CALLSHOW UPAVG PFHMAKE PFHDUMP
set -eu
examples=$1 scratch=$2 pfhsplit=$3 wzlist=$4 callshow=$5 upavg=$6 pfhmake=$7 pfhdump=$8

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
echo "== pfhmake: WZ.LOG as the body of a new PFH file, LOG.PFH"
"$pfhmake" --number=0x2c00 --title="Upload log" --source=N0CALL --destination=ALL WZ.LOG LOG.PFH
echo "== pfhdump LOG.PFH"
"$pfhdump" LOG.PFH
echo
echo "== pfhdump KX__0002.PFH (its last header)"
"$pfhdump" KX__0002.PFH | tail -n 21
