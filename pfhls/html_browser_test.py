#!/usr/bin/python3
"""The page of `pfhls --html` in a real browser: headless Chromium, driven by
Selenium, on pages that the built pfhls makes from directory files and a
downloads folder built here, and on a page with a State column made by the
renderer alone.

    html_browser_test.py PFHLS HTML_SAMPLE_PAGE

Checks the rows drawn as they come into view (at the start, the middle and
the end, after sorting and searching), sorting by each kind of column
(again: reversed), the search by words and phrases and the shown/total
line, the chart, the reports of a damaged input, no page for an unreadable
one, the page without script, hostile titles (nothing runs, each shows
literally, none ends the data block), that nothing is loaded from outside,
a narrow window, and the State and Local columns of --have; and prints how
long a page of 10,000 headers takes to open and to sort, and its size per
row (figures, not assertions; bench/page_bench.py measures larger pages).

Where the browser cannot start (no selenium module, no chromium or
chromedriver), it says why and ends with status 77, which ctest reports as
skipped; with PFH_REQUIRE_BROWSER=1 (CI) that is a failure. Chromium is
found on PATH (chromium, chromium-browser) or named by PFH_CHROMIUM, its
driver by PFH_CHROMEDRIVER.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

SKIPPED = 77


class Unavailable(Exception):
    """The browser cannot be started here; the reason is the message."""


def start_browser(width=1200, height=900, script=True):
    """A headless Chromium under Selenium with a new, empty profile, and the
    profile's folder (to be removed after driver.quit()); with script=False,
    one that runs no script."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError as e:
        raise Unavailable("no selenium module for %s (%s)" % (sys.executable, e))
    chromium = os.environ.get("PFH_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        raise Unavailable("no chromium on PATH and PFH_CHROMIUM not set")
    driver_path = os.environ.get("PFH_CHROMEDRIVER") or shutil.which("chromedriver")
    if not driver_path:
        raise Unavailable("no chromedriver on PATH and PFH_CHROMEDRIVER not set")
    profile = tempfile.mkdtemp(prefix="pfh-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--window-size=%d,%d" % (width, height)):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    if not script:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    try:
        driver = webdriver.Chrome(service=Service(executable_path=driver_path), options=options)
    except Exception as e:  # selenium raises many kinds; all mean "cannot start"
        shutil.rmtree(profile, ignore_errors=True)
        raise Unavailable("chromium (%s) did not start: %s" % (chromium, str(e).strip().splitlines()[0]))
    return driver, profile


def item(item_id, data):
    return struct.pack("<HB", item_id, len(data)) + data


def header(number, name=b"", ext=b"", size=None, upload=None, source=b"", destination=b"", title=b""):
    """A directory entry; an empty text or None leaves its item out."""
    h = b"\xaa\x55" + item(1, struct.pack("<I", number))
    for item_id, text in ((2, name), (3, ext)):
        if text:
            h += item(item_id, text)
    if size is not None:
        h += item(4, struct.pack("<i", size))
    if upload is not None:
        h += item(18, struct.pack("<I", upload))
    for item_id, text in ((16, source), (20, destination), (34, title)):
        if text:
            h += item(item_id, text)
    return h + b"\x00\x00\x00"


HOSTILE = [
    "<script>window.pwned=1</script>",
    "</script><script>window.pwned=2</script>",
    "<img src=x onerror=window.pwned=3>",
    '<a href="javascript:window.pwned=4">click</a>',
    '"><svg onload=window.pwned=5>',
    "' onmouseover='window.pwned=6' x='",
    "<iframe src=\"https://example.invalid/\"></iframe><link rel=stylesheet href=//example.invalid/s.css>",
]

DAY = 86400
T0 = 1_700_000_000

# Number, name, size, upload, source, title: a row without a size, a
# title with an escape and a byte that is not UTF-8, and the hostile ones.
ENTRIES = [
    (0x101, b"BEACON", 3000, T0, b"G9XAA", b"Beacon report"),
    (0x102, b"KEPS", 250, T0 + DAY, b"G9XBB", b"Orbital elements"),
    (0x103, b"NOSIZE", None, T0 + 3 * DAY, b"G9XCC", b"No size \x1b[2J here \xe9"),
    (0x104, b"BIG", 120000, T0 + 3 * DAY, b"G9XAA", b"Big beacon archive"),
] + [(0x200 + i, b"H%d" % i, 10 + i, T0 + 4 * DAY, b"X1YYY", t.encode()) for i, t in enumerate(HOSTILE)]

ROWS = len(ENTRIES)
TOTAL = sum(e[2] for e in ENTRIES if e[2] is not None)


def directory(entries):
    return b"".join(header(n, name=name, ext=b"TXT", size=size, upload=up, source=src, destination=b"ALL",
                           title=title) for n, name, size, up, src, title in entries)


def sum16(data):
    return sum(data) & 0xFFFF


def download(number, title, body):
    """The header of a single PFH file as downloaded, with its file size,
    body offset and both checksums right for `body`, so that every check
    holds; the file is the header and the body."""
    def items(size, body_sum, header_sum, offset):
        return (b"\xaa\x55" + item(1, struct.pack("<I", number)) + item(4, struct.pack("<I", size)) +
                item(9, struct.pack("<H", body_sum)) + item(10, struct.pack("<H", header_sum)) +
                item(11, struct.pack("<H", offset)) + item(34, title) + b"\x00\x00\x00")
    length = len(items(0, 0, 0, 0))
    h = items(length + len(body), sum16(body), 0, length)
    return items(length + len(body), sum16(body), sum16(h), length)


# A directory of four entries and a downloads folder that holds the first
# intact, another version of the second, the third cut short and nothing of
# the fourth; a file's name and the last title are hostile.
HOSTILE_NAME = "<img src=x onerror=window.pwned=7>.PFH"
STATE_TITLES = {"have": "kept", "differs": "another version", "damaged": "cut short",
                "missing": "<img src=x onerror=window.pwned=8>"}
BODIES = [b"A" * 300, b"B" * 200, b"C" * 100, b"D" * 400]
STATE_DIRECTORY = [download(0x10 + i, STATE_TITLES[n].encode(), BODIES[i])
                   for i, n in enumerate(("have", "differs", "damaged", "missing"))]
STATE_SIZES = [len(h) + len(b) for h, b in zip(STATE_DIRECTORY, BODIES)]
LOCAL_FILES = {HOSTILE_NAME: STATE_DIRECTORY[0] + BODIES[0],
               "OTHER.PFH": download(0x11, STATE_TITLES["differs"].encode(), b"x" * 250) + b"x" * 250,
               "CUT.PFH": (STATE_DIRECTORY[2] + BODIES[2])[:-1]}


def run_pfhls(pfhls, folder, data, name, *options, status=0, stderr=""):
    """Writes `data` as the directory file `name` and pfhls --html's page of
    it, with `options`; returns the page's path. pfhls is to end with
    `status` and write `stderr`."""
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    page = os.path.join(folder, name + "%d.html" % len(os.listdir(folder)))
    emulator = os.environ.get("PFH_TEST_EMULATOR", "").split()
    with open(page, "wb") as out:
        r = subprocess.run(emulator + [pfhls, "--html"] + list(options) + [name], cwd=folder, stdout=out,
                           stderr=subprocess.PIPE)
    if r.returncode != status or r.stderr.decode() != stderr:
        raise AssertionError("pfhls --html %s: status %d: %s" % (name, r.returncode, r.stderr.decode()))
    return page


def url(path):
    return "file://" + os.path.abspath(path)


def data_block(page):
    """The text of the page's data block, as the file holds it."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    start = text.index('<script type="application/json" id="rows">') + len('<script type="application/json" id="rows">')
    return text[start:text.index("</script>", start)]


# Many rows, more than a window and than the page shows without script:
# sizes, times and sources with ties, so that sorting shows it is stable.
MANY = 2500
MANY_ENTRIES = [(0x1000 + i, b"M%04d" % i, (i * 37) % 101, T0 + (i % 50) * DAY + (i * 7) % 3600, b"G9X%02d" % (i % 13),
                 b"Entry %d of the many, %s" % (i, [b"orbit", b"beacon", b"weather", b"news"][i % 4]))
                for i in range(MANY)]


class Browser(unittest.TestCase):
    driver = None
    folder = None
    pfhls = None
    sample = None

    def open(self, path):
        self.driver.get(url(path))
        return self.driver

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def heading(self, word):
        return self.driver.find_element("xpath", "//table[@id='listing']//thead//th[normalize-space(.)='%s']" % word)

    def column(self, word, attribute=None):
        """The cells of the column headed `word`, top to bottom, of the rows
        drawn: their text, or their `attribute`."""
        return self.js("""
            var heads = Array.prototype.map.call(document.querySelectorAll('#listing thead th'),
                                                 function (th) { return th.textContent.trim(); });
            var c = heads.indexOf(arguments[0]), attribute = arguments[1];
            return Array.prototype.map.call(document.querySelectorAll('#listing tbody tr:not(.pad)'), function (tr) {
              var td = tr.cells[c];
              return attribute ? td.getAttribute(attribute) : td.textContent;
            });""", word, attribute)

    def drawn(self):
        """The rows drawn: [aria-rowindex, name, size] for each, and whether
        each lies in the table's box or near it."""
        return self.js("""
            return Array.prototype.map.call(document.querySelectorAll('#listing tbody tr:not(.pad)'), function (tr) {
              return [Number(tr.getAttribute('aria-rowindex')), tr.cells[1].textContent, tr.cells[2].textContent];
            });""")

    def visible(self):
        """The aria-rowindex of the rows wholly in the table's box, below its heading."""
        return self.js("""
            var wrap = document.getElementById('wrap').getBoundingClientRect();
            var head = document.querySelector('#listing thead th').getBoundingClientRect();  // it sticks
            return Array.prototype.filter.call(document.querySelectorAll('#listing tbody tr:not(.pad)'),
              function (tr) {
                var r = tr.getBoundingClientRect();
                return r.top >= head.bottom - 1 && r.bottom <= wrap.bottom + 1;
              }).map(function (tr) { return Number(tr.getAttribute('aria-rowindex')); });""")

    def scroll(self, where):
        """Scrolls the table's box to `where` (0 the top, 1 the end) and waits
        for the rows there to be drawn."""
        self.js("var w = document.getElementById('wrap');"
                " w.scrollTop = arguments[0] * (w.scrollHeight - w.clientHeight);", where)
        self.driver.execute_async_script("var done = arguments[arguments.length - 1];"
                                         "requestAnimationFrame(function () { requestAnimationFrame(done); });")

    def shown(self):
        return self.driver.find_element("id", "shown").text

    def check_order(self, expected):
        """The rows drawn at the start, the middle and the end of the table
        are expected[i] at aria-rowindex i + 2: (name, size) pairs."""
        n = len(expected)
        self.assertEqual(self.js("return document.getElementById('listing').getAttribute('aria-rowcount');"),
                         str(n + 1))
        for where in (0, 0.5, 1):
            self.scroll(where)
            rows = self.drawn()
            self.assertTrue(0 < len(rows) < 200, len(rows))
            indices = [r[0] for r in rows]
            self.assertEqual(indices, list(range(indices[0], indices[0] + len(rows))))
            self.assertEqual([tuple(r[1:]) for r in rows], expected[indices[0] - 2:indices[-1] - 1])
            seen = self.visible()
            self.assertTrue(seen, where)
            if where == 0:
                self.assertEqual(seen[0], 2)
            elif where == 1:
                self.assertEqual(seen[-1], n + 1)
            else:
                self.assertLess(abs((seen[0] + seen[-1]) / 2 - (n + 2) / 2), len(seen) + 2)

    def test_rows_sort_and_search(self):
        page = run_pfhls(self.pfhls, self.folder, directory(ENTRIES), "PFHDIR.PFH")
        d = self.open(page)
        self.assertEqual(len(d.find_elements("css selector", "table#listing")), 1)
        self.assertEqual(len(self.drawn()), ROWS)
        self.assertEqual([th.text.strip() for th in d.find_elements("css selector", "#listing thead th")],
                         ["File", "Name", "Size", "Upload (UTC)", "Source", "Destination", "Title"])
        # Headings stand as their cells: numbers and times to the right.
        self.assertEqual(self.js("""return Array.prototype.map.call(document.querySelectorAll('#listing thead th'),
                                    function (th) { return getComputedStyle(th).textAlign; });"""),
                         ["right", "left", "right", "right", "left", "left", "left"])
        self.assertEqual(self.shown(), "%d of %d rows shown, total size %s bytes" % (ROWS, ROWS, format(TOTAL, ",")))
        self.assertIn("Made from PFHDIR.PFH by pfhls at ", d.page_source)

        # By size: the row without one first, then by value (120000 after
        # 3000, not before it as text); again: reversed.
        by_size = sorted((e for e in ENTRIES), key=lambda e: (e[2] is not None, e[2] or 0))
        expected = ["-" if e[2] is None else str(e[2]) for e in by_size]
        self.heading("Size").click()
        self.assertEqual(self.column("Size"), expected)
        self.assertEqual(self.heading("Size").get_attribute("aria-sort"), "ascending")
        self.heading("Size").click()
        self.assertEqual(self.column("Size"), expected[::-1])
        self.assertEqual(self.heading("Size").get_attribute("aria-sort"), "descending")
        # Times by value, file numbers by value (0x200 after 0x104).
        self.heading("File").click()
        self.assertEqual(self.column("File"), ["%x" % e[0] for e in ENTRIES])

        # The search, in any case, over every column; the line follows.
        box = d.find_element("id", "search")
        self.assertTrue(box.is_displayed())
        self.assertIn("phrase", box.get_attribute("placeholder"))
        box.send_keys("bEaCoN")
        self.assertEqual(self.column("Name"), ["BEACON.TXT", "BIG.TXT"])
        self.assertEqual(self.shown(), "2 of %d rows shown, total size 123,000 bytes" % ROWS)
        box.send_keys(" rep")
        self.assertEqual(self.column("Name"), ["BEACON.TXT"])
        self.assertEqual(self.shown(), "1 of %d rows shown, total size 3,000 bytes" % ROWS)
        self.assertEqual(self.js("return document.getElementById('listing').getAttribute('aria-rowcount');"), "2")
        # Words: each in some column, in any order; a quoted phrase as one.
        for query, names in (("elements ORBITAL", ["KEPS.TXT"]), ("g9xbb orbital", ["KEPS.TXT"]),
                             ('"orbital elements"', ["KEPS.TXT"]), ('"elements orbital"', []),
                             ('"beacon report" g9xaa', ["BEACON.TXT"]), ("beacon g9xbb", []),
                             ("2023-11-14", ["BEACON.TXT"]), ("keps.txt 250", ["KEPS.TXT"])):
            box.clear()
            box.send_keys(query)
            self.assertEqual(self.column("Name"), names, query)
        box.clear()
        box.send_keys("g9xaa")
        self.assertEqual(self.column("Source"), ["G9XAA", "G9XAA"])
        box.send_keys(" nothing like it")
        self.assertEqual(self.column("Name"), [])
        self.assertEqual(self.shown(), "0 of %d rows shown, total size 0 bytes" % ROWS)
        # Sorting keeps the search.
        box.clear()
        box.send_keys("G9XAA")
        self.heading("Size").click()
        self.assertEqual(self.column("Size"), ["3000", "120000"])
        self.assertEqual(self.shown(), "2 of %d rows shown, total size 123,000 bytes" % ROWS)

    def test_chart(self):
        page = run_pfhls(self.pfhls, self.folder, directory(ENTRIES), "CHART.PFH")
        d = self.open(page)
        # A bar for each day with uploads, each titled with its day and
        # count, apart from one another; a date axis and a scale.
        titles = self.js("return Array.prototype.map.call(document.querySelectorAll('#chart svg rect'),"
                         " function (r) { return r.textContent; });")
        self.assertEqual(titles, ["2023-11-14: 1 upload", "2023-11-15: 1 upload", "2023-11-17: 2 uploads",
                                  "2023-11-18: %d uploads" % len(HOSTILE)])
        bars = self.js("return Array.prototype.map.call(document.querySelectorAll('#chart svg rect'),"
                       " function (r) { var b = r.getBoundingClientRect(); return [b.left, b.right]; });")
        for (_, right), (left, _) in zip(bars, bars[1:]):
            self.assertGreater(left - right, 1)
        labels = self.js("return Array.prototype.map.call(document.querySelectorAll('#chart svg text'),"
                         " function (t) { return t.textContent; });")
        self.assertIn("2023-11-14", labels)
        self.assertIn("2023-11-18", labels)
        self.assertIn(str(len(HOSTILE)), labels)  # the scale's top
        self.assertIn("Uploads per day, 2023-11-14 to 2023-11-18 (4 days with uploads, at most 7 a day)",
                      d.find_element("css selector", "#chart figcaption").text)
        # Counts alike: still a bar a day.
        alike = [(0x300 + i, b"D%d" % i, 1, T0 + i * DAY, b"G9XAA", b"daily") for i in range(8)]
        self.open(run_pfhls(self.pfhls, self.folder, directory(alike), "ALIKE.PFH"))
        self.assertEqual(self.js("return document.querySelectorAll('#chart svg rect').length;"), 8)
        # The chart follows the search.
        self.open(page)
        d.find_element("id", "search").send_keys("beacon")
        self.assertEqual(self.js("return Array.prototype.map.call(document.querySelectorAll('#chart svg rect'),"
                                 " function (r) { return r.textContent; });"),
                         ["2023-11-14: 1 upload", "2023-11-17: 1 upload"])

    def test_many_rows_drawn_as_they_come(self):
        page = run_pfhls(self.pfhls, self.folder, directory(MANY_ENTRIES), "MANY.PFH")
        d = self.open(page)
        self.assertEqual(self.shown(), "%d of %d rows shown, total size %s bytes" %
                         (MANY, MANY, format(sum(e[2] for e in MANY_ENTRIES), ",")))
        name = lambda e: (e[1] + b".TXT").decode()
        self.check_order([(name(e), str(e[2])) for e in MANY_ENTRIES])
        # Each kind of column, over more rows than are drawn: numbers and
        # times by value, text by text; equal keys in the page's order,
        # reversed or not.
        cases = (("Size", lambda e: e[2]), ("Upload (UTC)", lambda e: e[3]), ("File", lambda e: e[0]),
                 ("Source", lambda e: e[4]), ("Title", lambda e: e[5]))
        for word, key in cases:
            up = sorted(MANY_ENTRIES, key=key)
            self.heading(word).click()
            self.check_order([(name(e), str(e[2])) for e in up])
            self.heading(word).click()
            down = sorted(MANY_ENTRIES, key=key, reverse=True)  # stable: ties keep their order
            self.check_order([(name(e), str(e[2])) for e in down])
        # A search over them: the rows found, in the order chosen.
        box = d.find_element("id", "search")
        box.send_keys("weather g9x05")
        found = [e for e in down if b"weather" in e[5] and e[4] == b"G9X05"]
        self.assertEqual(self.shown().split(" rows")[0], "%d of %d" % (len(found), MANY))
        self.check_order([(name(e), str(e[2])) for e in found])

    def test_damage_box(self):
        good = directory(ENTRIES[:2])
        cut = b"\xaa\x55\x01\x04\x00\x01\x00\x00\x00\x22\x05ab"  # an item running past the end
        damaged = good + b"\x01\x02\x03" + directory(ENTRIES[2:3]) + cut
        stderr = ("pfhls: DAMAGED.PFH: skipped 3 bytes at offset %d\n"
                  "pfhls: DAMAGED.PFH: header cut off at offset %d\n" % (len(good), len(damaged) - len(cut)))
        page = run_pfhls(self.pfhls, self.folder, damaged, "DAMAGED.PFH", status=1, stderr=stderr)
        d = self.open(page)
        box = d.find_element("id", "reports")
        self.assertTrue(box.is_displayed())
        self.assertEqual([li.text for li in box.find_elements("css selector", "li")],
                         [line[len("pfhls: "):] for line in stderr.splitlines()])
        self.assertIn("2 reports", box.text)
        self.assertLess(box.rect["y"], d.find_element("id", "wrap").rect["y"])
        self.assertEqual(len(self.drawn()), 3)
        # An intact input: no box.
        self.open(run_pfhls(self.pfhls, self.folder, good, "INTACT.PFH"))
        self.assertEqual(d.find_elements("id", "reports"), [])

    def test_no_page_for_an_unreadable_input(self):
        emulator = os.environ.get("PFH_TEST_EMULATOR", "").split()
        r = subprocess.run(emulator + [self.pfhls, "--html", "NOT-THERE.PFH"], cwd=self.folder,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (2, b"", b"pfhls: NOT-THERE.PFH: No such file or directory\n"))

    def test_hostile_titles_run_nothing_and_show_literally(self):
        ending = ["</script><script>window.pwned=9</script>", "<!-- a comment", "]]> <![CDATA[ x",
                  "line\u2028separated\u2029paragraph", "</SCRIPT >", '\\u003c/script>']
        entries = ENTRIES + [(0x400 + i, b"E%d" % i, 1, T0, b"X1YYY", t.encode()) for i, t in enumerate(ending)]
        page = run_pfhls(self.pfhls, self.folder, directory(entries), "HOSTILE.PFH")
        block = data_block(page)
        for bad in ("<", ">", "&", "\u2028", "\u2029"):
            self.assertNotIn(bad, block)
        d = self.open(page)
        for word in ("Title", "Size", "Title"):
            self.heading(word).click()
        for cell in d.find_elements("css selector", "#listing tbody td"):
            d.execute_script("arguments[0].dispatchEvent(new MouseEvent('mouseover', {bubbles: true}))", cell)
        self.assertIsNone(self.js("return window.pwned === undefined ? null : String(window.pwned);"))
        titles = self.column("Title")
        # As on a terminal: a backslash doubled, a line separator as its bytes.
        for t in HOSTILE + ending[:3] + ["</SCRIPT >", "\\\\u003c/script>",
                                         "line\\xe2\\x80\\xa8separated\\xe2\\x80\\xa9paragraph"]:
            self.assertIn(t, titles)
        self.assertIn("No size \\e[2J here \\xe9", titles)
        self.assertEqual(self.shown().split(" ")[0], str(len(entries)))
        # The page's own elements only: no image, link, frame, object, or
        # third script; no attribute that handles an event or names a URL.
        self.assertEqual(self.js("return document.scripts.length;"), 2)
        self.assertEqual(self.js("""
            return Array.prototype.filter.call(document.querySelectorAll('*'), function (e) {
              return /^(img|a|iframe|link|object|embed|frame|base|form|audio|video|source|image|use)$/i
                       .test(e.localName) ||
                     Array.prototype.some.call(e.attributes, function (a) {
                       return /^on|^(src|href|srcset|xlink:href|action|data|poster|background)$/i.test(a.name);
                     });
            }).map(function (e) { return e.outerHTML.slice(0, 80); });"""), [])
        self.assertEqual(self.js("return performance.getEntriesByType('resource').map(function (e) { return e.name; });"),
                         [])
    def test_state_column(self):
        # A downloads folder with a file in each state but missing, on the
        # page of the built pfhls --have: the State column after File, each
        # state's word in its colour.
        names = ["have", "differs", "damaged", "missing"]
        size = dict(zip(names, STATE_SIZES))
        folder = os.path.join(self.folder, "state")
        downloads = os.path.join(folder, "downloads")
        os.makedirs(downloads)
        for name, data in LOCAL_FILES.items():
            with open(os.path.join(downloads, name), "wb") as f:
                f.write(data)
        page = run_pfhls(self.pfhls, folder, b"".join(STATE_DIRECTORY), "PFHDIR.PFH", "--have=downloads")
        d = self.open(page)
        self.assertEqual([th.text.strip() for th in d.find_elements("css selector", "#listing thead th")],
                         ["File", "State", "Name", "Size", "Upload (UTC)", "Source", "Destination", "Title"])
        self.assertEqual(self.column("State"), names)
        colours = self.js("""
            return Array.prototype.map.call(document.querySelectorAll('#listing tbody tr:not(.pad) td:nth-child(2)'),
                                            function (td) {
              return getComputedStyle(td).backgroundColor;
            });""")
        self.assertEqual(len(set(colours)), 4, colours)  # each state its colour
        self.heading("State").click()
        self.assertEqual(self.column("State"), ["damaged", "differs", "have", "missing"])
        self.heading("Size").click()
        by_size = sorted(names, key=lambda n: size[n])
        self.assertEqual(self.column("State"), by_size)
        self.assertEqual(self.column("Size"), [str(size[n]) for n in by_size])
        box = d.find_element("id", "search")
        box.send_keys("MISS")
        self.assertEqual(self.column("State"), ["missing"])
        self.assertEqual(self.shown(), "1 of 4 rows shown, total size %s bytes" % format(size["missing"], ","))
        box.clear()
        box.send_keys("onerror")
        self.assertEqual(self.column("Title"), [STATE_TITLES["missing"]])
        self.assertIsNone(self.js("return window.pwned === undefined ? null : String(window.pwned);"))

        # The local file's path as a text column, shown literally.
        page = run_pfhls(self.pfhls, folder, b"".join(STATE_DIRECTORY), "PFHDIR.PFH", "--have=downloads",
                         "--columns=file_number,local,state", "--state=have,missing")
        d = self.open(page)
        self.assertEqual([th.text.strip() for th in d.find_elements("css selector", "#listing thead th")],
                         ["File", "Local", "State"])
        self.assertEqual(self.column("Local"), ["downloads/" + HOSTILE_NAME, "-"])
        self.heading("Local").click()
        self.assertEqual(self.column("State"), ["missing", "have"])  # the missing path first
        for cell in d.find_elements("css selector", "#listing tbody td"):
            d.execute_script("arguments[0].dispatchEvent(new MouseEvent('mouseover', {bubbles: true}))", cell)
        self.assertIsNone(self.js("return window.pwned === undefined ? null : String(window.pwned);"))
        self.assertEqual(self.js("return document.images.length + document.scripts.length;"), 2)

    def test_other_text_in_a_state_column(self):
        # Made by the renderer alone: pfhls gives only the four words, but
        # any other text in a State column is text, and not coloured.
        page = os.path.join(self.folder, "sample.html")
        with open(page, "wb") as out:
            subprocess.run(os.environ.get("PFH_TEST_EMULATOR", "").split() + [self.sample], stdout=out, check=True)
        d = self.open(page)
        states = self.column("State")
        self.assertEqual(states, ["have", "differs", "damaged", "missing", 'odd" onmouseover="window.pwned=1'])
        colours = self.js("""
            return Array.prototype.map.call(document.querySelectorAll('#listing tbody tr:not(.pad) td:nth-child(2)'),
                                            function (td) {
              return getComputedStyle(td).backgroundColor;
            });""")
        self.assertEqual(len(set(colours[:4])), 4, colours)
        self.assertNotIn(colours[4], colours[:4])
        for cell in d.find_elements("css selector", "#listing tbody td"):
            d.execute_script("arguments[0].dispatchEvent(new MouseEvent('mouseover', {bubbles: true}))", cell)
        self.assertIsNone(self.js("return window.pwned === undefined ? null : String(window.pwned);"))
        self.assertEqual(self.column("Title")[4], "<img src=x onerror=window.pwned=1>")

    def test_without_the_script(self):
        # More rows than the page shows without script: the first of them
        # in a plain table, and a line saying that the rest needs script.
        page = run_pfhls(self.pfhls, self.folder, directory(MANY_ENTRIES), "PLAIN.PFH", "--have=.")
        driver, profile = start_browser(script=False)
        try:
            driver.get(url(page))
            rows = driver.find_elements("css selector", "tbody tr")
            self.assertEqual(len(rows), 1000)
            self.assertTrue(all(r.is_displayed() for r in rows[:3]))
            self.assertEqual(rows[0].text.split()[:3], ["1000", "missing", "M0000.TXT"])
            self.assertEqual(rows[-1].text.split()[:3], ["13e7", "missing", "M0999.TXT"])
            self.assertFalse(driver.find_element("id", "search").is_displayed())  # of no use without the script
            self.assertFalse(driver.find_element("id", "listing").is_displayed())
            total = sum(e[2] for e in MANY_ENTRIES[:1000])
            self.assertEqual(driver.find_element("id", "shown").text,
                             "1000 of %d rows shown, total size %s bytes" % (MANY, format(total, ",")))
            self.assertEqual(driver.find_element("id", "states").text,
                             "States: 0 have, 0 differs, 0 damaged, 1,000 missing")
            self.assertEqual(driver.find_element("id", "more").text,
                             "The first 1,000 of 2,500 rows are shown; the others need script.")
        finally:
            driver.quit()
            shutil.rmtree(profile, ignore_errors=True)
        # With the script: all of them, and no such line.
        d = self.open(page)
        self.assertEqual(self.shown().split(",")[0], "%d of %d rows shown" % (MANY, MANY))
        self.assertEqual(self.driver.find_element("id", "states").text,
                         "States: 0 have, 0 differs, 0 damaged, 2,500 missing")
        self.assertEqual(d.find_elements("id", "more"), [])

    def test_narrow_window(self):
        page = run_pfhls(self.pfhls, self.folder, directory(MANY_ENTRIES), "NARROW.PFH")
        self.driver.set_window_size(380, 800)
        try:
            self.open(page)
            # The page itself does not scroll sideways; the table scrolls in
            # its box, and still draws the rows in view.
            self.assertLessEqual(self.js("return document.documentElement.scrollWidth;"),
                                 self.js("return document.documentElement.clientWidth;"))
            self.assertGreater(self.js("return document.getElementById('wrap').scrollWidth;"),
                               self.js("return document.getElementById('wrap').clientWidth;"))
            self.scroll(1)
            self.assertEqual(self.visible()[-1], MANY + 1)
            self.assertEqual(self.drawn()[-1][1], "M%04d.TXT" % (MANY - 1))
        finally:
            self.driver.set_window_size(1200, 900)

    def test_scale_figures(self):
        n = 10_000
        entries = [(i + 1, b"F%05X" % i, (i * 7919) % 100_000, T0 + (i % 365) * DAY + i, b"G9X%02d" % (i % 97),
                    b"Title of file number %d, a line of ordinary length" % i) for i in range(n)]
        page = run_pfhls(self.pfhls, self.folder, directory(entries), "BIG.PFH")
        empty = run_pfhls(self.pfhls, self.folder, b"", "EMPTY.PFH")
        per_row = (os.path.getsize(page) - os.path.getsize(empty)) / n
        d = self.open(page)
        opened = self.js("var t = performance.getEntriesByType('navigation')[0]; return t.loadEventEnd - t.startTime;")
        self.assertEqual(self.shown().split(" rows")[0], "%d of %d" % (n, n))
        sorted_ms = self.js("""
            var th = arguments[0], t = performance.now();
            th.click();
            document.body.offsetHeight;  // the layout after the sort
            return performance.now() - t;""", self.heading("Size"))
        again_ms = self.js("""
            var th = arguments[0], t = performance.now();
            th.click();
            document.body.offsetHeight;
            return performance.now() - t;""", self.heading("Size"))
        self.assertEqual(self.column("Size")[0], str(max(e[2] for e in entries)))
        print("\nscale: %d headers: page %d bytes (%.0f bytes a row); opened in %.0f ms; sorted by Size in %.0f ms, "
              "reversed in %.0f ms" % (n, os.path.getsize(page), per_row, opened, sorted_ms, again_ms), flush=True)


def main():
    if len(sys.argv) != 3:
        print("usage: html_browser_test.py PFHLS HTML_SAMPLE_PAGE", file=sys.stderr)
        return 2
    try:
        driver, profile = start_browser()
    except Unavailable as e:
        print("skipped: %s" % e, flush=True)
        return 1 if os.environ.get("PFH_REQUIRE_BROWSER") == "1" else SKIPPED
    Browser.driver = driver
    Browser.pfhls, Browser.sample = (os.path.abspath(a) for a in sys.argv[1:3])
    Browser.folder = tempfile.mkdtemp(prefix="pfhls-html-")
    try:
        result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(Browser.folder, ignore_errors=True)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
