#!/usr/bin/python3
"""The page of `pfhls --html` at size: pfhls's time and peak memory making
the pages of server directories of 10,000, 100,000 and 500,000 headers
(make_big server), and of --sort and --latest on them and on 16 MiB of
5-byte headers; then each page in headless Chromium (as the browser test
starts it): the page's bytes a row beyond the rows' own text, the time to
open it (navigation start to the end of the load event, by which the
script has drawn the first rows), to sort it by Size and by Title (the
click to the end of the layout), to answer each keystroke of a search, and
the renderer's peak memory (VmHWM).

    /usr/bin/python3 bench/page_bench.py [BUILD] [COUNT]...

BUILD is the build folder (default build), COUNT the numbers of headers
(default 10000 100000 500000). docs/performance.md has the figures.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "pfhls"))
import html_browser_test  # noqa: E402  (start_browser)


def run(args, cwd, out):
    """Runs `args` with standard output to the file `out`: the seconds it
    took and its peak memory in kB (by /usr/bin/time, as this process's
    own size would count for a child it forks)."""
    with open(out, "wb") as f:
        start = time.monotonic()
        r = subprocess.run(["/usr/bin/time", "-f", "%M"] + args, cwd=cwd, stdout=f, stderr=subprocess.PIPE)
        took = time.monotonic() - start
    if r.returncode != 0:
        raise SystemExit("%s: status %d: %s" % (" ".join(args), r.returncode, r.stderr.decode()))
    return took, int(r.stderr.split()[-1])


def own_text(page):
    """The rows and the bytes of their own text (each cell as the page
    shows it, in UTF-8), from the page's data block."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    start = text.index('id="rows">') + len('id="rows">')
    rows = json.loads(text[start:text.index("</script>", start)])
    heads = text[text.index("<thead>"):text.index("</thead>")]
    kinds = [part.split('"')[0] for part in heads.split('data-kind="')[1:]]
    total = 0
    for row in rows:
        for kind, cell in zip(kinds, row):
            if cell is None:
                total += 1
            elif isinstance(cell, list):
                total += len(cell[1].encode())
            elif isinstance(cell, str):
                total += len(cell.encode())
            else:
                total += 16 if kind == "time" else len(str(cell))
    return len(rows), total


def renderers(root):
    """The pids of the renderer processes below the process `root`."""
    children = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(ppid, []).append(int(pid))
        except (OSError, ValueError, IndexError):
            pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        for child in children.get(pid, []):
            todo.append(child)
            try:
                with open("/proc/%d/cmdline" % child, "rb") as f:
                    if b"--type=renderer" in f.read():
                        found.append(child)
            except OSError:
                pass
    return found


def peak_kb(pids):
    peak = 0
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
    return peak


def in_browser(page):
    driver, profile = html_browser_test.start_browser(1200, 900)
    try:
        driver.get("file://" + page)
        opened = driver.execute_script(
            "var t = performance.getEntriesByType('navigation')[0]; return t.loadEventEnd - t.startTime;")
        click = """
            var th = arguments[0], t = performance.now();
            th.click();
            document.body.offsetHeight;
            return performance.now() - t;"""
        heading = "//table[@id='listing']//thead//th[normalize-space(.)='%s']"
        sorts = [driver.execute_script(click, driver.find_element("xpath", heading % word))
                 for word in ("Size", "Title", "Title")]
        keystrokes = []
        for word in ("kepler", "net report"):
            for n in range(1, len(word) + 1):
                keystrokes.append(driver.execute_script("""
                    var box = document.getElementById('search'), t = performance.now();
                    box.value = arguments[0];
                    box.dispatchEvent(new Event('input'));
                    document.body.offsetHeight;
                    return performance.now() - t;""", word[:n]))
        shown = driver.find_element("id", "shown").text
        memory = peak_kb(renderers(driver.service.process.pid))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return opened, sorts, keystrokes, shown, memory


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build"))
    counts = [int(c) for c in sys.argv[2:]] or [10_000, 100_000, 500_000]
    pfhls = os.path.join(build, "pfhls", "pfhls")
    make_big = os.path.join(build, "bench", "make_big")
    folder = tempfile.mkdtemp(prefix="pfhls-page-bench-")
    try:
        subprocess.run([make_big, "pfhdir", str((16 << 20) - 1), "5", "TINY.PFH"], cwd=folder, check=True)
        tiny = (16 << 20) // 5
        for options in (["--html"], ["--html", "--sort=title"], ["--sort=size"], ["--latest"]):
            took, kb = run([pfhls] + options + ["TINY.PFH"], folder, os.path.join(folder, "out"))
            print("16 MiB of 5-byte headers (%d): pfhls %s: %.2f s, %d kB" % (tiny, " ".join(options), took, kb))
        for count in counts:
            name = "S%d.PFH" % count
            subprocess.run([make_big, "server", str(count), name], cwd=folder, check=True)
            for options in (["--sort=title"], ["--sort=size"], ["--latest"], ["--html", "--sort=title"]):
                took, kb = run([pfhls] + options + [name], folder, os.path.join(folder, "out"))
                print("%d headers: pfhls %s: %.2f s, %d kB" % (count, " ".join(options), took, kb))
            page = os.path.join(folder, "page%d.html" % count)
            took, kb = run([pfhls, "--html", name], folder, page)
            rows, text = own_text(page)
            size = os.path.getsize(page)
            print("%d headers: pfhls --html: %.2f s, %d kB; page %d bytes, %.0f bytes a row, %.0f beyond the rows' "
                  "text" % (count, took, kb, size, size / rows, (size - text) / rows))
            opened, sorts, keystrokes, shown, memory = in_browser(page)
            print("%d headers: opened in %.0f ms; sorted by Size in %.0f ms, by Title in %.0f ms, reversed in %.0f ms;"
                  " keystrokes %.0f to %.0f ms (%s); renderer peak %d kB" %
                  (count, opened, sorts[0], sorts[1], sorts[2], min(keystrokes), max(keystrokes), shown, memory),
                  flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
