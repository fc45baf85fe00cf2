#!/usr/bin/env python3
"""escape_table.py: makes cli/escape_table.h, the characters that escaping
never shows as they are, from the Unicode Character Database.

The characters, merged into ranges in order:
  - the general categories Cc (controls), Cf (format characters), Zl and Zp
    (line and paragraph separators), from UnicodeData.txt;
  - every Default_Ignorable_Code_Point, from DerivedCoreProperties.txt (the
    variation selectors, the fillers, the combining grapheme joiner, the
    tags, and the code points kept for more of them);
  - the characters below (BLANKS), which draw as a blank or as nothing
    though they are no spaces (general category Zs, which stay shown), each
    checked against its name in UnicodeData.txt.

  python3 cli/escape_table.py [--ucd DIR] > cli/escape_table.h
  python3 cli/escape_table.py [--ucd DIR] --check cli/escape_table.h

DIR is where Debian's unicode-data puts the files, /usr/share/unicode, by
default. --check exits with 1 when the header is not what the files give,
and with 77 (a skipped test) when the files are not there.
"""

import argparse
import os
import re
import sys

# Drawn as a blank or as nothing, yet neither a space nor default-ignorable.
BLANKS = {
    0x2800: "BRAILLE PATTERN BLANK",
    0x303F: "IDEOGRAPHIC HALF FILL SPACE",
    0x13441: "EGYPTIAN HIEROGLYPH FULL BLANK",
    0x13442: "EGYPTIAN HIEROGLYPH HALF BLANK",
    0x16FE4: "KHITAN SMALL SCRIPT FILLER",
    0x1D159: "MUSICAL SYMBOL NULL NOTEHEAD",
}
CATEGORIES = {"Cc", "Cf", "Zl", "Zp"}


def read_unicode_data(path):
    """Code point to (name, category); the ranges given as First/Last pairs
    are left out (none of them is in the categories taken)."""
    chars = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            chars[int(fields[0], 16)] = (fields[1], fields[2])
    return chars


def read_property(path, prop):
    """The code points with `prop`, and the file's version."""
    points = set()
    version = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"# DerivedCoreProperties-(\d+\.\d+\.\d+)\.txt", line)
            if m:
                version = m.group(1)
            data = line.split("#")[0].strip()
            if not data:
                continue
            points_text, name = [p.strip() for p in data.split(";")]
            if name != prop:
                continue
            first, _, last = points_text.partition("..")
            points.update(range(int(first, 16), int(last or first, 16) + 1))
    return points, version


def ranges(points):
    out = []
    for c in sorted(points):
        if out and out[-1][1] + 1 == c:
            out[-1][1] = c
        else:
            out.append([c, c])
    return out


def header(ucd):
    chars = read_unicode_data(os.path.join(ucd, "UnicodeData.txt"))
    ignorable, version = read_property(os.path.join(ucd, "DerivedCoreProperties.txt"),
                                       "Default_Ignorable_Code_Point")
    for c, name in BLANKS.items():
        if chars.get(c, ("",))[0] != name:
            sys.exit("escape_table.py: U+%04X is not %s in this database" % (c, name))
    points = {c for c, (_, cat) in chars.items() if cat in CATEGORIES} | ignorable | set(BLANKS)

    def named(c):
        if c not in chars:
            return "unassigned"
        return "control" if chars[c][1] == "Cc" else chars[c][0].lower()

    lines = [
        "// escape_table.h: the characters that escaping never shows as they are",
        "// (see escape.h). Made by escape_table.py from the Unicode Character",
        "// Database %s; do not edit, run the script again." % version,
        "#ifndef CLI_ESCAPE_TABLE_H_",
        "#define CLI_ESCAPE_TABLE_H_",
        "",
        "#include <array>",
        "",
        "namespace cli {",
        "",
        "inline constexpr const char* kUnicodeVersion = \"%s\";" % version,
        "",
        "struct CodeRange {",
        "    char32_t first;",
        "    char32_t last;  // inclusive",
        "};",
        "",
    ]
    table = ranges(points)
    lines.append("inline constexpr std::array<CodeRange, %d> kEscapedCharacters = {{" % len(table))
    for first, last in table:
        span = "{0x%04X, 0x%04X}," % (first, last)
        what = named(first) if first == last else "%s .. %s" % (named(first), named(last))
        lines.append(("    %-20s // %s" % (span, what))[:119].rstrip())
    lines += ["}};", "", "}  // namespace cli", "", "#endif  // CLI_ESCAPE_TABLE_H_", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ucd", default="/usr/share/unicode")
    parser.add_argument("--check", metavar="HEADER")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.ucd, "DerivedCoreProperties.txt")):
        print("escape_table.py: no Unicode Character Database in %s (package unicode-data)" % args.ucd)
        sys.exit(77 if args.check else 1)
    text = header(args.ucd)
    if not args.check:
        sys.stdout.write(text)
        return
    with open(args.check, encoding="utf-8") as f:
        if f.read() != text:
            print("escape_table.py: %s is not what the database gives; make it again:" % args.check)
            print("  python3 cli/escape_table.py > cli/escape_table.h")
            sys.exit(1)


if __name__ == "__main__":
    main()
