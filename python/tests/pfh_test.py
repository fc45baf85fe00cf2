"""Tests of the Python module pfh, over whichever pfh is on the path (the
source tree's or an installed one) and the libpfh.so.1 it loads.

Headers are built here byte by byte; where the environment names them, the
bundled samples (PFH_SAMPLES) and the built pfhdump (PFH_PFHDUMP) are used
too."""

import datetime
import io
import os
import re
import subprocess
import sys
import tempfile
import threading
import unittest

import pfh

UTC = datetime.timezone.utc


def item(item_id, data):
    return item_id.to_bytes(2, "little") + bytes([len(data)]) + data


def header(*items):
    return b"\xaa\x55" + b"".join(items) + b"\0\0\0"


def u32(value):
    return value.to_bytes(4, "little")


def header_checksum(raw):
    """The 16-bit sum of a header's bytes with item 10's first two data bytes
    taken as 0, found by walking the items here."""
    raw = bytearray(raw)
    p = 2
    while raw[p:p + 3] != b"\0\0\0":
        item_id, n = int.from_bytes(raw[p:p + 2], "little"), raw[p + 2]
        if item_id == 10:
            raw[p + 3:p + 5] = b"\0\0"
            break
        p += 3 + n
    return sum(raw) & 0xFFFF


class Scratch(unittest.TestCase):
    """A fresh temporary folder for each test."""

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path


A = header(item(1, u32(7)), item(34, b"first"))
B = header(item(1, u32(8)), item(0x30, b"\x01\xab\xff"), item(34, b"second"))
C = header(item(34, b"third"))


