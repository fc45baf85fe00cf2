#!/usr/bin/python3
"""Makes docs/pfhls-html.png, the README's picture of `pfhls --html`: the page
of the example directory (examples/PFHDIR.PFH) in headless Chromium, as the
browser test starts it. Run by hand after a change to the page, from the
top of the tree, with the built pfhls:

    /usr/bin/python3 docs/screenshot.py [build/pfhls/pfhls]

It needs Debian's chromium, chromium-driver and python3-selenium (hence
/usr/bin/python3).
"""
import os
import shutil
import subprocess
import sys
import tempfile

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "pfhls"))
import html_browser_test  # noqa: E402  (start_browser)


def main():
    pfhls = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build", "pfhls", "pfhls"))
    folder = tempfile.mkdtemp(prefix="pfhls-screenshot-")
    try:
        shutil.copy(os.path.join(top, "examples", "PFHDIR.PFH"), folder)
        page = os.path.join(folder, "directory.html")
        with open(page, "wb") as out:
            subprocess.run([pfhls, "--html", "PFHDIR.PFH"], cwd=folder, stdout=out, check=True)
        try:
            driver, profile = html_browser_test.start_browser(1200, 900)
        except html_browser_test.Unavailable as e:
            print("screenshot.py: %s" % e, file=sys.stderr)
            return 2
        try:
            driver.get("file://" + page)
            driver.find_element("xpath", "//thead//th[normalize-space(.)='Upload (UTC)']").click()
            target = os.path.join(top, "docs", "pfhls-html.png")
            if not driver.save_screenshot(target):
                print("screenshot.py: no screenshot taken", file=sys.stderr)
                return 2
            print(target)
        finally:
            driver.quit()
            shutil.rmtree(profile, ignore_errors=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
