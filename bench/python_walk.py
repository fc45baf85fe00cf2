#!/usr/bin/env python3
"""The Python module's walk against pfhls --json, on inputs made here.

    PYTHONPATH=python PFH_LIBRARY=build/pfh/libpfh.so.1 \\
        PFH_READING_LIBRARY=build/reading/libpfhreading.so.1 \\
        python3 bench/python_walk.py build/pfhls/pfhls [SCRATCH_DIR]

Writes a directory file of 666,666 headers of 300 bytes (200 MB, shaped like
a server's PFHDIR.PFH: the usual items, titles and calls that differ), 16 MB
of crafted magic chains (AA 55 01 01 repeated 8000 times and a terminator,
again and again), 10 MB of AA 55 00 repeated, and 10 MB of random bytes;
then, for each, the processor time (user and system, of the whole child) of
pfhls --json and of plain pfhls (output to /dev/null), and the processor
time and peak memory (its highest resident set, VmHWM, the interpreter included) of a
child Python that iterates pfh.read_headers over it and reads each header's
title."""

import os
import random
import resource
import subprocess
import sys
import tempfile
import time


def item(item_id, data):
    return item_id.to_bytes(2, "little") + bytes([len(data)]) + data


def entry(number, length=300):
    u32 = lambda v: v.to_bytes(4, "little")
    items = [item(1, u32(number)), item(2, b"F%07X" % number), item(3, b"TXT"), item(4, u32(1000 + number % 5000)),
             item(5, u32(1600000000 + number)), item(6, u32(1600000000 + number)), item(18, u32(1600000100 + number)),
             item(7, b"\0"), item(8, b"\0"), item(9, b"\x12\x34"), item(10, b"\x56\x78"), item(11, b"\x80\0"),
             item(16, b"G%dABC" % (number % 10)), item(20, b"ALL"), item(35, b"orbit keps")]
    used = 2 + sum(map(len, items)) + 3 + 3
    title = ("Caf\u00e9 bulletin %d " % number).encode()
    title = (title * (1 + (length - used) // len(title)))[:length - used]
    return b"\xaa\x55" + b"".join(items) + item(34, title) + b"\0\0\0"


CHILD = """
import sys, time, pfh
start = time.perf_counter()
count = 0
for h in pfh.read_headers(sys.argv[1]):
    h.title
    count += 1
# The peak of this process's own memory (ru_maxrss would keep the parent's
# from before the exec).
with open("/proc/self/status") as status:
    peak = next(line.split()[1] for line in status if line.startswith("VmHWM:"))
print(count, time.perf_counter() - start, peak)
"""


def child_seconds(command, **kwargs):
    """The processor time of a child running `command`, and its result."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(command, **kwargs)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime, done


def measure(pfhls, path, what):
    with open(os.devnull, "wb") as null:
        json, _ = child_seconds([pfhls, "--json", path], stdout=null, stderr=subprocess.DEVNULL)
        table, _ = child_seconds([pfhls, path], stdout=null, stderr=subprocess.DEVNULL)
    total, done = child_seconds([sys.executable, "-c", CHILD, path], capture_output=True, text=True, check=True)
    count, walk, rss = done.stdout.split()
    print("%-34s pfhls --json %6.2f s  pfhls %6.2f s  Python %6.2f s (%4.1f x --json, %4.1f x pfhls; walk %5.2f s)"
          "  %s headers  peak %5.1f MB" % (what, json, table, total, total / json, total / table, float(walk), count,
                                           int(rss) / 1024))


def main():
    pfhls = sys.argv[1]
    scratch = tempfile.mkdtemp(dir=sys.argv[2] if len(sys.argv) > 2 else None)
    big = os.path.join(scratch, "PFHDIR.PFH")
    with open(big, "wb") as f:
        block = []
        for n in range(666666):
            block.append(entry(n))
            if len(block) == 4096:
                f.write(b"".join(block))
                block = []
        f.write(b"".join(block))
    chains = os.path.join(scratch, "CHAINS")
    with open(chains, "wb") as f:
        unit = b"\xaa\x55\x01\x01" * 8000 + b"\0\0\0"
        f.write(unit * (16 * 1000 * 1000 // len(unit)))
    crafted = os.path.join(scratch, "AA5500")
    with open(crafted, "wb") as f:
        f.write(b"\xaa\x55\x00" * (10 * 1000 * 1000 // 3))
    noise = os.path.join(scratch, "RANDOM")
    with open(noise, "wb") as f:
        f.write(random.Random(1).randbytes(10 * 1000 * 1000))
    try:
        measure(pfhls, big, "200 MB directory, 666,666 headers")
        measure(pfhls, chains, "16 MB of magic chains")
        measure(pfhls, crafted, "10 MB of AA 55 00")
        measure(pfhls, noise, "10 MB of random bytes")
    finally:
        for p in (big, chains, crafted, noise):
            os.unlink(p)
        os.rmdir(scratch)


if __name__ == "__main__":
    main()