class ReadHeadersTest(Scratch):
    # A directory: A and B, 5 bytes of noise, C, 2 bytes that begin like a
    # header, A again, and a header cut off by the end of the file.
    NOISE = b"\x00\x01\xaa\x02\x03"
    DIRECTORY = A + B + NOISE + C + b"\xaa\x55" + A + header(item(34, b"cut"))[:-4]

    def expect_directory(self, headers):
        a, b, c = len(A), len(B), len(C)
        self.assertEqual(headers.kind, "directory")
        self.assertEqual([(h.offset, h.length, h.raw) for h in headers],
                         [(0, a, A), (a, b, B), (a + b + 5, c, C), (a + b + 5 + c + 2, a, A)])
        self.assertEqual(headers.skipped, [(a + b, 5), (a + b + 5 + c, 2)])
        self.assertEqual((headers.cut_off, headers.runs_over, headers.damaged), (a + b + 5 + c + 2 + a, [], True))
        self.assertEqual([h.title for h in headers], ["first", "second", "third", "first"])

    def test_directory_headers_and_what_lies_between_them(self):
        self.expect_directory(pfh.read_headers(self.write("PFHDIR.PFH", self.DIRECTORY)))

    def test_paths_and_binary_files_of_every_kind(self):
        path = self.write("PFHDIR.PFH", self.DIRECTORY)
        self.expect_directory(pfh.read_headers(os.fsencode(path)))
        with open(path, "rb") as f:
            self.expect_directory(pfh.read_headers(f))
        self.expect_directory(pfh.read_headers(io.BytesIO(self.DIRECTORY)))

    def test_offsets_from_a_pipe(self):
        read_end, write_end = os.pipe()

        def feed():
            with os.fdopen(write_end, "wb") as w:
                for i in range(0, len(self.DIRECTORY), 7):  # in small pieces
                    w.write(self.DIRECTORY[i:i + 7])
                    w.flush()

        writer = threading.Thread(target=feed)
        writer.start()
        with os.fdopen(read_end, "rb") as r:
            headers = pfh.read_headers(r)
        writer.join()
        self.expect_directory(headers)

    def test_items_in_header_order_and_their_text(self):
        raw = header(item(1, u32(0x1234)), item(2, b"HELLO   "), item(3, b"TXT"),
                     item(4, b"\xff\xff\xff\xff"), item(5, u32(315532800)), item(18, u32(0)),
                     item(0x30, b"\x01\xab\xff"), item(16, b"G0ABC"), item(20, b"ALL"),
                     item(34, b"title \x80\xff \xc3\xa9"), item(35, b"orbit"), item(34, b"second title"))
        (h,) = pfh.read_headers(self.write("ONE.PFH", raw))
        self.assertEqual(h.items, [
            (1, "file number", u32(0x1234)), (2, "file name", b"HELLO   "), (3, "file extension", b"TXT"),
            (4, "file size", b"\xff\xff\xff\xff"), (5, "create date", u32(315532800)),
            (18, "upload time", u32(0)), (0x30, None, b"\x01\xab\xff"), (16, "source", b"G0ABC"),
            (20, "destination", b"ALL"), (34, "title", b"title \x80\xff \xc3\xa9"), (35, "keywords", b"orbit"),
            (34, "title", b"second title")])
        texts = {1: "0x1234", 2: "HELLO   ", 4: "-1", 5: "Tue Jan 01 00:00:00 1980", 18: "uninitialized",
                 0x30: "01 ab ff ", 34: "title \udc80\udcff \xe9", 99: None}
        for item_id, text in texts.items():
            with self.subTest(item_id=item_id):
                self.assertEqual(h.text(item_id), text)
        self.assertEqual(
            (h.file_number, h.name, h.extension, h.size, h.create_time, h.upload_time,
             h.source, h.destination, h.title, h.keywords),
            (0x1234, "HELLO", "TXT", -1, datetime.datetime(1980, 1, 1, tzinfo=UTC), None,
             "G0ABC", "ALL", "title \udc80\udcff \xe9", "orbit"))
        self.assertEqual(h.title.encode("utf-8", "surrogateescape"), b"title \x80\xff \xc3\xa9")

    def test_attributes_of_missing_or_malformed_items_are_none(self):
        raw = header(item(1, b"\x01\x02"), item(4, b""), item(5, b"\x01\x02\x03"), item(18, u32(1)))
        (h,) = pfh.read_headers(self.write("ODD.PFH", raw))
        self.assertEqual((h.file_number, h.size, h.create_time, h.name, h.title, h.keywords),
                         (None, None, None, None, None, None))
        self.assertEqual(h.upload_time, datetime.datetime(1970, 1, 1, 0, 0, 1, tzinfo=UTC))
        self.assertEqual(h.text(1), "data length error.")

    def test_a_single_file_is_its_header_and_a_body(self):
        # The body begins with what looks like a header; the file size item
        # says the file is one PFH file.
        body = C + b"rest of the body"
        single = pfh.make(body, title="single")
        headers = pfh.read_headers(self.write("ONE.PFH", single))
        self.assertEqual(headers.kind, "single")
        self.assertEqual([(h.offset, h.length) for h in headers], [(0, len(single) - len(body))])
        self.assertEqual(headers.skipped, [])
        # Told, it is read as a directory: the body's header, then the rest.
        headers = pfh.read_headers(self.write("ONE.PFH", single), kind="directory")
        self.assertEqual([h.title for h in headers], ["single", "third"])
        self.assertEqual(headers.skipped, [(len(single) - 16, 16)])

    def test_headers_back_to_back_are_a_directory_and_a_header_with_a_body_a_single_file(self):
        # A header and nothing else, its size not the file's: a directory of
        # one entry, as the tools read it.
        cases = [(A + B, "directory", 2), (A, "directory", 1), (A + b"body", "single", 1),
                 (b"", "directory", 0)]
        for data, kind, count in cases:
            with self.subTest(data=data):
                headers = pfh.read_headers(io.BytesIO(data))
                self.assertEqual((headers.kind, len(headers), headers.skipped), (kind, count, []))

    def test_input_without_a_header_is_an_error(self):
        cases = [
            (b"not a header at all", "NOISE: no PFH header"),
            (b"\xaa", "NOISE: header cut off"),
            (A[:-1], "NOISE: header cut off"),
            (b"\xaa\x55" + item(34, b"x" * 255) * 130 + b"\0\0\0",
             "NOISE: no terminator item within 32512 bytes"),
        ]
        for data, reason in cases:
            with self.subTest(data=data[:8]):
                with self.assertRaises(pfh.Error) as caught:
                    pfh.read_headers(self.write("NOISE", data))
                self.assertTrue(str(caught.exception).startswith(os.path.join(self.dir, reason)),
                                str(caught.exception))

    def test_a_file_that_cannot_be_read_is_an_error(self):
        missing = os.path.join(self.dir, "MISSING.PFH")
        for call in (pfh.read_headers, pfh.check):
            with self.subTest(call=call.__name__):
                with self.assertRaises(pfh.Error) as caught:
                    call(missing)
                self.assertEqual(str(caught.exception), missing + ": No such file or directory")
                with self.assertRaises(pfh.Error) as caught:
                    call(self.dir)
                self.assertEqual(str(caught.exception), self.dir + ": Is a directory")

    def test_a_path_that_is_not_a_regular_file_is_refused_at_once(self):
        # Opened as they are, a FIFO would wait for a writer for ever and a
        # device would be read without end; a pipe is read through a file
        # object instead.
        # Each call runs in a child, bounded in time and memory, so that a
        # module that waits or reads without end fails here and hangs nothing.
        fifo = os.path.join(self.dir, "FIFO")
        os.mkfifo(fifo)
        child = ("import pfh, resource, sys\n"
                 "resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))\n"
                 "try:\n"
                 "    getattr(pfh, sys.argv[1])(sys.argv[2])\n"
                 "except pfh.Error as e:\n"
                 "    print(e)\n")
        for path in (fifo, "/dev/zero", "/dev/null"):
            for call in ("read_headers", "check"):
                with self.subTest(path=path, call=call):
                    try:
                        done = subprocess.run([sys.executable, "-c", child, call, path], capture_output=True,
                                              text=True, timeout=10)
                    except subprocess.TimeoutExpired:
                        self.fail("still waiting after 10 seconds")
                    self.assertEqual((done.stdout, done.stderr, done.returncode),
                                     (path + ": not a regular file\n", "", 0))
        link = os.path.join(self.dir, "LINK")
        os.symlink(self.write("A.PFH", A), link)
        self.assertEqual([h.raw for h in pfh.read_headers(link)], [A])

    def test_arguments_of_the_wrong_type(self):
        with open(self.write("A.PFH", A), "r", encoding="latin-1") as text_file:
            for argument in (42, None, text_file, [A]):
                with self.subTest(argument=type(argument).__name__):
                    self.assertRaises(TypeError, pfh.read_headers, argument)
        # A text file in the default encoding: its bytes are no text, and the
        # error is still the one of a wrong argument, not of decoding.
        for encoding in ("utf-8", "ascii"):
            with open(self.write("B.PFH", A + B), "r", encoding=encoding) as text_file:
                with self.subTest(encoding=encoding):
                    self.assertRaises(TypeError, pfh.read_headers, text_file)
                    self.assertEqual(text_file.tell(), 0)
        self.assertRaises(TypeError, pfh.check, io.BytesIO(A))
        self.assertRaises(ValueError, pfh.read_headers, io.BytesIO(A), kind="archive")

    @unittest.skipUnless(os.environ.get("PFH_SAMPLES"), "PFH_SAMPLES names the folder of the samples")
    def test_the_bundled_directory_sample(self):
        headers = pfh.read_headers(os.path.join(os.environ["PFH_SAMPLES"], "PFHDIR.PFH"))
        self.assertEqual((headers.kind, len(headers), headers.skipped), ("directory", 360, []))
        self.assertEqual(headers[0].offset, 0)
        for previous, h in zip(headers, headers[1:]):
            self.assertEqual(h.offset, previous.offset + previous.length)


