// Tests of the callshow program, run as built in a fresh folder.
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/program.h"
#include "tests/ucd.h"

namespace {

const std::string kBanner = "callshow v1.0    Copyright (c) 2026 the pfhtools developers\n";

std::string call(const std::string& sign) {
    std::string r = sign.substr(0, 7);
    r.resize(7, '\0');
    return r;
}

std::string calls(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += call("K" + std::to_string(100 + i));
    return s;
}

std::string row(int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) s += "K" + std::to_string(100 + i) + "   ";
    return s;
}

class CallshowTest : public testing::Test {
  protected:
    program::Result show(const std::string& content, std::vector<std::string> extra = {}) {
        program::write_file(dir_.file("CALLS.CL"), content);
        std::vector<std::string> args{"CALLS.CL"};
        args.insert(args.end(), extra.begin(), extra.end());
        return program::run(CALLSHOW_PATH, args, dir_.path());
    }
    program::TempDir dir_;
};

TEST_F(CallshowTest, NoArgument) {
    const program::Result r = program::run(CALLSHOW_PATH, {}, dir_.path());
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "usage: callshow <CL file>\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(CallshowTest, FileThatCannotBeOpened) {
    const program::Result r = program::run(CALLSHOW_PATH, {"none.cl"}, dir_.path());
    EXPECT_EQ(r.out, kBanner + "File : none.cl\n");
    EXPECT_EQ(r.err, "File none.cl could not be opened.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(program::files(dir_.path()).empty());
}

// Standard output appended to the file (`callshow FILE >> FILE`) would be
// read back as calls: refused before anything is written, the banner
// included, the message on standard error, the file unchanged.
TEST_F(CallshowTest, StandardOutputThatIsTheFileIsRefused) {
    const std::string content = calls(12);
    program::write_file(dir_.file("CALLS.CL"), content);
    program::Options into;
    into.stdout_path = dir_.file("CALLS.CL");
    into.stdout_append = true;
    into.time_limit_ms = 10000;
    const program::Result r = program::run(CALLSHOW_PATH, {"CALLS.CL"}, dir_.path(), into);
    EXPECT_EQ(r.err, "File CALLS.CL is standard output too.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(program::files(dir_.path()), (std::map<std::string, std::string>{{"CALLS.CL", content}}));
}

// A FIFO is opened as any reader opens it: the open waits for a writer, as
// long as none comes (before the banner); one fed after a delay is read to
// its end, one whose writer closes it at once is an empty log; a pipe with a
// writer is read to its end.
TEST_F(CallshowTest, FifoWaitsForItsWriter) {
    ASSERT_EQ(mkfifo(dir_.file("ff").c_str(), 0600), 0);
    program::Options bounded;
    bounded.time_limit_ms = 20000;
    for (const std::string& fed : {calls(2), std::string()}) {
        std::thread writer = program::feed_fifo(dir_.file("ff"), 300, fed);
        const program::Result r = program::run(CALLSHOW_PATH, {"ff"}, dir_.path(), bounded);
        writer.join();
        EXPECT_EQ(r.out, kBanner + "File : ff\n" + (fed.empty() ? "" : row(0, 2)) + "\n" + (fed.empty() ? "0" : "2") +
                             " calls in log.\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(program::entries(dir_.path()), (std::set<std::string>{"ff"}));

    program::Options waiting = bounded;
    waiting.signal = SIGTERM;
    waiting.signal_after_ms = 300;
    const program::Result never_fed = program::run(CALLSHOW_PATH, {"ff"}, dir_.path(), waiting);
    EXPECT_EQ(never_fed.out, "");
    EXPECT_EQ(never_fed.status, 128 + SIGTERM);

    bounded.stdin_bytes = calls(2);
    const program::Result piped = program::run(CALLSHOW_PATH, {"/dev/stdin"}, dir_.path(), bounded);
    EXPECT_EQ(piped.out, kBanner + "File : /dev/stdin\n" + row(0, 2) + "\n2 calls in log.\n");
    EXPECT_EQ(piped.status, 0);
}

TEST_F(CallshowTest, Listings) {
    struct Case {
        const char* what;
        std::string content;
        std::string listing;
    };
    const Case cases[] = {
        {"empty file", "", "\n0 calls in log.\n"},
        {"ten calls", calls(10), row(0, 10) + "\n\n10 calls in log.\n"},
        {"23 calls", calls(23), row(0, 10) + "\n" + row(10, 20) + "\n" + row(20, 23) + "\n23 calls in log.\n"},
        {"zero first byte in the fourth record", calls(3) + call("") + calls(5), row(0, 3) + "\n3 calls in log.\n"},
        {"partial last record", calls(2) + "K9X", row(0, 2) + "\n2 calls in log.\n"},
        {"short and six-character call signs", call("G0ABCD") + call("W1A") + "GB2XYZQ",
         "G0ABCD W1A    GB2XYZ \n3 calls in log.\n"},
        {"bytes behind the zero", std::string("AB\0CDEF", 7), "AB     \n1 calls in log.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const program::Result r = show(c.content);
        EXPECT_EQ(r.out, kBanner + "File : CALLS.CL\n" + c.listing);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(program::files(dir_.path()).at("CALLS.CL"), c.content);
    }
}

TEST_F(CallshowTest, ExtraArgumentsAreIgnored) {
    const program::Result r = show(calls(1), {"more", "args"});
    EXPECT_EQ(r.out, kBanner + "File : CALLS.CL\n" + row(0, 1) + "\n1 calls in log.\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(CallshowTest, CountIsNotLimitedTo16Bits) {
    std::string content;
    for (int i = 0; i < 33000; ++i) content += call("N0CALL");
    const program::Result r = show(content);
    EXPECT_EQ(r.status, 0);
    const std::string tail = "\n33000 calls in log.\n";
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST_F(CallshowTest, OutputThatCannotBeWrittenIsAFailure) {
    program::write_file(dir_.file("CALLS.CL"), calls(3));
    program::Options options;
    options.stdout_path = "/dev/full";
    const program::Result r = program::run(CALLSHOW_PATH, {"CALLS.CL"}, dir_.path(), options);
    EXPECT_EQ(r.err, "callshow: cannot write standard output: No space left on device\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(CallshowTest, ReadErrorIsReportedAfterTheListing) {
    ASSERT_EQ(mkdir(dir_.file("somedir").c_str(), 0755), 0);  // opens, but reading fails
    const program::Result r = program::run(CALLSHOW_PATH, {"somedir"}, dir_.path());
    EXPECT_EQ(r.out, kBanner + "File : somedir\n\n0 calls in log.\n");
    EXPECT_EQ(r.err, "callshow: somedir: Is a directory\n");
    EXPECT_EQ(r.status, 1);
}

// A file of PFH headers is listed like any file, and a line on standard
// error names the tools that read it.
TEST_F(CallshowTest, HintForAFileOfPfhHeaders) {
    const std::string content = std::string("\xAA\x55\x01\x00\x04\x00\x00", 7) + call("");
    const program::Result r = show(content);
    EXPECT_EQ(r.out, kBanner + "File : CALLS.CL\n\xAA\x55\x01    \n1 calls in log.\n");
    EXPECT_EQ(r.err,
              "callshow: CALLS.CL: this is a file of PFH headers, not a call log; "
              "pfhls lists it, pfhdump shows it\n");
    EXPECT_EQ(r.status, 0);

    for (const std::string& other : {std::string("\xAA"), std::string("\x55\xAA"), call("\xAA\x56")}) {
        EXPECT_EQ(show(other).err, "") << other.size();
    }
}

// Call signs reach a terminal escaped, padded by characters; a pipe gets
// their bytes as they are, padded by bytes.
TEST_F(CallshowTest, ControlBytesAreEscapedOnlyOnATerminal) {
    const std::string content = call("\x1b[2J") + call("G0\\AB") + call("Zo\xC3\xAB") + call("\x07");
    program::write_file(dir_.file("CALLS.CL"), content);

    const program::Result piped = program::run(CALLSHOW_PATH, {"CALLS.CL"}, dir_.path());
    EXPECT_EQ(piped.out, kBanner + "File : CALLS.CL\n\x1b[2J   G0\\AB  Zo\xC3\xAB   \x07      \n4 calls in log.\n");

    program::Options terminal;
    terminal.terminal = true;
    const program::Result shown = program::run(CALLSHOW_PATH, {"CALLS.CL"}, dir_.path(), terminal);
    EXPECT_EQ(shown.out, kBanner.substr(0, kBanner.size() - 1) +
                             "\r\nFile : CALLS.CL\r\n\\e[2J  G0\\\\AB Zo\xC3\xAB    \\x07   \r\n4 calls in log.\r\n");
    EXPECT_EQ(shown.status, 0);

    // Invisible characters: a letter mark, a soft hyphen and an annotation
    // mark, a filler, a vowel separator, a tag.
    program::write_file(dir_.file("HIDDEN.CL"), call("\xd8\x9c"
                                                     "AB") +
                                                    call("\xc2\xad\xef\xbf\xb9") +
                                                    call("\xe3\x85\xa4"
                                                         "X") +
                                                    call("\xe1\xa0\x8e"
                                                         "Y") +
                                                    call("\xf3\xa0\x81\x81"
                                                         "Z"));
    const program::Result hidden = program::run(CALLSHOW_PATH, {"HIDDEN.CL"}, dir_.path(), terminal);
    EXPECT_EQ(hidden.out, kBanner.substr(0, kBanner.size() - 1) +
                              "\r\nFile : HIDDEN.CL\r\n\\xd8\\x9cAB \\xc2\\xad\\xef\\xbf\\xb9 \\xe3\\x85\\xa4X "
                              "\\xe1\\xa0\\x8eY \\xf3\\xa0\\x81\\x81Z \r\n5 calls in log.\r\n");
}

// On a terminal a call sign is padded to the columns shown: a wide
// character takes two, a combining mark none.
TEST_F(CallshowTest, ATerminalPadsByTheColumnsShown) {
    const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97", accent =
                                                              "e\xcc\x81"
                                                              "AB";
    program::write_file(dir_.file("CALLS.CL"), call(kanji) + call(accent));
    program::Options terminal;
    terminal.terminal = true;
    const program::Result shown = program::run(CALLSHOW_PATH, {"CALLS.CL"}, dir_.path(), terminal);
    EXPECT_EQ(shown.out, kBanner.substr(0, kBanner.size() - 1) + "\r\nFile : CALLS.CL\r\n" + kanji + "   " + accent +
                             "    \r\n2 calls in log.\r\n");
    const program::Result piped = program::run(CALLSHOW_PATH, {"CALLS.CL"}, dir_.path());
    EXPECT_EQ(piped.out, kBanner + "File : CALLS.CL\n" + kanji + " " + accent + "  \n2 calls in log.\n");
}

// The listing is exactly what printf makes of "%-6.6s " over records of
// random bytes, with rows of ten.
TEST_F(CallshowTest, ListingMatchesPrintfOverRandomRecords) {
    std::mt19937 random(20261221);
    std::string content;
    std::string expected;
    const int n = 70000;
    for (int i = 0; i < n; ++i) {
        std::string r(7, '\0');
        for (char& c : r) c = static_cast<char>(random() % 8 == 0 ? random() % 256 : ' ' + random() % 95);
        if (r[0] == '\0') r[0] = 'x';
        const unsigned zero = 1 + random() % 9;
        if (zero < 7) r[zero] = '\0';
        content += r;
        char shown[16];
        std::snprintf(shown, sizeof shown, "%-6.6s ", r.c_str());
        expected += shown;
        if ((i + 1) % 10 == 0) expected += "\n";
    }
    content += std::string(3, 'p');  // a partial record
    const program::Result r = show(content);
    EXPECT_TRUE(r.out == kBanner + "File : CALLS.CL\n" + expected + "\n70000 calls in log.\n") << "the listing differs";
    EXPECT_EQ(r.status, 0);

    // From a pipe, reads end anywhere in a record.
    program::Options piped;
    piped.stdin_bytes = content;
    const program::Result p = program::run(CALLSHOW_PATH, {"/dev/stdin"}, dir_.path(), piped);
    EXPECT_TRUE(p.out == kBanner + "File : /dev/stdin\n" + expected + "\n70000 calls in log.\n")
        << "the listing differs";
    EXPECT_EQ(p.status, 0);
}

// Every default-ignorable code point of the system's Unicode Character
// Database reaches a terminal as \xNN per byte.
TEST_F(CallshowTest, EveryDefaultIgnorableCodePointOnATerminal) {
    const std::vector<char32_t> points = ucd::default_ignorable();
    if (points.empty()) GTEST_SKIP() << "no " << ucd::kDerivedCoreProperties;
    std::string content;
    for (const char32_t c : points) content += call("[" + ucd::utf8(c) + "]");
    program::write_file(dir_.file("CALLS.CL"), content);
    program::Options terminal;
    terminal.terminal = true;
    const program::Result shown = program::run(CALLSHOW_PATH, {"CALLS.CL"}, dir_.path(), terminal);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(ucd::not_shown_escaped(shown.out, points), std::vector<char32_t>{});
}

}  // namespace
