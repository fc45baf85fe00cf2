"""The reading of damaged files, which the module takes from libpfhreading:
the module against a plain statement of the rule here (every offset tried,
no shared walks; the rule itself is in docs/pfh-format.md), and against the
built pfhls --json (PFH_PFHLS) and pfhdump --check (PFH_PFHDUMP), on random
directories and single files, each damaged one way or not at all, on the
damaged directories of the walk's property test (PFH_WALK_PROPERTY_FILES)
and on chains of magics that cross the walker's window."""

import ctypes
import io
import json
import os
import random
import re
import subprocess
import tempfile
import unittest

import pfh
from pfh import _library

MAGIC = b"\xaa\x55"


def length_at(buf, i):
    """The length of the whole header at buf[i], as pfh_header_length finds
    it in the bytes that follow (at most MAX_HEADER of them), or -1."""
    n = min(len(buf) - i, pfh.MAX_HEADER)
    if n < 5:
        return -1
    return _library.lib.pfh_header_length(ctypes.c_char_p(buf[i:i + n]), n)


def stored_size(header):
    """Item 4 of a whole header as a signed number, or None."""
    value = (ctypes.c_ubyte * 4)()
    if _library.lib.pfh_get_item(4, header, 4, value) != 0:
        return None
    return int.from_bytes(bytes(value), "little", signed=True)


def item(item_id, data):
    return item_id.to_bytes(2, "little") + bytes([len(data)]) + data


def random_text(rng):
    words = ["Caf\u00e9", "\u00dcn\u00ef", "\u03a9", "orbit", "keps", "73", "\u2603", "de G0ABC"]
    text = " ".join(rng.choice(words) for _ in range(rng.randrange(1, 6))).encode()
    if rng.random() < 0.2:
        text += bytes(rng.randrange(1, 256) for _ in range(3))  # not UTF-8
    return text[:255]


def random_header(rng, number):
    items = [item(1, number.to_bytes(4, "little")), item(2, b"F%07d" % number), item(3, b"TXT"),
             item(4, rng.randrange(1 << 31).to_bytes(4, "little")), item(34, random_text(rng))]
    if rng.random() < 0.5:
        items.append(item(0x30, bytes(rng.randrange(256) for _ in range(rng.randrange(40)))))
    rng.shuffle(items)
    return MAGIC + b"".join(items) + b"\0\0\0"


def damaged(rng, data):
    """`data` with one random damage, or none."""
    how = rng.choice(["none", "insert", "insert", "delete", "raise", "cut", "flip", "magics", "terminator",
                      "magics before a header"])
    at = rng.randrange(len(data))
    if how == "terminator":  # a byte of some header's terminator changed
        p = data.find(b"\0\0\0" + MAGIC, at)
        p = p if p >= 0 else len(data) - 3
        b = p + rng.randrange(3)
        return data[:b] + bytes([rng.randrange(1, 256)]) + data[b + 1:]
    if how == "magics before a header":
        p = data.find(MAGIC, at)
        p = p if p >= 0 else len(data)
        return data[:p] + rng.choice([b"\xaa\x55\x00", b"\xaa\x55", b"\xaa\x55\x01"]) * rng.randrange(1, 4000) + data[p:]
    if how == "insert":
        garbage = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 600)))
        return data[:at] + garbage + data[at:]
    if how == "magics":
        return data[:at] + b"\xaa\x55\x00" * rng.randrange(1, 300) + data[at:]
    if how == "delete":
        return data[:at] + data[at + rng.randrange(1, 300):]
    if how == "raise":  # some length byte raised: find an item's length by walking
        p = data.find(MAGIC, at)
        if p < 0:
            return data
        q = p + 2 + 3 * rng.randrange(3)
        if q + 2 < len(data):
            return data[:q + 2] + bytes([rng.randrange(0x80, 0x100)]) + data[q + 3:]
        return data
    if how == "cut":
        return data[:at]
    if how == "flip":
        return data[:at] + bytes([data[at] ^ (1 << rng.randrange(8))]) + data[at + 1:]
    return data


def random_input(rng):
    if rng.random() < 0.3:
        body = bytes(rng.randrange(256) for _ in range(rng.randrange(2000)))
        if rng.random() < 0.3:
            body = random_header(rng, 1) + body
        data = pfh.make(body, title=random_text(rng), file_number=rng.randrange(1 << 32))
    else:
        data = b"".join(random_header(rng, n) for n in range(rng.randrange(1, 40)))
    return damaged(rng, data) or data[:1]