class CheckTest(Scratch):
    BODY = bytes(range(256)) * 3 + b"\xff" * 300

    def made(self, **fields):
        return self.write("MADE.PFH", pfh.make(self.BODY, **fields))

    def test_a_made_file_is_intact(self):
        data = pfh.make(self.BODY, title="intact", file_number=3)
        length = len(data) - len(self.BODY)
        checks = pfh.check(self.write("MADE.PFH", data))
        self.assertEqual(list(checks), [
            ("file size", len(data), len(data), True),
            ("body offset", length, length, True),
            ("body checksum", sum(self.BODY) & 0xFFFF, sum(self.BODY) & 0xFFFF, True),
            ("header checksum", header_checksum(data[:length]), header_checksum(data[:length]), True)])
        self.assertTrue(checks.intact)
        self.assertEqual((checks.header.title, checks.header.length), ("intact", length))

    def test_each_kind_of_damage_fails_its_own_check(self):
        data = pfh.make(self.BODY, title="damaged")
        length = len(data) - len(self.BODY)
        body_byte = bytearray(data)
        body_byte[-1] ^= 0x01
        title_byte = bytearray(data)
        title_byte[length - 4] ^= 0x01  # the title's last letter
        cases = {
            "body byte": (bytes(body_byte), {"body checksum"}),
            "title byte": (bytes(title_byte), {"header checksum"}),
            "body cut": (data[:-10], {"file size", "body checksum"}),
            "body grown": (data + b"\0", {"file size"}),
        }
        for what, (damaged, failing) in cases.items():
            with self.subTest(what):
                checks = pfh.check(self.write("DAMAGED.PFH", damaged))
                self.assertEqual({c.name for c in checks if not c.ok}, failing)
                self.assertFalse(checks.intact)
                self.assertEqual(checks.file_size.computed, len(damaged))

    def test_an_item_0_with_data_is_damage_whatever_the_checks_say(self):
        # Every value check holds, but the header has no single end: the
        # readers end it at the terminator, a lookup of id 0 at the item 0.
        body = b"body bytes"
        def made(checksum):
            return header(item(4, u32(35 + len(body))), item(11, b"\x23\x00"), item(9, (sum(body) & 0xFFFF).to_bytes(2, "little")),
                          item(10, checksum.to_bytes(2, "little")), item(0, b"Z"), item(34, b"t"))
        raw = made(header_checksum(made(0)))
        self.assertEqual(len(raw), 35)
        checks = pfh.check(self.write("STRAY.PFH", raw + body))
        self.assertTrue(all(c.ok for c in checks))
        self.assertFalse(checks.intact)
        self.assertEqual((checks.intact, checks.header_end, checks.reason),
                         (False, 24, "an item 0 with data at offset 24, before the terminator"))

    def test_missing_or_short_items_have_no_stored_value(self):
        raw = header(item(4, u32(21)), item(11, b"\x15"), item(10, b"\0\0"))
        checks = pfh.check(self.write("BARE.PFH", raw))
        self.assertEqual([(c.name, c.stored, c.ok) for c in checks],
                         [("file size", 21, True), ("body offset", None, False),
                          ("body checksum", None, False), ("header checksum", 0, False)])
        self.assertEqual(checks.header_checksum.computed, header_checksum(raw))
        self.assertFalse(checks.intact)

    def test_a_file_without_a_whole_header_is_an_error(self):
        for data, reason in ((b"", "empty"), (b"plain text\n", "not a PFH file"),
                             (A[:-1], "not a PFH file")):
            with self.subTest(data=data):
                with self.assertRaises(pfh.Error) as caught:
                    pfh.check(self.write("NOT.PFH", data))
                self.assertIn(reason, str(caught.exception))

    @unittest.skipUnless(os.environ.get("PFH_PFHDUMP"), "PFH_PFHDUMP names the built pfhdump")
    def test_the_same_values_as_pfhdump(self):
        data = bytearray(pfh.make(self.BODY, title="compare"))
        data[-1] ^= 0x40
        path = self.write("COMPARE.PFH", bytes(data))
        shown = subprocess.run([os.environ["PFH_PFHDUMP"], path], capture_output=True, text=True).stdout
        found = re.findall(r"^  (file size|body offset|body checksum|header checksum) +(ok|BAD) "
                           r"\(stored (\S+), computed (\S+)\)$", shown, re.M)
        self.assertEqual(found, [(c.name, "ok" if c.ok else "BAD", *(hex(v) if "checksum" in c.name else str(v)
                                                                    for v in (c.stored, c.computed)))
                                 for c in pfh.check(path)])


