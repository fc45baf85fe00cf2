// Tests of the pfhdump program, run as built in a fresh folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"
#include "tests/program.h"
#include "tests/ucd.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::completed;
using pfh_bytes::item;
using pfh_bytes::le16;
using pfh_bytes::le32;
using pfh_bytes::sum16;

// A complete PFH file: items 1, 2, 4, 9, 10, 11, 34 and an unknown 0x30, with
// the size, offset and checksums right.
std::string complete_file(const std::string& body) {
    return completed(pfh_bytes::header({item(1, le32(0x1a2b)), item(2, "REPORT  "), item(4, le32(0)), item(9, le16(0)),
                                        item(10, le16(0)), item(11, le16(0)), item(34, "Station report"),
                                        item(0x30, bytes({1, 0xAB}))}),
                     body);
}

class PfhdumpTest : public testing::Test {
  protected:
    program::Result dump(std::vector<std::string> args) { return program::run(PFHDUMP_PATH, args, dir_.path()); }
    void file(const std::string& name, const std::string& content) { program::write_file(dir_.file(name), content); }
    program::TempDir dir_;
};

std::string hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", v);
    return b;
}

TEST_F(PfhdumpTest, SinglePfhFileIntact) {
    std::string f = complete_file("hello, world\n");
    file("REPORT.PFH", f);
    std::uint8_t stored[2];
    ASSERT_EQ(pfh_get_item(10, reinterpret_cast<std::uint8_t*>(f.data()), 2, stored), 0);
    const std::string header_sum = hex(stored[0] | stored[1] << 8u);
    const std::string body_sum = hex(sum16("hello, world\n"));
    const program::Result r = dump({"REPORT.PFH"});
    EXPECT_EQ(r.out,
              "REPORT.PFH: PFH file, header 67 bytes, body 13 bytes\n"
              "  file number       0x1a2b\n"
              "  file name         REPORT  \n"
              "  file size         80\n"
              "  body checksum     " +
                  body_sum +
                  "\n"
                  "  header checksum   " +
                  header_sum +
                  "\n"
                  "  body offset       67\n"
                  "  title             Station report\n"
                  "  item 0x0030       01 ab \n"
                  "  checks:\n"
                  "  file size         ok (stored 80, computed 80)\n"
                  "  body offset       ok (stored 67, computed 67)\n"
                  "  body checksum     ok (stored " +
                  body_sum + ", computed " + body_sum +
                  ")\n"
                  "  header checksum   ok (stored " +
                  header_sum + ", computed " + header_sum +
                  ")\n"
                  "REPORT.PFH: intact\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(PfhdumpTest, DamageIsFoundAndTold) {
    std::string bad_body = complete_file("hello, world\n");
    bad_body.back() = 'X';
    std::string bad_size = complete_file("abc");
    bad_size += "more";
    file("BODY.PFH", bad_body);
    file("SIZE.PFH", bad_size);
    file("NOTPFH.TXT", "just text");
    const program::Result r = dump({"BODY.PFH", "SIZE.PFH", "NOTPFH.TXT"});
    EXPECT_NE(r.out.find("  body checksum     BAD"), std::string::npos);
    EXPECT_NE(r.out.find("BODY.PFH: DAMAGED\n"), std::string::npos);
    EXPECT_NE(r.out.find("  file size         BAD (stored 70, computed 74)\n"), std::string::npos);
    EXPECT_NE(r.out.find("  body checksum     BAD"), std::string::npos);
    EXPECT_NE(r.out.find("SIZE.PFH: DAMAGED\n"), std::string::npos);
    EXPECT_NE(r.out.find("NOTPFH.TXT: not a PFH file (no header at its start)\n"), std::string::npos);
    EXPECT_EQ(r.status, 1);
}

TEST_F(PfhdumpTest, DirectoryOfHeaders) {
    const std::string a = pfh_bytes::header({item(1, le32(1)), item(34, "first")});
    const std::string b = pfh_bytes::header({item(1, le32(2)), item(5, le32(0))});
    file("PFHDIR.PFH", a + b + std::string(300, '\x07') + a + bytes({0xAA, 0x55, 0x30, 0}));
    // By default every byte after damage is looked at: the third header is
    // found, and the skipped bytes hold no header.
    const program::Result salvaged = dump({"PFHDIR.PFH"});
    EXPECT_EQ(salvaged.out,
              "PFHDIR.PFH: directory of PFH headers\n"
              "header 1 at offset 0, 20 bytes\n"
              "  file number       0x1\n"
              "  title             first\n"
              "header 2 at offset 20, 19 bytes\n"
              "  file number       0x2\n"
              "  create date       uninitialized\n"
              "PFHDIR.PFH: offset 39: 300 bytes that are not a header, skipped\n"
              "header 3 at offset 339, 20 bytes\n"
              "  file number       0x1\n"
              "  title             first\n"
              "PFHDIR.PFH: offset 359: 4 bytes that are not a header, skipped\n"
              "PFHDIR.PFH: 3 headers, DAMAGED\n");
    EXPECT_EQ(salvaged.status, 1);
    // --step steps as the library's reader does, over the third header.
    const program::Result r = dump({"--step", "PFHDIR.PFH"});
    EXPECT_EQ(r.out,
              "PFHDIR.PFH: directory of PFH headers\n"
              "header 1 at offset 0, 20 bytes\n"
              "  file number       0x1\n"
              "  title             first\n"
              "header 2 at offset 20, 19 bytes\n"
              "  file number       0x2\n"
              "  create date       uninitialized\n"
              "PFHDIR.PFH: offset 39: 324 bytes that are not a header, skipped\n"
              "PFHDIR.PFH: 2 headers, DAMAGED\n");
    EXPECT_EQ(r.status, 1);

    file("CLEAN.PFH", a + b + a);
    const program::Result clean = dump({"CLEAN.PFH"});
    EXPECT_EQ(clean.out.substr(clean.out.size() - 29), "CLEAN.PFH: 3 headers, intact\n");
    EXPECT_EQ(clean.status, 0);
    const program::Result forced = dump({"--as-single", "CLEAN.PFH"});
    EXPECT_NE(forced.out.find("CLEAN.PFH: PFH file, header 20 bytes, body 39 bytes\n"), std::string::npos);
    EXPECT_EQ(forced.status, 1);
    const program::Result as_directory = dump({"--as-directory", "CLEAN.PFH"});
    EXPECT_EQ(as_directory.out, clean.out);
}

// A server keeps no entry's header checksum: a directory where none
// matches is intact without a count that reads as an error; the count is
// given only where some match and others do not.
TEST_F(PfhdumpTest, EntryChecksumsThatAServerDoesNotKeepAreNoAlarm) {
    const auto entry = [](std::uint32_t number, bool kept) {
        std::string h = pfh_bytes::header({item(1, le32(number)), item(10, le16(0))});
        const unsigned sum = (sum16(h) + (kept ? 0 : 1)) & 0xFFFF;
        return h.replace(h.size() - 5, 2, le16(sum));
    };
    const std::string kept = entry(1, true), changed = entry(2, false), changed_too = entry(3, false);
    file("SERVER.PFH", changed + changed_too);
    file("MIXED.PFH", kept + changed + changed_too);
    file("OWN.PFH", kept);
    const program::Result check = dump({"--check", "SERVER.PFH", "MIXED.PFH", "OWN.PFH"});
    EXPECT_EQ(check.out,
              "SERVER.PFH: directory of 2 headers, intact (entry checksums not kept)\n"
              "MIXED.PFH: directory of 3 headers, 2 of 3 entry checksums differ, intact\n"
              "OWN.PFH: directory of 1 header, intact\n");
    EXPECT_EQ(check.status, 0);
    const program::Result full = dump({"MIXED.PFH"});
    const std::string sum = hex(sum16(kept.substr(0, kept.size() - 5) + kept.substr(kept.size() - 3)));
    EXPECT_NE(full.out.find("  entry checksum    ok (stored " + sum + ", computed " + sum + ")\n"), std::string::npos)
        << full.out;
    EXPECT_NE(full.out.find("  entry checksum    not kept (stored "), std::string::npos) << full.out;
    EXPECT_EQ(full.out.find("differs"), std::string::npos) << full.out;
    EXPECT_EQ(full.out.substr(full.out.rfind("MIXED.PFH: ")),
              "MIXED.PFH: 3 headers, 2 of 3 entry checksums differ, intact\n");
    // The server's own directory, as it is: not one entry keeps its checksum.
    file("PFHDIR.PFH", program::read_file(PFH_EXAMPLES "/PFHDIR.PFH"));
    const program::Result sample = dump({"--check", "PFHDIR.PFH"});
    EXPECT_EQ(sample.out, "PFHDIR.PFH: directory of 360 headers, intact (entry checksums not kept)\n");
    EXPECT_EQ(sample.status, 0);
}

// A folder of downloads is checked file by file, in the order of their
// names, without following a link or opening what is not a regular file;
// -R goes into its subfolders.
TEST_F(PfhdumpTest, AFolderIsCheckedFileByFile) {
    const std::string good = complete_file("a body\n");
    std::string bad = good;
    bad.back() = '!';
    ASSERT_EQ(mkdir(dir_.file("dl").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir_.file("dl/old").c_str(), 0755), 0);
    file("dl/B.PFH", bad);
    file("dl/A.PFH", good);
    file("dl/old/C.PFH", good);
    file("elsewhere.PFH", good);
    ASSERT_EQ(symlink("../elsewhere.PFH", dir_.file("dl/link.PFH").c_str()), 0);
    ASSERT_EQ(mkfifo(dir_.file("dl/fifo.PFH").c_str(), 0644), 0);  // opened, it would wait for a writer
    ASSERT_EQ(symlink("/dev/zero", dir_.file("dl/zero.PFH").c_str()), 0);
    const std::string sums = "body checksum: stored " + hex(sum16("a body\n")) + ", computed " + hex(sum16("a body!"));
    program::Result r = dump({"--check", "dl"});
    EXPECT_EQ(r.out, "dl/A.PFH: intact\ndl/B.PFH: DAMAGED (" + sums + ")\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    r = dump({"-c", "-R", "dl/", "elsewhere.PFH"});
    EXPECT_EQ(r.out,
              "dl/A.PFH: intact\ndl/B.PFH: DAMAGED (" + sums + ")\ndl/old/C.PFH: intact\nelsewhere.PFH: intact\n");
    EXPECT_EQ(r.status, 1);
    // The full view too; a folder holding standard output's file does not
    // read it back.
    program::Options into_folder;
    into_folder.stdout_path = dir_.file("dl/old/report");
    r = program::run(PFHDUMP_PATH, {"--recursive", "dl/old"}, dir_.path(), into_folder);
    EXPECT_EQ(r.err, "pfhdump: dl/old/report: is standard output too, not read\n");
    EXPECT_EQ(r.status, 2);
    const std::string report = program::read_file(dir_.file("dl/old/report"));
    EXPECT_EQ(report.substr(0, 44), "dl/old/C.PFH: PFH file, header 67 bytes, bod");
    EXPECT_EQ(report.substr(report.size() - 21), "dl/old/C.PFH: intact\n");
    // A file named as a folder is no folder; an empty folder is nothing to check.
    ASSERT_EQ(mkdir(dir_.file("empty").c_str(), 0755), 0);
    r = dump({"--check", "empty"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(PfhdumpTest, HeadersThatCannotBeRead) {
    file("TEXT.TXT", "just some text, not a header");
    const program::Result single = dump({"--as-single", "TEXT.TXT"});
    EXPECT_EQ(single.out, "TEXT.TXT: not a PFH file (no header at its start)\n");
    EXPECT_EQ(single.status, 1);
    const std::string a = pfh_bytes::header({item(1, le32(1))});
    file("CUT.PFH", a + a + bytes({0xAA, 0x55, 0x30, 0x00, 0x09, 1, 2}));
    const program::Result cut = dump({"--as-directory", "--step", "CUT.PFH"});
    EXPECT_EQ(cut.out.substr(cut.out.find("CUT.PFH: offset")),
              "CUT.PFH: offset 24: header cut off or longer than 32512 bytes\nCUT.PFH: 2 headers, DAMAGED\n");
    EXPECT_EQ(cut.status, 1);
}

TEST_F(PfhdumpTest, UsageAndTrouble) {
    const program::Result none = dump({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "pfhdump: no FILE given\nTry 'pfhdump --help'.\n");
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(dump({"--bogus", "x"}).status, 2);
    const program::Result help = dump({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: pfhdump [OPTION]... FILE...\n", 0), 0u);
    EXPECT_EQ(dump({"--version"}).out.rfind("pfhdump 1.0\n", 0), 0u);
    const program::Result missing = dump({"nothing.pfh"});
    EXPECT_EQ(missing.err, "pfhdump: nothing.pfh: No such file or directory\n");
    EXPECT_EQ(missing.status, 2);
}

// A pipe cannot seek: its offsets are counted, and what is dropped is told.
TEST_F(PfhdumpTest, StandardInputAndPipesAreReadWhole) {
    const std::string a = pfh_bytes::header({item(1, le32(1))});
    // With --step the reader steps 256 bytes at a time: the second header and
    // the cut-off one lie inside the steps.
    const std::string damaged = a + std::string(300, 'x') + a + bytes({0xAA, 0x55, 0x30, 0x00, 0x09, 1, 2});
    program::Options in;
    in.stdin_bytes = damaged;
    for (const char* path : {"-", "/dev/stdin"}) {
        const program::Result r = program::run(PFHDUMP_PATH, {"--as-directory", "--step", path}, dir_.path(), in);
        EXPECT_EQ(r.out, std::string(path) +
                             ": directory of PFH headers\n"
                             "header 1 at offset 0, 12 bytes\n"
                             "  file number       0x1\n" +
                             path + ": offset 12: 319 bytes that are not a header, skipped\n" + path +
                             ": 1 header, DAMAGED\n")
            << path;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
    }
    // Guessing and --single read standard input too.
    in.stdin_bytes = complete_file("body");
    const program::Result single = program::run(PFHDUMP_PATH, {"-c", "-"}, dir_.path(), in);
    EXPECT_EQ(single.out, "-: intact\n");
    EXPECT_EQ(single.status, 0);
    const program::Result forced = program::run(PFHDUMP_PATH, {"-c", "--as-single", "-"}, dir_.path(), in);
    EXPECT_EQ(forced.out, "-: intact\n");
    in.stdin_bytes = a + a;
    const program::Result guessed = program::run(PFHDUMP_PATH, {"--check", "-"}, dir_.path(), in);
    EXPECT_EQ(guessed.out, "-: directory of 2 headers, intact\n");
    EXPECT_EQ(guessed.status, 0);
    EXPECT_TRUE(program::files(dir_.path()).empty());
}

// Guessing the kind of a pipe or a device means copying it, and some never
// end (/dev/zero, `yes |`): one that does not begin with a header is told
// from its first bytes, at once, and never copied on.
TEST_F(PfhdumpTest, AStreamThatNeverEndsIsToldFromItsStart) {
    program::Options endless;
    endless.stdin_bytes = std::string(PFH_MAX_HEADER + 2, '\0');
    endless.stdin_open = true;  // no end comes: the program must not wait for one
    endless.time_limit_ms = 10000;
    const program::Result guessed = program::run(PFHDUMP_PATH, {"-"}, dir_.path(), endless);
    EXPECT_EQ(guessed.out, "-: not a PFH file (no header at its start)\n");
    EXPECT_EQ(guessed.err, "");
    EXPECT_EQ(guessed.status, 1);
    endless.stdin_bytes = std::string(PFH_MAX_HEADER + 2, 'y');
    const program::Result check = program::run(PFHDUMP_PATH, {"--check", "-"}, dir_.path(), endless);
    EXPECT_EQ(check.out, "-: not a PFH file\n");
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(program::files(dir_.path()).empty());
}

// An item with id 0 and data ends the header for a lookup of id 0 but not
// for the readers: such a file is damaged even when the four checks hold.
TEST_F(PfhdumpTest, AnItemZeroWithDataIsDamage) {
    const std::string h = pfh_bytes::header(
        {item(1, le32(7)), item(4, le32(0)), item(9, le16(0)), item(10, le16(0)), item(11, le16(0)), item(0, "zz")});
    file("STRAY.PFH", completed(h, "abc"));
    const program::Result r = dump({"STRAY.PFH"});
    EXPECT_NE(r.out.find("  checks:\n"
                         "  header end        BAD (an item 0 with data at offset 31, before the terminator)\n"
                         "  file size         ok (stored 42, computed 42)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.rfind("STRAY.PFH:")), "STRAY.PFH: DAMAGED\n");
    EXPECT_EQ(r.status, 1);
    const program::Result c = dump({"--check", "STRAY.PFH"});
    EXPECT_EQ(c.out, "STRAY.PFH: DAMAGED (an item 0 with data at offset 31, before the terminator)\n");
    EXPECT_EQ(c.status, 1);
}

// Text from over the air reaches the terminal escaped; dates say UTC.
TEST_F(PfhdumpTest, TextIsEscapedAndTimesAreUtc) {
    const std::string h =
        pfh_bytes::header({item(1, le32(1)), item(4, le32(0)), item(9, le16(0)), item(10, le16(0)), item(11, le16(0)),
                           item(18, le32(2147483648u)), item(5, le32(0)), item(34, "\x1b]2;pwned\a\x1b[2J"),
                           item(16, std::string("G0\0K\xc2\x9b", 6))});
    file("EVIL.PFH", completed(h, ""));
    const program::Result r = dump({"EVIL.PFH"});
    EXPECT_NE(r.out.find("  upload time       Tue Jan 19 03:14:08 2038 UTC\n"
                         "  create date       uninitialized\n"
                         "  title             \\e]2;pwned\\x07\\e[2J\n"
                         "  source            G0\\x00K\\xc2\\x9b\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\a'), std::string::npos);
    EXPECT_EQ(r.status, 0);

    // The invisible characters: a letter mark, a soft hyphen, a vowel
    // separator, a filler, an annotation mark and a tag.
    file("HIDDEN.PFH", completed(pfh_bytes::header({item(1, le32(1)), item(4, le32(0)), item(9, le16(0)),
                                                    item(10, le16(0)), item(11, le16(0)),
                                                    item(34,
                                                         "A"
                                                         "\xd8\x9c"
                                                         "\xc2\xad"
                                                         "\xe1\xa0\x8e"
                                                         "\xe3\x85\xa4"
                                                         "\xef\xbf\xb9"
                                                         "\xf3\xa0\x81\x81"
                                                         "Z")}),
                                 ""));
    const program::Result hidden = dump({"HIDDEN.PFH"});
    EXPECT_NE(hidden.out.find("  title             A"
                              "\\xd8\\x9c\\xc2\\xad\\xe1\\xa0\\x8e\\xe3\\x85\\xa4\\xef\\xbf\\xb9\\xf3\\xa0\\x81\\x81"
                              "Z\n"),
              std::string::npos)
        << hidden.out;
}

// Every default-ignorable code point of the system's Unicode Character
// Database is shown \xNN per byte; the call signs (source, uploader,
// destination, downloader) show every byte outside printable ASCII so.
TEST_F(PfhdumpTest, EveryDefaultIgnorableCodePointAndEveryCallByte) {
    const std::vector<char32_t> points = ucd::default_ignorable();
    if (points.empty()) GTEST_SKIP() << "no " << ucd::kDerivedCoreProperties;
    std::string directory;
    for (std::size_t i = 0; i < points.size(); i += 40) {
        std::string title;
        for (std::size_t j = i; j < std::min(points.size(), i + 40); ++j) title += "[" + ucd::utf8(points[j]) + "]";
        directory += pfh_bytes::header({item(1, le32(static_cast<std::uint32_t>(i))), item(34, title)});
    }
    const std::string alike =
        "G9X\xd0\x90"
        "A";  // a Cyrillic A
    directory += pfh_bytes::header(
        {item(1, le32(1)), item(16, alike), item(17, alike), item(20, alike), item(21, alike), item(34, alike)});
    file("A.PFH", directory);
    const program::Result r = dump({"--as-directory", "A.PFH"});
    EXPECT_EQ(ucd::not_shown_escaped(r.out, points), std::vector<char32_t>{});
    EXPECT_NE(r.out.find("  file number       0x1\n"
                         "  source            G9X\\xd0\\x90A\n"
                         "  ax25 uploader     G9X\\xd0\\x90A\n"
                         "  destination       G9X\\xd0\\x90A\n"
                         "  ax25 downloader   G9X\\xd0\\x90A\n"
                         "  title             " +
                         alike + "\n"),  // a title may hold it
              std::string::npos)
        << r.out;
}

// Without --single or --directory: what is not a PFH file and an empty
// file are told as such, with their own statuses.
TEST_F(PfhdumpTest, GuessingTellsWhatAFileIs) {
    file("TEXT.TXT", "just some text\n");
    file("EMPTY.PFH", "");
    file("ONE.PFH", pfh_bytes::header({item(1, le32(1))}) + pfh_bytes::header({item(1, le32(2))}));
    ASSERT_EQ(mkdir(dir_.file("FOLDER").c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{"TEXT.TXT"}, "TEXT.TXT: not a PFH file (no header at its start)\n", "", 1},
        {{"EMPTY.PFH"}, "EMPTY.PFH: empty\n", "", 1},
        {{"--as-single", "EMPTY.PFH"}, "EMPTY.PFH: empty\n", "", 1},
        // Read as a directory, an empty file holds no header all the same.
        {{"--as-directory", "EMPTY.PFH"}, "EMPTY.PFH: empty\n", "", 1},
        {{"-c", "--as-directory", "EMPTY.PFH"}, "EMPTY.PFH: empty\n", "", 1},
        // A folder stands for its files: this one has none.
        {{"FOLDER"}, "", "", 0},
        {{"--as-directory", "FOLDER"}, "", "", 0},
        {{"-c", "FOLDER", "EMPTY.PFH"}, "EMPTY.PFH: empty\n", "", 1},
        {{"--as-directory", "TEXT.TXT"},
         "TEXT.TXT: directory of PFH headers\nTEXT.TXT: offset 0: 15 bytes that are not a header, skipped\n"
         "TEXT.TXT: 0 headers, DAMAGED\n",
         "",
         1},
        {{"--as-directory", "ONE.PFH"},
         "ONE.PFH: directory of PFH headers\nheader 1 at offset 0, 12 bytes\n  file number       0x1\n"
         "header 2 at offset 12, 12 bytes\n  file number       0x2\nONE.PFH: 2 headers, intact\n",
         "",
         0},
    };
    for (const Case& c : cases) {
        const program::Result r = dump(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back();
    }
    // A FIFO that no one writes is never waited on: it reads as empty.
    ASSERT_EQ(mkfifo(dir_.file("FIFO").c_str(), 0644), 0);
    const program::Result fifo = dump({"FIFO"});
    EXPECT_EQ(fifo.out, "FIFO: empty\n");
    EXPECT_EQ(fifo.status, 1);
    file("TINY.PFH",
         completed(pfh_bytes::header({item(4, le32(0)), item(9, le16(0)), item(10, le16(0)), item(11, le16(0))}), "x"));
    EXPECT_NE(dump({"TINY.PFH"}).out.find("TINY.PFH: PFH file, header 27 bytes, body 1 byte\n"), std::string::npos);
    file("HALF.PFH", pfh_bytes::header({item(1, le32(1))}) + "x");
    EXPECT_NE(dump({"--as-directory", "HALF.PFH"})
                  .out.find("HALF.PFH: offset 12: 1 byte that is not a header, skipped\n"
                            "HALF.PFH: 1 header, DAMAGED\n"),
              std::string::npos);
}

TEST_F(PfhdumpTest, CheckPrintsOneLinePerFile) {
    const std::string a = pfh_bytes::header({item(1, le32(1))});
    std::string bad = complete_file("hello");
    bad.back() = 'J';
    file("GOOD.PFH", complete_file("hello"));
    file("BAD.PFH", bad);
    file("SHORT.PFH", complete_file("hello").substr(0, 70));
    file("PFHDIR.PFH", a + a + a);
    file("HOLEY.PFH", a + a + "xx" + a);
    file("TEXT.TXT", "text");
    const program::Result r =
        dump({"--check", "GOOD.PFH", "BAD.PFH", "SHORT.PFH", "PFHDIR.PFH", "HOLEY.PFH", "TEXT.TXT", "GONE.PFH"});
    EXPECT_EQ(r.out,
              "GOOD.PFH: intact\n"
              "BAD.PFH: DAMAGED (body checksum: stored 0x214, computed 0x1ef)\n"
              "SHORT.PFH: DAMAGED (file size: stored 72, computed 70)\n"
              "PFHDIR.PFH: directory of 3 headers, intact\n"
              "HOLEY.PFH: directory of 3 headers, DAMAGED (2 bytes at offset 24 are not a header)\n"
              "TEXT.TXT: not a PFH file\n");
    EXPECT_EQ(r.err, "pfhdump: GONE.PFH: No such file or directory\n");
    EXPECT_EQ(r.status, 2);
    const program::Result good = dump({"-c", "GOOD.PFH", "PFHDIR.PFH"});
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(dump({"-c", "GOOD.PFH", "BAD.PFH"}).status, 1);
    // The header fields a check names in a directory are not looked at.
    const program::Result missing = dump({"-c", "--as-single", "PFHDIR.PFH"});
    EXPECT_EQ(missing.out, "PFHDIR.PFH: DAMAGED (file size missing)\n");
}

// Standard output appended to an input (`prog FILE >> FILE`) would be read
// back as input: refused before anything is written, the file unchanged.
TEST_F(PfhdumpTest, StandardOutputThatIsAnInputIsRefused) {
    const std::string f = complete_file("hello, world\n");
    file("A.PFH", f);
    file("B.PFH", f);
    program::Options into;
    into.stdout_path = dir_.file("B.PFH");
    into.stdout_append = true;
    into.time_limit_ms = 10000;
    const program::Result r = program::run(PFHDUMP_PATH, {"A.PFH", "B.PFH"}, dir_.path(), into);
    EXPECT_EQ(r.err, "pfhdump: B.PFH: is standard output too, not read\n");
    EXPECT_EQ(r.status, 2);
    into.stdin_path = dir_.file("B.PFH");
    const program::Result piped = program::run(PFHDUMP_PATH, {"-c", "-"}, dir_.path(), into);
    EXPECT_EQ(piped.err, "pfhdump: -: is standard output too, not read\n");
    EXPECT_EQ(piped.status, 2);
    EXPECT_EQ(program::files(dir_.path()), (std::map<std::string, std::string>{{"A.PFH", f}, {"B.PFH", f}}));
}

// -o FILE: the report goes to FILE, which appears only once it is whole:
// a damaged file is still reported there; a full disk leaves FILE as it
// was; an existing FILE is replaced only with --force.
TEST_F(PfhdumpTest, OutputFileReplacedOnlyWhenWhole) {
    using Files = std::map<std::string, std::string>;
    const std::string f = complete_file("hello, world\n");
    file("A.PFH", f);
    file("CUT.PFH", f.substr(0, f.size() - 1));
    const program::Result r = dump({"-c", "-o", "R.TXT", "A.PFH", "CUT.PFH"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    const std::string report = program::read_file(dir_.file("R.TXT"));
    EXPECT_EQ(report.substr(0, report.find('\n')), "A.PFH: intact");
    const program::Result exists = dump({"-c", "-o", "R.TXT", "A.PFH"});
    EXPECT_EQ(exists.err, "pfhdump: R.TXT: exists already (use --force to replace it)\n");
    EXPECT_EQ(exists.status, 2);
    program::Options limited;
    limited.file_size_limit = 100;
    const program::Result full = program::run(PFHDUMP_PATH, {"-f", "-o", "R.TXT", "A.PFH"}, dir_.path(), limited);
    const std::string too_large = "pfhdump: R.TXT: File too large\n";
    EXPECT_EQ(full.err.substr(0, too_large.size()), too_large);
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(program::files(dir_.path()),
              (Files{{"A.PFH", f}, {"CUT.PFH", f.substr(0, f.size() - 1)}, {"R.TXT", report}}));
    EXPECT_EQ(dump({"-c", "--force", "--output=R.TXT", "A.PFH"}).status, 0);
    EXPECT_EQ(program::read_file(dir_.file("R.TXT")), "A.PFH: intact\n");
    // The report never replaces a file it reads, even with --force.
    const program::Result onto = dump({"-c", "-f", "-o", "A.PFH", "A.PFH"});
    EXPECT_EQ(onto.err, "pfhdump: A.PFH: is a FILE read, and the output is no PFH file: not replaced\n");
    EXPECT_EQ(onto.status, 2);
    EXPECT_EQ(program::read_file(dir_.file("A.PFH")), f);
}

// The bash completion offers the options, and file names for FILE and for
// the value of --output in either form.
TEST_F(PfhdumpTest, BashCompletion) {
    file("A.PFH", "");
    int status = -1;
    const std::string out = program::complete(dir_.path(), PFHDUMP_COMPLETION, "_pfhdump",
                                              "show_options pfhdump --o\n"
                                              "show pfhdump --ch\n"
                                              "show pfhdump A\n"
                                              "show pfhdump -o A\n"
                                              "show pfhdump --output = A\n",
                                              &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "pfhdump --o: --output= [+o filenames -o nospace]\n"
              "pfhdump --ch: --check\n"
              "pfhdump A: A.PFH\n"
              "pfhdump -o A: A.PFH\n"
              "pfhdump --output = A: A.PFH\n");
}

TEST_F(PfhdumpTest, GnuConventions) {
    const program::Result both = dump({"--as-single", "--as-directory", "x"});
    EXPECT_EQ(both.err, "pfhdump: --as-single and --as-directory contradict each other\nTry 'pfhdump --help'.\n");
    EXPECT_EQ(both.out, "");
    EXPECT_EQ(both.status, 2);
    const program::Result bogus = dump({"--bogus", "x"});
    EXPECT_EQ(bogus.err, "pfhdump: unrecognized option '--bogus'\nTry 'pfhdump --help'.\n");
    EXPECT_EQ(bogus.out, "");
    // Option errors as getopt words them, the option as typed escaped.
    struct Usage {
        std::vector<std::string> args;
        std::string err;
    };
    const Usage usages[] = {
        {{"--x\x1b]52;c;ZXZpbA==\a", "x"}, "pfhdump: unrecognized option '--x\\e]52;c;ZXZpbA==\\x07'\n"},
        {{"--c\x9b"
          "2J",
          "x"},
         "pfhdump: unrecognized option '--c\\x9b2J'\n"},
        {{"--check=\x1b[2J", "x"}, "pfhdump: option '--check' doesn't allow an argument\n"},
        {{"-\a", "x"}, "pfhdump: invalid option -- '\\x07'\n"},
        {{"--step", "--salvage", "x"}, "pfhdump: --step and --salvage contradict each other\n"},
        {{"-o", "a", "--output=b", "x"}, "pfhdump: --output=a and --output=b contradict each other\n"},
        {{"--force", "x"}, "pfhdump: --force needs --output\n"},
    };
    for (const Usage& u : usages) {
        SCOPED_TRACE(testing::PrintToString(u.args));
        const program::Result r = dump(u.args);
        EXPECT_EQ(r.err, u.err + "Try 'pfhdump --help'.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
    const program::Result version = dump({"--version"});
    EXPECT_EQ(version.out,
              "pfhdump 1.0\n"
              "Copyright (c) 2026 the pfhtools developers\n"
              "License MIT: <https://opensource.org/licenses/MIT>\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(version.status, 0);
    for (const char* option : {"--help", "--version"}) {
        program::Options full;
        full.stdout_path = "/dev/full";
        const program::Result r = program::run(PFHDUMP_PATH, {option}, dir_.path(), full);
        EXPECT_EQ(r.err, "pfhdump: cannot write standard output: No space left on device\n") << option;
        EXPECT_EQ(r.status, 2) << option;
    }
    file("GOOD.PFH", complete_file("x"));
    program::Options full;
    full.stdout_path = "/dev/full";
    const program::Result r = program::run(PFHDUMP_PATH, {"GOOD.PFH"}, dir_.path(), full);
    EXPECT_EQ(r.err, "pfhdump: cannot write standard output: No space left on device\n");
    EXPECT_EQ(r.status, 2);
    // Output of more than the stream buffers, whose first failed write is
    // the one whose reason is told.
    file("MANY.PFH", program::read_file(PFH_EXAMPLES "/PFHDIR.PFH"));
    const program::Result many = program::run(PFHDUMP_PATH, {"MANY.PFH"}, dir_.path(), full);
    EXPECT_EQ(many.err, "pfhdump: cannot write standard output: No space left on device\n");
    EXPECT_EQ(many.status, 2);
    unlink(dir_.file("MANY.PFH").c_str());
    // A file size limit is a failed write too, not the end by SIGXFSZ: what
    // fits is written, and the message follows (first; a coverage build's
    // counters may add complaints behind it).
    const std::string whole = dump({"GOOD.PFH"}).out;
    ASSERT_GT(whole.size(), 100u);
    program::Options limited;
    limited.stdout_path = dir_.file("o2");
    limited.file_size_limit = 100;
    const program::Result cut = program::run(PFHDUMP_PATH, {"GOOD.PFH"}, dir_.path(), limited);
    const std::string message = "pfhdump: cannot write standard output: File too large\n";
    EXPECT_EQ(cut.err.substr(0, message.size()), message);
    EXPECT_EQ(cut.status, 2);
    EXPECT_EQ(program::files(dir_.path()),
              (std::map<std::string, std::string>{{"GOOD.PFH", complete_file("x")}, {"o2", whole.substr(0, 100)}}));
}

}  // namespace

// ---------------------------------------------------------------------------
// One reading of a damaged file for pfhdump, pfhls and pfhextract.

namespace reading {

// Eight entries of 42 bytes: file number, a 20-byte title, a create date.
std::string entry(unsigned n) {
    char title[32];
    std::snprintf(title, sizeof title, "entry number %7u", n);
    return pfh_bytes::header({item(1, le32(n)), item(34, title), item(5, le32(0))});
}

std::string directory(const std::string& after_first = "") {
    std::string d;
    for (unsigned n = 1; n <= 8; ++n) d += entry(n) + (n == 1 ? after_first : "");
    return d;
}

program::Result run(const char* exe, std::vector<std::string> args, const std::string& dir,
                    const std::string& stdin_bytes = "") {
    program::Options o;
    o.stdin_bytes = stdin_bytes;
    o.time_limit_ms = 20000;
    return program::run(exe, args, dir, o);
}

// "FILE,OFFSET,NUMBER " for each of pfhls --csv's rows, in order.
std::string numbers(const std::string& csv) {
    std::string out;
    for (std::size_t at = csv.find("\r\n"); at != std::string::npos && at + 2 < csv.size();
         at = csv.find("\r\n", at + 2)) {
        const std::size_t first = csv.find(',', at + 2);
        const std::size_t second = csv.find(',', first + 1);
        const std::size_t third = csv.find(',', second + 1);
        const std::size_t fourth = csv.find(',', third + 1);
        out += csv.substr(at + 2, second - at - 2) + "," + csv.substr(third + 1, fourth - third - 1) + " ";
    }
    return out;
}

}  // namespace reading

// The raised title length of an entry made its header run over the next
// two: they were gone without a word, and the directory was "intact".
TEST_F(PfhdumpTest, AHeaderThatRunsOverOthersIsDamage) {
    std::string d = reading::directory();
    // The third entry's title length, 20, made 111: its data end at the
    // terminator of the fifth entry.
    ASSERT_EQ(d[84 + 11], 20);
    d[84 + 11] = 111;
    file("D.PFH", d);
    const std::string message = "header at offset 84 runs over the headers at offsets 126, 168";
    for (const std::string& path : {std::string("D.PFH"), std::string("-")}) {
        const program::Result c = reading::run(PFHDUMP_PATH, {"--check", path}, dir_.path(), path == "-" ? d : "");
        EXPECT_EQ(c.out, path + ": directory of 8 headers, DAMAGED (" + message + ")\n");
        EXPECT_EQ(c.status, 1);
        const program::Result ls = reading::run(PFHLS_PATH, {"--csv", path}, dir_.path(), path == "-" ? d : "");
        EXPECT_EQ(reading::numbers(ls.out), path + ",0,1 " + path + ",42,2 " + path + ",84,3 " + path + ",126,4 " +
                                                path + ",168,5 " + path + ",210,6 " + path + ",252,7 " + path +
                                                ",294,8 ");
        EXPECT_EQ(ls.err, "pfhls: " + path + ": " + message + "\n");
        EXPECT_EQ(ls.status, 1);
    }
    const program::Result view = dump({"D.PFH"});
    EXPECT_NE(view.out.find("header 3 at offset 84, 126 bytes\n"), std::string::npos);
    EXPECT_NE(view.out.find("D.PFH: " + message + "\nheader 4 at offset 126, 42 bytes\n"), std::string::npos);
    EXPECT_NE(view.out.find("header 5 at offset 168, 42 bytes\n  file number       0x5\n"), std::string::npos);
    EXPECT_NE(view.out.find("header 6 at offset 210, 42 bytes\n"), std::string::npos);
    EXPECT_EQ(view.out.substr(view.out.size() - 26), "D.PFH: 8 headers, DAMAGED\n");
    // --step reads as the library's reader: the damage stays unseen there.
    EXPECT_EQ(dump({"--check", "--step", "D.PFH"}).out, "D.PFH: directory of 6 headers, intact\n");
}

// 403 bytes of garbage after the first entry hold no header: pfhdump finds
// every entry behind them, and says only what is true of the bytes.
TEST_F(PfhdumpTest, GarbageHidesNoHeader) {
    file("G.PFH", reading::directory(std::string(403, '\x07')));
    const program::Result c = dump({"--check", "G.PFH"});
    EXPECT_EQ(c.out, "G.PFH: directory of 8 headers, DAMAGED (403 bytes at offset 42 are not a header)\n");
    EXPECT_EQ(c.status, 1);
    const program::Result view = dump({"G.PFH"});
    EXPECT_NE(
        view.out.find("G.PFH: offset 42: 403 bytes that are not a header, skipped\nheader 2 at offset 445, 42 bytes\n"),
        std::string::npos);
    EXPECT_EQ(view.status, 1);
    const program::Result ls = reading::run(PFHLS_PATH, {"--csv", "G.PFH"}, dir_.path());
    EXPECT_EQ(reading::numbers(ls.out),
              "G.PFH,0,1 G.PFH,445,2 G.PFH,487,3 G.PFH,529,4 G.PFH,571,5 G.PFH,613,6 G.PFH,655,7 G.PFH,697,8 ");
    EXPECT_EQ(ls.err, "pfhls: G.PFH: skipped 403 bytes at offset 42\n");
}

// A single PFH file reads the same from a file and a pipe, in both tools:
// intact whole, damaged when cut short.
TEST_F(PfhdumpTest, ASingleFileReadsOneWayInEveryTool) {
    const std::string good = complete_file(std::string(5000, 'b'));
    const std::string cut = good.substr(0, good.size() - 100);
    file("GOOD.PFH", good);
    file("CUT.PFH", cut);
    const std::string size_failure =
        "file size: stored " + std::to_string(good.size()) + ", computed " + std::to_string(cut.size());
    for (const bool pipe : {false, true}) {
        const std::string g = pipe ? "-" : "GOOD.PFH", k = pipe ? "-" : "CUT.PFH";
        const program::Result ls = reading::run(PFHLS_PATH, {"--csv", g}, dir_.path(), pipe ? good : "");
        EXPECT_EQ(reading::numbers(ls.out), g + ",0,1a2b ");
        EXPECT_EQ(ls.err, "");
        EXPECT_EQ(ls.status, 0);
        EXPECT_EQ(reading::run(PFHDUMP_PATH, {"-c", g}, dir_.path(), pipe ? good : "").out, g + ": intact\n");
        const program::Result short_ls = reading::run(PFHLS_PATH, {"--csv", k}, dir_.path(), pipe ? cut : "");
        EXPECT_EQ(reading::numbers(short_ls.out), k + ",0,1a2b ");
        EXPECT_EQ(short_ls.err, "pfhls: " + k + ": a single PFH file, DAMAGED (" + size_failure + ")\n");
        EXPECT_EQ(short_ls.status, 1);
        const program::Result short_dump = reading::run(PFHDUMP_PATH, {"-c", k}, dir_.path(), pipe ? cut : "");
        EXPECT_EQ(short_dump.out, k + ": DAMAGED (" + size_failure + ")\n");
        EXPECT_EQ(short_dump.status, 1);
    }
}

// A file that ends inside the header it begins with: its header is cut off,
// as pfhls says too, from a file or a pipe; with --single it is read as
// nothing but a single PFH file, and a file without a header at its start
// is not one.
TEST_F(PfhdumpTest, AFileCutInsideItsFirstHeaderIsDamaged) {
    const std::string cut = reading::entry(1).substr(0, 20);
    file("CUT.PFH", cut);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"-c", "CUT.PFH"}, "CUT.PFH: DAMAGED (offset 0: header cut off)\n"},
        {{"CUT.PFH"}, "CUT.PFH: DAMAGED (offset 0: header cut off)\n"},
        {{"-c", "-"}, "-: DAMAGED (offset 0: header cut off)\n"},
        {{"--as-single", "CUT.PFH"}, "CUT.PFH: not a PFH file (no header at its start)\n"},
        {{"-c", "--as-directory", "CUT.PFH"},
         "CUT.PFH: directory of 0 headers, DAMAGED (offset 0: header cut off or longer "
         "than 32512 bytes)\n"},
    };
    for (const Case& c : cases) {
        const program::Result r = reading::run(PFHDUMP_PATH, c.args, dir_.path(), cut);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, "") << testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
    }
    const program::Result ls = reading::run(PFHLS_PATH, {"--csv", "CUT.PFH"}, dir_.path());
    EXPECT_EQ(ls.err, "pfhls: CUT.PFH: header cut off at offset 0\n");
    EXPECT_EQ(ls.status, 1);
    EXPECT_EQ(program::files(dir_.path()), (std::map<std::string, std::string>{{"CUT.PFH", cut}}));
}

// The file size item is signed: a 3 GiB file whose item holds 0xC0000000
// (-1073741824) fails the size check in every tool.
TEST_F(PfhdumpTest, ANegativeFileSizeIsNoLength) {
    std::string h =
        pfh_bytes::header({item(4, le32(0xC0000000u)), item(9, le16(0)), item(10, le16(0)), item(11, le16(0))});
    h.replace(h.find(item(11, le16(0))) + 3, 2, le16(static_cast<unsigned>(h.size())));
    h.replace(h.find(item(10, le16(0))) + 3, 2, le16(sum16(h)));
    file("BIG.PFH", h);
    if (truncate(dir_.file("BIG.PFH").c_str(), 0xC0000000LL) != 0) GTEST_SKIP() << "no room for a sparse file";
    const std::string failure = "file size: stored -1073741824, computed 3221225472";
    const program::Result c = dump({"--check", "BIG.PFH"});
    EXPECT_EQ(c.out, "BIG.PFH: DAMAGED (" + failure + ")\n");
    EXPECT_EQ(c.status, 1);
    const program::Result ls = program::run(PFHLS_PATH, {"--csv", "BIG.PFH"}, dir_.path());
    EXPECT_EQ(ls.err, "pfhls: BIG.PFH: a single PFH file, DAMAGED (" + failure + ")\n");
    EXPECT_EQ(ls.status, 1);
    const program::Result x = program::run(PFHEXTRACT_PATH, {"--dry-run", "BIG.PFH"}, dir_.path());
    EXPECT_EQ(x.err, "pfhextract: BIG.PFH: DAMAGED (" + failure + "), not extracted\n");
    EXPECT_EQ(x.status, 1);
    EXPECT_EQ(program::entries(dir_.path()), std::set<std::string>{"BIG.PFH"});
}

// --single reads the header at offset 0 and nothing else.
TEST_F(PfhdumpTest, SingleReadsTheHeaderAtTheStartOnly) {
    file("Z.PFH", std::string(512, 'Z') + complete_file("body"));
    const std::string not_pfh = "not a PFH file (no header at its start)";
    const program::Result ls = reading::run(PFHLS_PATH, {"--csv", "--as-single", "Z.PFH"}, dir_.path());
    EXPECT_EQ(reading::numbers(ls.out), "");
    EXPECT_EQ(ls.err, "pfhls: Z.PFH: " + not_pfh + "\n");
    EXPECT_EQ(ls.status, 1);
    EXPECT_EQ(dump({"--as-single", "Z.PFH"}).out, "Z.PFH: " + not_pfh + "\n");
    // An endless device: the first bytes tell, and the run ends.
    const program::Result zero = reading::run(PFHLS_PATH, {"--as-single", "/dev/zero"}, dir_.path());
    EXPECT_EQ(zero.err, "pfhls: /dev/zero: " + not_pfh + "\n");
    EXPECT_EQ(zero.status, 1);
    const program::Result dump_zero = reading::run(PFHDUMP_PATH, {"--as-single", "/dev/zero"}, dir_.path());
    EXPECT_EQ(dump_zero.out, "/dev/zero: " + not_pfh + "\n");
    EXPECT_EQ(dump_zero.status, 1);
}

// Random directories, intact or with garbage between entries or the end cut
// off, from a file and through a pipe: intact ones are intact with every
// entry counted, the others DAMAGED.
TEST_F(PfhdumpTest, RandomDirectoriesThroughFilesAndPipes) {
    std::uint32_t state = 20261224;
    const auto below = [&state](std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    for (int round = 0; round < 12; ++round) {
        std::vector<std::string> entries;
        for (std::uint32_t n = 0, count = 2 + below(30); n < count; ++n) {
            std::string title(below(90), 'x');
            for (char& ch : title) ch = static_cast<char>(0x20 + below(0x5F));
            entries.push_back(pfh_bytes::header(
                {item(1, le32(n)), item(4, le32(below(100000))), item(34, title), item(10, le16(below(65536)))}));
        }
        std::string intact;
        for (const std::string& e : entries) intact += e;
        std::string garbage(1 + below(500), 'g');
        const std::size_t k = below(static_cast<std::uint32_t>(entries.size()));
        std::string inserted;
        for (std::size_t i = 0; i < entries.size(); ++i) inserted += (i == k ? garbage : "") + entries[i];
        const std::string cut =
            intact.substr(0, intact.size() - 1 - below(static_cast<std::uint32_t>(entries.back().size()) - 1));
        const std::string count = std::to_string(entries.size()) + " headers";
        const std::string last_count =
            std::to_string(entries.size() - 1) + (entries.size() == 2 ? " header" : " headers");
        struct Case {
            const std::string* bytes;
            std::string line;
        };
        const Case cases[] = {
            {&intact, "directory of " + count + ", intact (entry checksums not kept)"},
            {&inserted, "directory of " + count},
            {&cut, "directory of " + last_count},
        };
        for (const Case& c : cases) {
            file("R.PFH", *c.bytes);
            for (const std::string& path : {std::string("R.PFH"), std::string("-")}) {
                const program::Result r =
                    reading::run(PFHDUMP_PATH, {"--check", path}, dir_.path(), path == "-" ? *c.bytes : "");
                const bool is_intact = c.bytes == &intact;
                EXPECT_EQ(r.out.rfind(path + ": " + c.line, 0), 0u) << round << " " << r.out;
                EXPECT_EQ(r.out.find("DAMAGED") != std::string::npos, !is_intact) << round << " " << r.out;
                EXPECT_EQ(r.status, is_intact ? 0 : 1) << round << " " << r.out;
            }
        }
    }
}

// 6 MB of AA 55 00 repeated: every magic begins a walk of about 10,800 items
// to the longest header's end. The search for the next header stays linear:
// both tools end well within the bound (each took over half a minute when
// every magic walked its items afresh).
// The full view against a plain reference on random headers: each item's
// line as printf writes it, its label found by a search of the item table,
// its text as pfh_item_text gives it (whole for text items) with the
// escaping spelt out, " UTC" after a date; every kind at its own length and
// at others, unknown ids, the edge values of times.
TEST_F(PfhdumpTest, ItemLinesAsPrintfWritesThemOnRandomHeaders) {
    std::mt19937 random(29);
    std::vector<const pfh_item_row*> known;
    for (const pfh_item_row* row = pfh_item_table; row->id != 0xFFFF; ++row) {
        if (row->id != 10) known.push_back(row);  // item 10 would add the entry checksum's line
    }
    const auto search = [](std::uint16_t id) -> const pfh_item_row* {
        for (const pfh_item_row* row = pfh_item_table; row->id != 0xFFFF; ++row) {
            if (row->id == id) return row;
        }
        return nullptr;
    };
    const auto escaped = [](const std::string& s) {
        std::string out;
        for (char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            char b[8];
            if (c == '\\')
                out += "\\\\";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == 0x1B)
                out += "\\e";
            else if (c < 0x20 || c >= 0x7F)
                std::snprintf(b, sizeof b, "\\x%02x", c), out += b;
            else
                out += ch;
        }
        return out;
    };
    // No two of these bytes make valid UTF-8, so each byte above 0x7F is
    // shown as \xNN.
    const std::string kTextBytes = std::string("AZaz09 \\\t\r\n\x1b\x01\x7f\x80\xff", 17) + std::string(1, '\0');
    const std::uint32_t kTimes[] = {0, 1, 951782400, 0x7fffffff, 0x80000000, 0xffffffff};
    std::string directory;
    std::string expected = "A.PFH: directory of PFH headers\n";
    const int kHeaders = 300;
    for (int h = 0; h < kHeaders; ++h) {
        std::string header = pfh_bytes::kMagic;
        std::string lines;
        for (unsigned n = 1 + random() % 24; n > 0; --n) {
            std::uint16_t id;
            do {
                id = random() % 2 == 0 ? known[random() % known.size()]->id : static_cast<std::uint16_t>(random());
            } while (id == 0 || id == 10);
            const pfh_item_row* row = search(id);
            const bool text = row != nullptr && row->kind == PFH_KIND_TEXT;
            const std::size_t length = text ? random() % 40 : random() % 3 == 0 ? random() % 100 : 1u << (random() % 3);
            std::string data(length, '\0');
            for (char& c : data) c = text ? kTextBytes[random() % kTextBytes.size()] : static_cast<char>(random());
            if (row != nullptr && row->kind == PFH_KIND_TIME && length == 4 && random() % 3 == 0) {
                data = le32(kTimes[random() % std::size(kTimes)]);
            }
            header += item(id, data);
            char shown[PFH_TEXT_SIZE];
            pfh_item_text(id, static_cast<unsigned>(data.size()), reinterpret_cast<const std::uint8_t*>(data.data()),
                          shown);
            char label[32];
            if (row != nullptr)
                std::snprintf(label, sizeof label, "%s", row->name);
            else
                std::snprintf(label, sizeof label, "item 0x%04x", id);
            const bool date =
                row != nullptr && row->kind == PFH_KIND_TIME && length == 4 && data != std::string(4, '\0');
            // A compression type is named in words too.
            static const char* const kCompressions[] = {" (none)", " (PKARC)", " (PKZIP)", " (LHA)", " (unknown)"};
            const char* words = id != 25 || length != 1 ? "" : kCompressions[std::min(data[0] & 0xFF, 4)];
            char line[1024];
            std::snprintf(line, sizeof line, "  %-17s %s%s%s\n", label,
                          escaped(text ? data : std::string(shown)).c_str(), date ? " UTC" : "", words);
            lines += line;
        }
        header += pfh_bytes::kTerminator;
        char head[96];
        std::snprintf(head, sizeof head, "header %d at offset %zu, %zu bytes\n", h + 1, directory.size(),
                      header.size());
        expected += head + lines;
        directory += header;
    }
    // Known items of a fixed width with other lengths make their headers
    // damaged: each such header is reported after its items (the words
    // are tested on their own), and the directory is damaged.
    expected += "A.PFH: " + std::to_string(kHeaders) + " headers, DAMAGED\n";
    file("A.PFH", directory);
    const program::Result r = dump({"--as-directory", "A.PFH"});
    std::string items;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("A.PFH: header at offset ", 0) != 0) items += line + "\n";
    }
    EXPECT_EQ(items, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(program::files(dir_.path()).size(), 1u);
}

TEST_F(PfhdumpTest, CraftedMagicsAreReadInLinearTime) {
    std::string magics;
    while (magics.size() < 6000000) magics += bytes({0xAA, 0x55, 0x00});
    file("M.PFH", magics);
    program::Options bounded;
    bounded.time_limit_ms = 15000;
    const program::Result ls = program::run(PFHLS_PATH, {"--csv", "M.PFH"}, dir_.path(), bounded);
    EXPECT_EQ(ls.err,
              "pfhls: M.PFH: skipped 5967489 bytes at offset 0\npfhls: M.PFH: header cut off at offset 5967489\n");
    EXPECT_EQ(ls.status, 1);
    const program::Result c = program::run(PFHDUMP_PATH, {"--check", "--as-directory", "M.PFH"}, dir_.path(), bounded);
    EXPECT_EQ(c.out, "M.PFH: directory of 0 headers, DAMAGED (5967489 bytes at offset 0 are not a header)\n");
    EXPECT_EQ(c.status, 1);

    // Entries each followed by text strewn with runs of magics: the headers
    // found inside the junk and not taken are walked once, not once for
    // every magic behind them (that took a quadratic 28 s here).
    // (An entry as pfhmake writes one, whose items of zeros are where the
    // chains through the junk end.)
    const std::string entry = pfh_bytes::header(
        {item(1, le32(7)),          item(2, "WZ      "),       item(3, "LOG"),         item(4, le32(4256)),
         item(5, le32(1797840879)), item(6, le32(1797844398)), item(0x12, le32(0)),    item(7, bytes({0})),
         item(8, bytes({0})),       item(9, le16(0x8eb5)),     item(10, le16(0x1274)), item(11, le16(148)),
         item(0x10, "N0CALL"),      item(0x11, "      "),      item(0x13, bytes({0})), item(0x14, ""),
         item(0x15, "      "),      item(0x16, le32(0)),       item(0x17, le32(0)),    item(0x18, bytes({1})),
         item(0x26, "WZ.LOG"),      item(0x22, "seed")});
    const std::string text = "00:18:52 Upload of BUL01200.TXT complete\r\n00:18:52 Throughput : 1564 bytes/sec\r\n";
    std::string block = entry;
    for (int i = 0; i < 12; ++i) {
        for (int k = 0; k <= i % 3; ++k) block += text;
        for (int k = 0; k < 300 + (i * 137) % 900; ++k) block += bytes({0xAA, 0x55, 0x00});
    }
    std::string strewn;
    for (int i = 0; i < 200; ++i) strewn += block;
    file("S.PFH", strewn);
    const program::Result walked = program::run(PFHLS_PATH, {"--numbers", "S.PFH"}, dir_.path(), bounded);
    std::string numbers;
    for (int i = 0; i < 200; ++i) numbers += "7\n";
    EXPECT_EQ(walked.out, numbers);
    EXPECT_EQ(walked.status, 1);
}

// A changed byte in a terminator, and junk made of magics before a header:
// the header that ran over the next ones is damage, and every entry is
// listed; a header found in the junk that holds an entry is not taken.
TEST_F(PfhdumpTest, ATerminatorHitAndJunkOfMagicsHideNoEntry) {
    const auto changed = [](std::size_t at, char to) {
        std::string d = reading::directory();
        d[at] = to;
        return d;
    };
    std::string magics;
    for (int n = 0; n < 600; ++n) magics += bytes({0xAA, 0x55, 0x00});
    std::string long_magics;
    for (int n = 0; n < 20000; ++n) long_magics += bytes({0xAA, 0x55, 0x00});
    const std::string rest = ",2 D.PFH,84,3 D.PFH,126,4 D.PFH,168,5 D.PFH,210,6 D.PFH,252,7 D.PFH,294,8 ";
    struct Case {
        const char* what;
        std::string input;
        std::string rows;     // pfhls --csv's rows in short
        std::string message;  // pfhls's report, and pfhdump --check's reason
    };
    const Case cases[] = {
        // The first entry's terminator, 00 00 00 at 39, made 22 00 00: an
        // item 34 of no data, and the magic at 42 is read as an item.
        {"a terminator's id byte", changed(39, '\x22'), "D.PFH,0,1 D.PFH,42" + rest,
         "header at offset 0: an item 0 with data at offset 49, before the terminator; it runs over the headers at "
         "offsets 42, 84"},
        // Made 00 00 22: an item 0 with 34 bytes of data.
        {"a terminator's length byte", changed(41, '\x22'), "D.PFH,0,1 D.PFH,42" + rest,
         "header at offset 0: an item 0 with data at offset 39, before the terminator; it runs over the header at "
         "offset 42"},
        {"junk of magics after garbage", reading::directory("xyz" + magics),
         "D.PFH,0,1 D.PFH,1845,2 D.PFH,1887,3 D.PFH,1929,4 D.PFH,1971,5 D.PFH,2013,6 D.PFH,2055,7 D.PFH,2097,8 ",
         "1803 bytes at offset 42 are not a header"},
        {"junk of magics longer than a header", reading::directory(long_magics),
         "D.PFH,0,1 D.PFH,60042,2 D.PFH,60084,3 D.PFH,60126,4 D.PFH,60168,5 D.PFH,60210,6 D.PFH,60252,7 "
         "D.PFH,60294,8 ",
         "60000 bytes at offset 42 are not a header"},
    };
    for (const Case& k : cases) {
        file("D.PFH", k.input);
        const program::Result c = dump({"--check", "D.PFH"});
        EXPECT_EQ(c.out, "D.PFH: directory of 8 headers, DAMAGED (" + k.message + ")\n") << k.what;
        EXPECT_EQ(c.status, 1) << k.what;
        const program::Result ls = reading::run(PFHLS_PATH, {"--csv", "D.PFH"}, dir_.path());
        EXPECT_EQ(reading::numbers(ls.out), k.rows) << k.what;
        std::string report = k.message;
        if (report.find(" are not a header") != std::string::npos) {
            report = "skipped " + report.substr(0, report.find(' ')) + " bytes at offset 42";
        }
        EXPECT_EQ(ls.err, "pfhls: D.PFH: " + report + "\n") << k.what;
        EXPECT_EQ(ls.status, 1) << k.what;
    }
}