def reference(data, kind=None):
    """The reading rule stated plainly: (kind, rows, skipped, cut_off,
    runs_over), rows as (offset, length)."""
    size = len(data)

    def whole(i):
        return length_at(data, i)

    def item_starts(p, h, at):
        i = p + 2
        while i < at:
            i += 3 + data[i + 2]
        return i == at and at < p + h

    def stray(p, h):
        i = p + 2
        while i < p + h - 3:
            if data[i] == 0 and data[i + 1] == 0:
                return i if data[i + 2] else None
            i += 3 + data[i + 2]
        return None

    def inner_header(p, h):
        """The first whole header that begins inside the one at p, or None."""
        for q in range(p + 1, p + h):
            if data.startswith(MAGIC, q) and whole(q) > 0:
                return q
        return None

    def taken(m):
        """The header at m as the salvage search takes one."""
        while inner_header(m, whole(m)) is not None:
            m = inner_header(m, whole(m))
        return m

    def runs_over(p, h):
        t = stray(p, h)
        damaged_from = t + 3 if t is not None else p + h
        i = p + 2
        while i < damaged_from and i + 3 <= p + h:
            if data.startswith(MAGIC, i):
                damaged_from = i
            i += 3 + data[i + 2]
        for q in range(p + 5, p + h):
            if not data.startswith(MAGIC, q):
                continue
            damaged = q >= damaged_from
            n = whole(q) if damaged or data[q - 3:q] == b"\0\0\0" else -1
            if n > 0 and not (not damaged and q + n == p + h and item_starts(p, h, q + 2)):
                leads, first = {q}, q
                for m in range(q - 1, p + 4, -1):
                    length = whole(m)
                    if length > 0 and m + length <= q and m + length in leads:
                        leads.add(m)
                        first = m
                first = taken(first)
                if first >= p + h:
                    return None, (), t
                over, e = [], first
                while e < p + h and whole(e) > 0:
                    over.append(e)
                    e += whole(e)
                return first, tuple(over), t
        return None, (), t

    def walk(pos):
        rows, skipped, runs, cut = [], [], [], None
        while pos < size:
            h = whole(pos)
            if h > 0:
                rows.append((pos, h))
                first, over, t = runs_over(pos, h)
                if first is not None or t is not None:
                    runs.append((pos, h, over, t))
                pos = first if first is not None else pos + h
                continue
            # The salvage search takes no header that holds a whole one.
            found, first_cut = None, None
            for j in range(pos, size):
                if data.startswith(MAGIC, j) and size - j >= 5:
                    if whole(j) > 0 and inner_header(j, whole(j)) is None:
                        found = j
                        break
                    if size - j < pfh.MAX_HEADER and first_cut is None:
                        first_cut = j
            if found is not None:
                skipped.append((pos, found - pos))
                pos = found
                continue
            if first_cut is not None:
                if first_cut > pos:
                    skipped.append((pos, first_cut - pos))
                cut = first_cut
            else:
                skipped.append((pos, size - pos))
            break
        return rows, skipped, cut, runs

    h0 = whole(0)
    if kind == "single" or (kind is None and h0 > 0 and stored_size(data[:h0]) == size):
        return "single", [(0, h0)], [], None, []
    if kind is None and h0 > 0 and h0 != size:
        behind = walk(h0)[0]
        if not behind:
            return "single", [(0, h0)], [], None, []
    return ("directory",) + walk(0)


def read(source, **kind):
    headers = pfh.read_headers(source, **kind)
    rows = [(h.offset, h.length) for h in headers]
    return (headers.kind, rows, [(s.offset, s.length) for s in headers.skipped], headers.cut_off,
            [(r.offset, r.length, r.over, r.stray) for r in headers.runs_over])