class MakeTest(Scratch):
    def test_every_field_reaches_its_item(self):
        expiry = datetime.datetime(2030, 1, 2, 3, 4, 5, tzinfo=UTC)
        data = pfh.make(b"body", file_number=0xFEDCBA98, file_name="ORBITS", file_extension="TX",
                        create_date=315532800, upload_time=expiry, file_type=0x0A, source="G0ABC",
                        destination=b"ALL", expiry_time=expiry, priority=200, compression_type=1,
                        mbl_message_type="P", bid="BID1", title="Elements \xe9", keywords="orbit",
                        body_description="text", compression_info="none", user_filename="orbits.txt")
        (h,) = pfh.read_headers(io.BytesIO(data))
        seconds = u32(int(expiry.timestamp()))
        items = {i: d for i, _, d in reversed(h.items)}
        expected = {1: u32(0xFEDCBA98), 2: b"ORBITS  ", 3: b"TX ", 4: u32(len(data)), 5: u32(315532800),
                    18: seconds, 7: b"\0", 8: b"\x0a", 11: len(h.raw).to_bytes(2, "little"),
                    16: b"G0ABC", 17: b" " * 6, 19: b"\0", 20: b"ALL", 21: b" " * 6, 22: u32(0),
                    23: seconds, 24: bytes([200]), 25: b"\x01", 32: b"P", 33: b"BID1",
                    34: "Elements \xe9".encode(), 35: b"orbit", 36: b"text", 37: b"none", 38: b"orbits.txt"}
        for item_id, value in expected.items():
            with self.subTest(item_id=item_id):
                self.assertEqual(items.get(item_id), value)
        self.assertEqual(data[len(h.raw):], b"body")
        self.assertTrue(pfh.check(self.write("MADE.PFH", data)).intact)

    def test_only_the_items_always_written_without_fields(self):
        data = pfh.make(b"")
        (h,) = pfh.read_headers(io.BytesIO(data))
        self.assertEqual([i for i, _, _ in h.items], [1, 2, 3, 4, 5, 6, 18, 7, 8, 9, 10, 11])
        self.assertEqual((h.length, h.size, h.name, h.extension), (80, 80, "", ""))
        self.assertEqual(h.text(9), "0x0")

    def test_values_that_cannot_be_stored_are_refused(self):
        type_errors = [dict(title=34), dict(file_number="1"), dict(file_number=1.0), dict(priority=True),
                       dict(filename="X")]
        for fields in type_errors:
            with self.subTest(fields=fields):
                self.assertRaises(TypeError, pfh.make, b"", **fields)
        value_errors = [dict(file_number=-1), dict(file_number=1 << 32), dict(file_size=1 << 31),
                        dict(body_offset=-0x8001), dict(priority=256), dict(file_name="NINECHARS"),
                        dict(file_extension="TEXT"), dict(title="x" * 256), dict(title="a\0b"),
                        dict(mbl_message_type="PB"), dict(mbl_message_type=""), dict(title="\ud800"),
                        dict(title="\u20ac" * 86), dict(file_name="\xe9" * 5),
                        dict(create_date=datetime.datetime(2030, 1, 1))]
        for fields in value_errors:
            with self.subTest(fields=fields):
                self.assertRaises(ValueError, pfh.make, b"", **fields)
        self.assertRaises(TypeError, pfh.make, "body")
        self.assertRaises(TypeError, pfh.make, None)

    def test_the_longest_strings_are_kept_whole(self):
        data = pfh.make(b"", title="t" * 255, file_name="EIGHTCHR", file_extension="ABC")
        (h,) = pfh.read_headers(io.BytesIO(data))
        self.assertEqual((h.title, h.name, h.extension), ("t" * 255, "EIGHTCHR", "ABC"))


