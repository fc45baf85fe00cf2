// Tests of the wzlist program, run as built in a fresh folder.
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/program.h"
#include "tests/ucd.h"

namespace {

using Files = std::map<std::string, std::string>;

// Lays out a number as the listing decodes it, lowest byte first: 0x12345678 becomes the bytes 78
// 56 34 12.
std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// A text area of `width` bytes holding `text` (cut to the width, not
// necessarily ended by a zero byte), the rest filled with `rest`.
std::string area(const std::string& text, std::size_t width, char rest = '\0') {
    // A text as long as the area or longer leaves no zero byte in it, which is how the tests reach
    // the column limits: 40 letters in a 40-byte title must be stopped at 33 by the program
    // itself.
    std::string a = text.substr(0, width);
    a.resize(width, rest);
    return a;
}

// Builds one record in the order of the program's offsets: number at 0, size at 4, title at 8,
// from at 48, to at 68, time at 108. The two bytes at 112 belong to no column; being nonzero, they
// would show up in a row if a text or the next record were read from the wrong place.
std::string record(std::uint32_t number, std::int32_t size, const std::string& title, const std::string& from,
                   const std::string& to, std::uint32_t time) {
    std::string r = le32(number) + le32(static_cast<std::uint32_t>(size)) + area(title, 40) + area(from, 20) +
                    area(to, 40) + le32(time) + "\xEE\xEE";
    // An ASSERT returns from the function without a value, so it cannot stand in one that returns
    // a string; EXPECT records the failure and goes on.
    EXPECT_EQ(r.size(), 114u);
    return r;
}

// What comes before the first row. The path is put in as it is, so this fits only paths that the
// program's escaping leaves unchanged.
std::string heading(const std::string& path) {
    return "\n** Directory of '" + path +
           "' **\n\n"
           "  File   From     To       Date  Time    Size            Title\n" +
           std::string(79, '-') + "\n";
}

// The leading line end makes the blank line between the last row, or the rule when there are no
// rows, and the count.
std::string count_line(long n) { return "\n  " + std::to_string(n) + " entries listed.\n"; }

// Googletest makes a new fixture object for each test, so each starts with its own folder and no
// file from another test can change what it lists.
class WzlistTest : public testing::Test {
  protected:
    // Writes `content` as FILES.DIR and lists it by its bare name from inside the folder, so the
    // heading has the same path wherever the folder lies. The arguments in `extra` follow the
    // path.
    program::Result list(const std::string& content, std::vector<std::string> extra = {}) {
        program::write_file(dir_.file("FILES.DIR"), content);
        std::vector<std::string> args{"FILES.DIR"};
        args.insert(args.end(), extra.begin(), extra.end());
        return program::run(WZLIST_PATH, args, dir_.path());
    }
    program::TempDir dir_;
};

TEST_F(WzlistTest, NoArgument) {
    const program::Result r = program::run(WZLIST_PATH, {}, dir_.path());
    EXPECT_EQ(r.out, "usage: wzlist <filename.dir>\n");
    EXPECT_EQ(r.err, "");
    // main returns -1, of which the exit status keeps the low eight bits: 255. In the same way -2,
    // for a file that cannot be opened, becomes 254.
    EXPECT_EQ(r.status, 255);
}

TEST_F(WzlistTest, FileThatCannotBeOpened) {
    const program::Result r = program::run(WZLIST_PATH, {"no/such.dir"}, dir_.path());
    EXPECT_EQ(r.out, "File <no/such.dir> does not exist.\n");
    EXPECT_EQ(r.status, 254);
    // A failed open must not leave a new file behind.
    EXPECT_EQ(program::files(dir_.path()), Files{});
}

// Standard output appended to the file (`wzlist FILE >> FILE`) would be
// read back as records: refused before anything is written, the message on
// standard error, the file unchanged.
TEST_F(WzlistTest, StandardOutputThatIsTheFileIsRefused) {
    const std::string content = record(0x2a, 77, "title", "G0KLA", "ALL", 0);
    program::write_file(dir_.file("FILES.DIR"), content);
    program::Options into;
    into.stdout_path = dir_.file("FILES.DIR");
    // Append mode matters here: opening the file for output must not empty it, and what is written
    // would land after the record, where the reader would come to it.
    into.stdout_append = true;
    // A listing that reads its own rows makes more rows to read and might never end; the limit
    // turns that into a failed test.
    into.time_limit_ms = 10000;
    const program::Result r = program::run(WZLIST_PATH, {"FILES.DIR"}, dir_.path(), into);
    EXPECT_EQ(r.err, "File <FILES.DIR> is standard output too.\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(program::files(dir_.path()), (std::map<std::string, std::string>{{"FILES.DIR", content}}));
}

// No records is not an error: the heading and a count of 0 are still printed, and the status is 0.
TEST_F(WzlistTest, EmptyFile) {
    const program::Result r = list("");
    EXPECT_EQ(r.out, heading("FILES.DIR") + count_line(0));
    EXPECT_EQ(r.status, 0);
}

// A FIFO is opened as any reader opens it: the open waits for a writer, as
// long as none comes; one fed after a delay is read to its end, one whose
// writer closes it at once is an empty file; a pipe with a writer is read to
// its end.
TEST_F(WzlistTest, FifoWaitsForItsWriter) {
    ASSERT_EQ(mkfifo(dir_.file("ff").c_str(), 0600), 0);
    program::Options bounded;
    // Opening a FIFO can wait forever, so each run in this test has a limit.
    bounded.time_limit_ms = 20000;
    const std::string one = record(0xff, 12, "piped", "G0ABC", "ALL", 0);
    const std::string row = "      ff G0ABC    ALL      01/01 00:00     12 piped\n";
    for (const std::string& fed : {one, std::string()}) {
        // The writer has its own thread because the two ends wait for each other: the program's
        // open returns only once the FIFO is opened for writing. It must be joined within the loop
        // body, since destroying a thread that is still joinable ends the whole test program.
        std::thread writer = program::feed_fifo(dir_.file("ff"), 300, fed);
        const program::Result r = program::run(WZLIST_PATH, {"ff"}, dir_.path(), bounded);
        writer.join();
        EXPECT_EQ(r.out, heading("ff") + (fed.empty() ? count_line(0) : row + count_line(1)));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(program::entries(dir_.path()), (std::set<std::string>{"ff"}));

    program::Options waiting = bounded;
    waiting.signal = SIGTERM;
    waiting.signal_after_ms = 300;
    const program::Result never_fed = program::run(WZLIST_PATH, {"ff"}, dir_.path(), waiting);
    // The heading is put out only after the open succeeds, so a program stopped while waiting has
    // printed nothing. Its end by the signal is expected as 128 plus the signal's number, 143 for
    // SIGTERM.
    EXPECT_EQ(never_fed.out, "");
    EXPECT_EQ(never_fed.status, 128 + SIGTERM);

    bounded.stdin_bytes = one;
    const program::Result piped = program::run(WZLIST_PATH, {"/dev/stdin"}, dir_.path(), bounded);
    EXPECT_EQ(piped.out, heading("/dev/stdin") + row + count_line(1));
    EXPECT_EQ(piped.status, 0);
}

TEST_F(WzlistTest, RowsAndTheirColumns) {
    // The records cover in turn: a plain row; texts without a zero byte, cut to 8, 8 and 33
    // characters; a seven-digit size, which widens its six-column field and moves the title by
    // one; and empty texts with a negative size, whose blank columns must keep their width.
    const std::string content =
        record(0xff, 1234, "A short title", "G0ABC", "ALL", 0) +
        record(0x12345678, 123456, std::string(40, 'T'), "ABCDEFGHIJ", std::string(40, 'Q'), 0x80000000u) +
        record(0xFFFFFFFF, 1234567, "seven-digit size", "AB\0XYZ", "CD\0", 0xFFFFFFFFu) +
        record(1, -5, "", "", "", 951782400);  // 29 Feb 2000
    // The 50 bytes at the end are less than a record, so they give no row and the count stays 4.
    // The program looks at its first argument only, so the extra ones change nothing.
    const program::Result r = list(content + std::string(50, 'z'), {"ignored", "too"});
    EXPECT_EQ(r.out, heading("FILES.DIR") +
                         "      ff G0ABC    ALL      01/01 00:00   1234 A short title\n"
                         "12345678 ABCDEFGH QQQQQQQQ 19/01 03:14 123456 " +
                         std::string(33, 'T') +
                         "\n"
                         "ffffffff AB       CD       07/02 06:28 1234567 seven-digit size\n"
                         "       1                   29/02 00:00     -5 \n" +
                         count_line(4));
    EXPECT_EQ(r.status, 0);
}

TEST_F(WzlistTest, TimesOverTheWholeUnsignedRange) {
    struct Case {
        std::uint32_t time;
        const char* shown;
    };
    // Seconds are cut off, not rounded: 59 still shows 00:00. 0x7FFFFFFF and 0x80000000 are one
    // second apart within the same minute, so a time taken as signed would fail on the second. The
    // leap days are those of 2000 and 2104.
    const Case cases[] = {{0, "01/01 00:00"},           {1, "01/01 00:00"},          {59, "01/01 00:00"},
                          {60, "01/01 00:01"},          {0x7FFFFFFF, "19/01 03:14"}, {0x80000000u, "19/01 03:14"},
                          {0xFFFFFFFFu, "07/02 06:28"}, {951782400, "29/02 00:00"},  {951868800, "01/03 00:00"},
                          {4233686400u, "29/02 00:00"}, {4107542400u, "01/03 00:00"} /* 2100 is no leap year */};
    for (const Case& c : cases) {
        const program::Result r = list(record(1, 0, "", "", "", c.time));
        // 39 characters reach just past the time: 8 for the number, 8 for each of the two calls, a
        // blank after each of the three, which makes 27, then 11 for the time and one blank.
        EXPECT_EQ(r.out.substr(heading("FILES.DIR").size(), 39),
                  std::string("       1                   ") + c.shown + " ")
            << c.time;
    }
}

TEST_F(WzlistTest, TimesDoNotDependOnTheTimeZone) {
    // The zone is 5 hours 30 minutes ahead of UTC, so a listing in local time would show 02/01
    // 05:29 instead of 01/01 23:59.
    setenv("TZ", "Asia/Kolkata", 1);
    const program::Result r = list(record(2, 10, "t", "f", "o", 3600 * 23 + 60 * 59));
    unsetenv("TZ");
    EXPECT_EQ(r.out, heading("FILES.DIR") + "       2 f        o        01/01 23:59     10 t\n" + count_line(1));
}

// 40000 is above 32767, so a signed 16-bit count would print -25536. At 1150 records a block, the
// file also takes many reads, over which the count must add up.
TEST_F(WzlistTest, CountIsNotLimitedTo16Bits) {
    std::string content;
    const std::string one = record(7, 1, "x", "a", "b", 0);
    for (int i = 0; i < 40000; ++i) content += one;
    const program::Result r = list(content);
    EXPECT_EQ(r.status, 0);
    // The count line has 25 characters, so with more than 30 in the output the unsigned
    // subtraction below cannot wrap. ASSERT stops the test before it otherwise.
    ASSERT_GT(r.out.size(), 30u);
    EXPECT_EQ(r.out.substr(r.out.size() - count_line(40000).size()), count_line(40000));
}

TEST_F(WzlistTest, OutputThatCannotBeWrittenIsAFailure) {
    program::write_file(dir_.file("FILES.DIR"), record(7, 1, "x", "a", "b", 0));
    program::Options options;
    // This Linux device can be opened, but each write to it fails for lack of space, so the error
    // comes up only when the output is written.
    options.stdout_path = "/dev/full";
    const program::Result r = program::run(WZLIST_PATH, {"FILES.DIR"}, dir_.path(), options);
    EXPECT_EQ(r.err, "wzlist: cannot write standard output: No space left on device\n");
    EXPECT_EQ(r.status, 255);
}

TEST_F(WzlistTest, ReadErrorIsReportedAfterTheListing) {
    ASSERT_EQ(mkdir(dir_.file("somedir").c_str(), 0755), 0);  // opens, but reading fails
    const program::Result r = program::run(WZLIST_PATH, {"somedir"}, dir_.path());
    // The open succeeds, so this is not the 254 of a file that cannot be opened: the listing is
    // completed with no rows, and the read error then sets the status to 255.
    EXPECT_EQ(r.out, heading("somedir") + count_line(0));
    EXPECT_EQ(r.err, "wzlist: somedir: Is a directory\n");
    EXPECT_EQ(r.status, 255);
}

// A file of PFH headers is listed as records like any file, and a line on
// standard error names the tools that read it.
TEST_F(WzlistTest, HintForAFileOfPfhHeaders) {
    // Written lowest byte first, this number makes the file begin with AA 55, the pair that brings
    // the hint.
    std::string content = record(0x5A5A55AA, 3, "", "", "", 0);
    content[0] = '\xAA';
    const program::Result r = list(content + "\xAA\x55");
    EXPECT_EQ(r.out, heading("FILES.DIR") + "5a5a55aa                   01/01 00:00      3 \n" + count_line(1));
    EXPECT_EQ(r.err,
              "wzlist: FILES.DIR: this is a file of PFH headers, not of 114-byte records; "
              "pfhls lists it, pfhdump shows it\n");
    // The hint is advice only and leaves the status at 0.
    EXPECT_EQ(r.status, 0);

    // Near misses: the first byte alone, the pair reversed, and a wrong second byte. All are
    // shorter than a record, so this also shows that an incomplete record by itself brings no
    // message.
    for (const std::string& other : {std::string("\xAA"), std::string("\x55\xAA"), std::string("\xAA\x56")}) {
        EXPECT_EQ(list(other).err, "") << other.size();
    }
}

// Texts of the file reach a terminal escaped, padded by characters; a pipe
// gets their bytes as they are, padded by bytes.
TEST_F(WzlistTest, ControlBytesAreEscapedOnlyOnATerminal) {
    // The last call is nine bytes long and its cut at 8 falls inside a two-byte character. The
    // pipe gets the lone C3 as it is, while the terminal, where it is no whole character, shows it
    // as \xc3.
    const std::string content = record(0x2a, 77, "\x1b[2Jhi\tthere", "\x1b]2;x\x07", "A\\B", 0) +
                                record(1, 0, "Zo\xC3\xAB", "Zo\xC3\xAB", "ABCDEFG\xC3\xAB", 0);
    program::write_file(dir_.file("FILES.DIR"), content);

    const program::Result piped = program::run(WZLIST_PATH, {"FILES.DIR"}, dir_.path());
    EXPECT_EQ(piped.out, heading("FILES.DIR") +
                             "      2a \x1b]2;x\x07   A\\B      01/01 00:00     77 \x1b[2Jhi\tthere\n"
                             "       1 Zo\xC3\xAB     ABCDEFG\xC3 01/01 00:00      0 Zo\xC3\xAB\n" +
                             count_line(2));

    program::Options terminal;
    terminal.terminal = true;
    const program::Result shown = program::run(WZLIST_PATH, {"FILES.DIR"}, dir_.path(), terminal);
    // Padding counts the escaped text: the first call grows from 6 bytes to 10 columns, so it
    // passes its 8 and gets no padding, only the separating blank. The name with the two-byte
    // letter takes 3 columns and gets 5 blanks, where the pipe adds 4 for its 4 bytes.
    std::string expected = heading("FILES.DIR") +
                           "      2a \\e]2;x\\x07 A\\\\B     01/01 00:00     77 \\e[2Jhi\\tthere\n"
                           "       1 Zo\xC3\xAB      ABCDEFG\\xc3 01/01 00:00      0 Zo\xC3\xAB\n" +
                           count_line(2);
    // The terminal turns each line end into CR LF.
    for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
    EXPECT_EQ(shown.out, expected);
    EXPECT_EQ(shown.status, 0);

    // Invisible characters: a letter mark, a soft hyphen, a vowel separator,
    // a filler, an annotation mark and a tag.
    program::write_file(dir_.file("HIDDEN.DIR"), record(0x2b, 5,
                                                        "A"
                                                        "\xd8\x9c"
                                                        "\xc2\xad"
                                                        "\xe1\xa0\x8e"
                                                        "\xe3\x85\xa4"
                                                        "\xef\xbf\xb9"
                                                        "\xf3\xa0\x81\x81"
                                                        "Z",
                                                        "\xe3\x85\xa4"
                                                        "K",
                                                        "ALL", 0));
    const program::Result hidden = program::run(WZLIST_PATH, {"HIDDEN.DIR"}, dir_.path(), terminal);
    // The filler becomes 12 columns of escapes, so with the K the call is 13 wide and is not
    // padded. The title has 19 bytes, within the 33 shown; that limit counts bytes of the file,
    // not the longer escaped text.
    expected = heading("HIDDEN.DIR") +
               "      2b \\xe3\\x85\\xa4K ALL      01/01 00:00      5 A"
               "\\xd8\\x9c\\xc2\\xad\\xe1\\xa0\\x8e\\xe3\\x85\\xa4\\xef\\xbf\\xb9\\xf3\\xa0\\x81\\x81"
               "Z\n" +
               count_line(1);
    // Each insertion moves the line end one place on, so the search resumes two places later; one
    // place later it would find the same line end again and never finish.
    for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
    EXPECT_EQ(hidden.out, expected);
}

// On a terminal a column is padded to the columns shown: a wide character
// takes two, a combining mark none; a pipe gets the bytes padded by bytes.
TEST_F(WzlistTest, ATerminalPadsByTheColumnsShown) {
    // The accent literal is split because a hexadecimal escape takes in all hex digits that
    // follow, and A and B are such digits. The first text is 6 bytes in 4 columns, so it gets 4
    // blanks on a terminal and 2 in a pipe; the second is 5 bytes in 3 columns and gets 5 and 3.
    const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97", accent =
                                                              "e\xcc\x81"
                                                              "AB";
    program::write_file(dir_.file("FILES.DIR"), record(1, 0, "x", kanji, accent, 0));
    program::Options terminal;
    terminal.terminal = true;
    const program::Result shown = program::run(WZLIST_PATH, {"FILES.DIR"}, dir_.path(), terminal);
    std::string expected =
        heading("FILES.DIR") + "       1 " + kanji + "     " + accent + "      01/01 00:00      0 x\n" + count_line(1);
    for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
    EXPECT_EQ(shown.out, expected);
    const program::Result piped = program::run(WZLIST_PATH, {"FILES.DIR"}, dir_.path());
    EXPECT_EQ(piped.out, heading("FILES.DIR") + "       1 " + kanji + "   " + accent + "    01/01 00:00      0 x\n" +
                             count_line(1));
}

// The rows are exactly what printf makes of the format, over every day of
// the unsigned 32-bit time range and records of random bytes.
TEST_F(WzlistTest, RowsMatchPrintfOverRandomRecords) {
    // The fixed seed gives the same records on each run, so a failure can be repeated.
    std::mt19937 random(20261221);
    auto any = [&random](std::uint32_t below) { return static_cast<std::uint32_t>(random() % below); };
    // A text area: random bytes, mostly printable, with a zero byte at a
    // random place or none at all.
    auto text_area = [&](std::size_t width) {
        std::string a(width, '\0');
        for (char& c : a) c = static_cast<char>(any(8) == 0 ? any(256) : ' ' + any(95));
        // The place is drawn from four more than the width, so in a 40-byte area 4 draws of 44 put
        // no zero byte here.
        const std::uint32_t zero = any(static_cast<std::uint32_t>(width) + 4);
        if (zero < width) a[zero] = '\0';
        return a;
    };
    // 2^32 / 86400 is about 49710.3, so the last day is only partly in range and the count is
    // rounded up.
    constexpr std::uint32_t kDays = 49711;  // 2^32 seconds
    // These sit where the width changes: 99999 gets one blank, 999999 and -99999 fill the six
    // columns, 1000000 and -100000 pass them. The lowest value is written as a subtraction because
    // 2147483648 does not fit an int.
    const std::int32_t sizes[] = {0, 9, -1, 99999, 999999, 1000000, -99999, -100000, 2147483647, -2147483647 - 1};
    std::string content;
    std::string expected;
    for (std::uint32_t i = 0; i < kDays + 5000; ++i) {
        // Numbers of 0 to 8 hexadecimal digits.
        const std::uint32_t digits = any(9);
        // The shift keeps the top 4 * digits bits: for 3 digits it is 20, leaving at most fff.
        // Zero digits would mean a shift by 32, which is undefined for a 32-bit value, so that
        // case is handled apart.
        const std::uint32_t number = digits == 0 ? 0 : static_cast<std::uint32_t>(random()) >> (32 - 4 * digits);
        // The right shift keeps the sign, so it gives both positive and negative sizes of many
        // lengths, down to 0 and -1 for a shift of 31.
        const std::int32_t size =
            any(4) == 0 ? sizes[any(std::size(sizes))] : static_cast<std::int32_t>(random()) >> any(32);
        // The first records go through the days in order, so the date kept by TimeColumn is
        // replaced at each row; the last 5000 jump about the whole range.
        const std::uint32_t time = i < kDays ? i * 86400u + any(86400) : static_cast<std::uint32_t>(random());
        const std::string title = text_area(40), from = text_area(20), to = text_area(40);
        std::string r = le32(number) + le32(static_cast<std::uint32_t>(size)) + title + from + to + le32(time);
        r += static_cast<char>(any(256));
        r += static_cast<char>(any(256));
        content += r;

        const std::time_t t = time;
        // gmtime_r and snprintf serve as an independent reference for the program's own calendar
        // and formatting code.
        std::tm tm{};
        ASSERT_NE(gmtime_r(&t, &tm), nullptr);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d/%02d %02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_hour, tm.tm_min);
        // The longest row is 85 characters, with an 11-character size and a 33-character title, so
        // nothing is cut and n is the full length.
        char row[256];
        const int n = std::snprintf(row, sizeof row, "%8lx %-8.8s %-8.8s %-11.11s %6ld %-.33s\n",
                                    static_cast<unsigned long>(number), from.c_str(), to.c_str(), stamp,
                                    static_cast<long>(size), title.c_str());
        expected.append(row, static_cast<std::size_t>(n));
    }
    const program::Result r = list(content);
    // Comparing inside EXPECT_TRUE keeps a failure to one short message; EXPECT_EQ would print
    // both listings of 54711 rows.
    EXPECT_TRUE(r.out == heading("FILES.DIR") + expected + count_line(kDays + 5000)) << "the rows differ";
    EXPECT_EQ(r.status, 0);

    // From a pipe, reads end anywhere in a record.
    program::Options piped;
    // A record split between two reads must be joined before it is listed, so the rows must equal
    // those from the file. The seven bytes at the end are no whole record and add no row.
    piped.stdin_bytes = content + "partial";
    const program::Result p = program::run(WZLIST_PATH, {"/dev/stdin"}, dir_.path(), piped);
    EXPECT_TRUE(p.out == heading("/dev/stdin") + expected + count_line(kDays + 5000)) << "the rows differ";
    EXPECT_EQ(p.status, 0);
}

// Every default-ignorable code point of the system's Unicode Character
// Database reaches a terminal as \xNN per byte.
TEST_F(WzlistTest, EveryDefaultIgnorableCodePointOnATerminal) {
    const std::vector<char32_t> points = ucd::default_ignorable();
    // The skip also leaves the test, so without the database nothing is reported as passed.
    if (points.empty()) GTEST_SKIP() << "no " << ucd::kDerivedCoreProperties;
    std::string content;
    // Five code points a title is the most that surely fits: each takes up to 4 bytes in UTF-8 and
    // 2 for its brackets, 30 in all, while a sixth could pass the 33 bytes shown and be cut.
    for (std::size_t i = 0; i < points.size(); i += 5) {
        std::string title;
        for (std::size_t j = i; j < std::min(points.size(), i + 5); ++j) title += "[" + ucd::utf8(points[j]) + "]";
        content += record(1, 0, title, "G0KLA", "ALL", 0);
    }
    program::write_file(dir_.file("FILES.DIR"), content);
    program::Options terminal;
    terminal.terminal = true;
    const program::Result shown = program::run(WZLIST_PATH, {"FILES.DIR"}, dir_.path(), terminal);
    EXPECT_EQ(shown.status, 0);
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // code points concerned.
    EXPECT_EQ(ucd::not_shown_escaped(shown.out, points), std::vector<char32_t>{});
}

}  // namespace