class Pipe(io.RawIOBase):
    """A binary file that cannot seek, read in small pieces."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def readable(self):
        return True

    def readinto(self, b):
        n = min(len(b), 999, len(self.data) - self.at)
        b[:n] = self.data[self.at:self.at + n]
        self.at += n
        return n


class RuleTest(unittest.TestCase):
    def test_random_damage_read_by_the_rule(self):
        rng = random.Random(23)
        for case in range(300):
            data = random_input(rng)
            with self.subTest(case=case):
                expected = reference(data)
                if not expected[1] and expected[3] is None:  # no header at all: not a PFH file
                    self.assertRaises(pfh.Error, pfh.read_headers, io.BytesIO(data))
                    continue
                self.assertEqual(read(io.BytesIO(data)), expected)
                self.assertEqual(read(Pipe(data)), expected)
                self.assertEqual(read(io.BytesIO(data), kind="directory")[1:], reference(data, "directory")[1:])

    def test_a_header_that_runs_over_the_next_ones(self):
        # The title length of the second of five headers raised so that it
        # takes the third and fourth: the second is listed as read and
        # reported, the third and fourth are listed after it.
        rng = random.Random(5)
        entries = [MAGIC + item(1, bytes([n, 0, 0, 0])) + item(34, b"title %d" % n) + b"\0\0\0" for n in range(5)]
        offsets = [sum(map(len, entries[:n])) for n in range(5)]
        data = bytearray(b"".join(entries))
        title_length = offsets[1] + 2 + 7 + 2
        # Runs to the fourth header's terminator: its items are the rest.
        data[title_length] = offsets[4] - 3 - (title_length + 1) - 0
        kind, rows, skipped, cut, runs = read(io.BytesIO(bytes(data)))
        self.assertEqual((kind, skipped, cut), ("directory", [], None))
        self.assertEqual(runs, [(offsets[1], offsets[4] - offsets[1], (offsets[2], offsets[3]), None)])
        self.assertEqual([r[0] for r in rows], offsets[:2] + offsets[2:])
        self.assertEqual(reference(bytes(data))[4], runs)
        del rng


def pfhls_reading(path, pfhls, *options, stdin=None):
    """pfhls --json's rows (offset, length, title), the words of its messages
    after "pfhls: FILE: ", and its exit status, for the file at `path`."""
    done = subprocess.run([pfhls, "--json", *options, "-" if stdin else path], stdin=stdin, capture_output=True)
    rows = [json.loads(line) for line in done.stdout.decode().splitlines()]
    prefix = "pfhls: %s: " % ("-" if stdin else path)
    messages = done.stderr.decode(errors="replace").splitlines()
    assert all(m.startswith(prefix) for m in messages), messages
    return ([(r["offset"], r["header_length"], r["title"]) for r in rows], [m[len(prefix):] for m in messages],
            done.returncode)


def as_pfhls(text):
    """A title as pfhls --json gives it: valid UTF-8 kept, every other byte
    as the code point of its value."""
    if text is None:
        return None
    return "".join(chr(ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF else c for c in text)


def module_reading(path, **kind):
    headers = pfh.read_headers(path, **kind)
    rows = [(h.offset, h.length, as_pfhls(h.title)) for h in headers]
    return headers.kind, (rows, [r.text for r in headers.reports], headers.status)


PFHLS = os.environ.get("PFH_PFHLS")
PROPERTY_FILES = os.environ.get("PFH_WALK_PROPERTY_FILES")


@unittest.skipUnless(PFHLS, "PFH_PFHLS names the built pfhls")
class AgreementTest(unittest.TestCase):
    """The module's rows, reports and status are pfhls --json's."""

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self._dir.name, "IN.PFH")

    def tearDown(self):
        self._dir.cleanup()

    def agree(self, data):
        with open(self.path, "wb") as f:
            f.write(data)
        kind, mine = module_reading(self.path)
        self.assertEqual(mine, pfhls_reading(self.path, PFHLS))
        # The kind: a single file's row is the one pfhls --as-single gives,
        # a directory's rows are those of pfhls --as-directory.
        if kind in ("single", "directory"):
            forced = pfhls_reading(self.path, PFHLS, "--as-" + kind)
            self.assertEqual(mine[0], forced[0])
        # Through a pipe, the rows alike.
        with open(self.path, "rb") as f:
            self.assertEqual(pfhls_reading(self.path, PFHLS, stdin=f)[0], mine[0])

    def test_intact_directories_and_single_files(self):
        rng = random.Random(28)
        for case in range(60):
            with self.subTest(case=case):
                if case % 3 == 0:
                    data = pfh.make(bytes(rng.randrange(256) for _ in range(rng.randrange(3000))),
                                    title=random_text(rng))
                else:
                    data = b"".join(random_header(rng, n) for n in range(rng.randrange(2, 30)))
                self.agree(data)

    def test_random_damage(self):
        rng = random.Random(24)
        for case in range(200):
            with self.subTest(case=case):
                self.agree(random_input(rng))

    def test_chains_of_magics_across_the_window(self):
        # 32,003 bytes of AA 55 01 01 ... and a terminator, again and again:
        # from 33 copies on they cross the walker's first megabyte, where a
        # walk of the module's own once found headers the tools do not.
        unit = b"\xaa\x55\x01\x01" * 8000 + b"\0\0\0"
        for copies in (32, 33, 34, 40, 64):
            with self.subTest(copies=copies):
                self.agree(unit * copies)
                self.assertEqual(len(pfh.read_headers(self.path)), 1)

    @unittest.skipUnless(PROPERTY_FILES, "PFH_WALK_PROPERTY_FILES names the maker of the property's inputs")
    def test_the_damaged_directories_of_the_walks_property(self):
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([PROPERTY_FILES, folder], check=True)
            names = sorted(os.listdir(folder))
            self.assertGreater(len(names), 50)
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                with self.subTest(name=name):
                    self.agree(data)


PFHDUMP = os.environ.get("PFH_PFHDUMP")


@unittest.skipUnless(PFHDUMP, "PFH_PFHDUMP names the built pfhdump")
class CheckAgreementTest(unittest.TestCase):
    """check() gives pfhdump --check's verdict and reason on mutated files."""

    def test_mutated_single_files(self):
        rng = random.Random(8)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "ONE.PFH")
            for case in range(300):
                body = bytes(rng.randrange(256) for _ in range(rng.randrange(600)))
                data = bytearray(pfh.make(body, title=random_text(rng)))
                for _ in range(rng.randrange(3)):
                    at = rng.randrange(len(data))
                    choice = rng.randrange(4)
                    if choice == 0:
                        data[at] = rng.randrange(256)
                    elif choice == 1:
                        del data[at:at + rng.randrange(1, 20)]
                    elif choice == 2:
                        data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 20)))
                    else:  # an item 0 with data before the terminator
                        p = 2 + 3 + data[4]
                        data[p:p] = b"\0\0\x01Z"
                with open(path, "wb") as f:
                    f.write(data)
                done = subprocess.run([PFHDUMP, "--check", "--as-single", path], capture_output=True, text=True)
                try:
                    checks = pfh.check(path)
                    mine = path + ": " + checks.verdict
                    self.assertEqual(checks.verdict, "intact" if checks.intact else "DAMAGED (%s)" % checks.reason)
                except pfh.Error as e:
                    mine = str(e)
                with self.subTest(case=case):
                    self.assertEqual(mine + "\n", done.stdout)
                    self.assertEqual(done.returncode, 0 if mine.endswith(": intact") else 1)

    def test_archive_bodies(self):
        # A PKZIP body whole, one with a byte changed, and a PKARC body the
        # tools cannot read: the verdict is pfhdump's, word for word.
        import zipfile
        packed = io.BytesIO()
        with zipfile.ZipFile(packed, "w") as z:
            z.writestr("A.TXT", b"73 de the file server\r\n" * 40)
        good = packed.getvalue()
        bad = bytearray(good)
        bad[40] ^= 0xFF
        cases = [(good, 2, "intact"), (bytes(bad), 2, "DAMAGED (archive: "), (b"xx", 1, "intact (archive not ")]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "ZIP.PFH")
            for body, compression, verdict in cases:
                with self.subTest(verdict=verdict):
                    with open(path, "wb") as f:
                        f.write(pfh.make(body, compression_type=compression, title="packed"))
                    done = subprocess.run([PFHDUMP, "--check", "--as-single", path], capture_output=True, text=True)
                    checks = pfh.check(path)
                    self.assertEqual("%s: %s\n" % (path, checks.verdict), done.stdout)
                    self.assertTrue(checks.verdict.startswith(verdict), checks.verdict)
                    self.assertEqual(checks.intact, done.returncode == 0)

    def test_a_negative_stored_size_fails(self):
        data = bytearray(pfh.make(b"body"))
        (h,) = pfh.read_headers(io.BytesIO(bytes(data)))
        p = h.raw.find(item(4, h.raw[h.raw.find(b"\x04\x00\x04") + 3:][:4]))
        data[p + 3:p + 7] = (-len(data) & 0xFFFFFFFF).to_bytes(4, "little")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "NEG.PFH")
            with open(path, "wb") as f:
                f.write(data)
            checks = pfh.check(path)
        self.assertEqual((checks.file_size.stored, checks.file_size.ok), (-len(data), False))
        self.assertFalse(checks.intact)


if __name__ == "__main__":
    unittest.main()