@unittest.skipUnless(os.environ.get("PFH_PFHMAKE") and os.environ.get("PFH_PFHLS"),
                     "PFH_PFHMAKE and PFH_PFHLS name the built pfhmake and pfhls")
class TextRoundTripTest(Scratch):
    """Text is UTF-8 both ways: what pfhmake writes reads back equal, what
    make() writes pfhls shows as it is."""

    TITLES = ["Caf\u00e9 \u00dcn\u00ef", "\u03a9 \u2603 73", "plain"]

    def test_a_title_made_by_pfhmake_reads_back_equal(self):
        body = self.write("body", b"73\r\n")
        for title in self.TITLES:
            with self.subTest(title=title):
                out = os.path.join(self.dir, "UTF.PFH")
                subprocess.run([os.environ["PFH_PFHMAKE"], "-f", "-T", title, body, out], check=True)
                (h,) = pfh.read_headers(out)
                self.assertEqual(h.title, title)
                self.assertEqual(h.data(pfh.Item.TITLE), title.encode())

    def test_a_title_made_by_make_shows_unescaped_in_pfhls(self):
        for title in self.TITLES + [b"Caf\xe9"]:
            with self.subTest(title=title):
                path = self.write("MADE.PFH", pfh.make(b"body", title=title))
                shown = subprocess.run([os.environ["PFH_PFHLS"], path], capture_output=True, text=True,
                                       errors="surrogateescape")
                self.assertEqual(shown.returncode, 0)
                expected = title if isinstance(title, str) else "Caf\\xe9"  # a byte that is not UTF-8
                self.assertEqual(shown.stdout.splitlines()[1].split("  ")[-1].strip(), expected)
                (h,) = pfh.read_headers(path)
                stored = title.encode() if isinstance(title, str) else title
                self.assertEqual(h.title.encode("utf-8", "surrogateescape"), stored)
                # A str read back is written back as the same bytes.
                self.assertEqual(pfh.read_headers(io.BytesIO(pfh.make(b"", title=h.title)))[0].data(34), stored)

    def test_the_limits_count_bytes(self):
        self.assertEqual(len(pfh.read_headers(io.BytesIO(pfh.make(b"", title="\u00e9" * 127)))[0].data(34)), 254)
        self.assertRaises(ValueError, pfh.make, b"", title="\u00e9" * 128)


class ItemTest(unittest.TestCase):
    def test_the_named_ids_are_the_library_s_items(self):
        # Every id the library names has a name here, and no other.
        from pfh.headers import item_name
        named = {i for i in range(0x10000) if item_name(i) is not None and i != 0}
        self.assertEqual({int(i) for i in pfh.Item if i != pfh.Item.END}, named)
        self.assertEqual((pfh.Item.TITLE, pfh.Item.FILE_SIZE, pfh.Item.END), (34, 4, 0))
        self.assertEqual(item_name(pfh.Item.TITLE), "title")


if __name__ == "__main__":
    unittest.main()
