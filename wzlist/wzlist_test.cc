// Tests of the wzlist program, run as built in a fresh folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/program.h"

namespace {

using Files = std::map<std::string, std::string>;

std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// A text area of `width` bytes holding `text` (cut to the width, not
// necessarily ended by a zero byte), the rest filled with `rest`.
std::string area(const std::string& text, std::size_t width, char rest = '\0') {
    std::string a = text.substr(0, width);
    a.resize(width, rest);
    return a;
}

std::string record(std::uint32_t number, std::int32_t size, const std::string& title,
                   const std::string& from, const std::string& to, std::uint32_t time) {
    std::string r = le32(number) + le32(static_cast<std::uint32_t>(size)) + area(title, 40) +
                    area(from, 20) + area(to, 40) + le32(time) + "\xEE\xEE";
    EXPECT_EQ(r.size(), 114u);
    return r;
}

std::string heading(const std::string& path) {
    return "\n** Directory of '" + path + "' **\n\n"
           "  File   From     To       Date  Time    Size            Title\n" +
           std::string(79, '-') + "\n";
}

std::string count_line(long n) { return "\n  " + std::to_string(n) + " entries listed.\n"; }

class WzlistTest : public testing::Test {
  protected:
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
    EXPECT_EQ(r.status, 255);
}

TEST_F(WzlistTest, FileThatCannotBeOpened) {
    const program::Result r = program::run(WZLIST_PATH, {"no/such.dir"}, dir_.path());
    EXPECT_EQ(r.out, "File <no/such.dir> does not exist.\n");
    EXPECT_EQ(r.status, 254);
    EXPECT_EQ(program::files(dir_.path()), Files{});
}

TEST_F(WzlistTest, EmptyFile) {
    const program::Result r = list("");
    EXPECT_EQ(r.out, heading("FILES.DIR") + count_line(0));
    EXPECT_EQ(r.status, 0);
}

TEST_F(WzlistTest, RowsAndTheirColumns) {
    const std::string content =
        record(0xff, 1234, "A short title", "G0ABC", "ALL", 0) +
        record(0x12345678, 123456, std::string(40, 'T'), "ABCDEFGHIJ", std::string(40, 'Q'), 0x80000000u) +
        record(0xFFFFFFFF, 1234567, "seven-digit size", "AB\0XYZ", "CD\0", 0xFFFFFFFFu) +
        record(1, -5, "", "", "", 951782400);  // 29 Feb 2000
    const program::Result r = list(content + std::string(50, 'z'), {"ignored", "too"});
    EXPECT_EQ(r.out, heading("FILES.DIR") +
                         "      ff G0ABC    ALL      01/01 00:00   1234 A short title\n"
                         "12345678 ABCDEFGH QQQQQQQQ 19/01 03:14 123456 " + std::string(33, 'T') + "\n"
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
    const Case cases[] = {{0, "01/01 00:00"},          {1, "01/01 00:00"},          {59, "01/01 00:00"},
                          {60, "01/01 00:01"},         {0x7FFFFFFF, "19/01 03:14"}, {0x80000000u, "19/01 03:14"},
                          {0xFFFFFFFFu, "07/02 06:28"}, {951782400, "29/02 00:00"},  {951868800, "01/03 00:00"},
                          {4233686400u, "29/02 00:00"}, {4107542400u, "01/03 00:00"} /* 2100 is no leap year */};
    for (const Case& c : cases) {
        const program::Result r = list(record(1, 0, "", "", "", c.time));
        EXPECT_EQ(r.out.substr(heading("FILES.DIR").size(), 39),
                  std::string("       1                   ") + c.shown + " ")
            << c.time;
    }
}

TEST_F(WzlistTest, TimesDoNotDependOnTheTimeZone) {
    setenv("TZ", "Asia/Kolkata", 1);
    const program::Result r = list(record(2, 10, "t", "f", "o", 3600 * 23 + 60 * 59));
    unsetenv("TZ");
    EXPECT_EQ(r.out, heading("FILES.DIR") + "       2 f        o        01/01 23:59     10 t\n" + count_line(1));
}

TEST_F(WzlistTest, CountIsNotLimitedTo16Bits) {
    std::string content;
    const std::string one = record(7, 1, "x", "a", "b", 0);
    for (int i = 0; i < 40000; ++i) content += one;
    const program::Result r = list(content);
    EXPECT_EQ(r.status, 0);
    ASSERT_GT(r.out.size(), 30u);
    EXPECT_EQ(r.out.substr(r.out.size() - count_line(40000).size()), count_line(40000));
}

TEST_F(WzlistTest, OutputThatCannotBeWrittenIsAFailure) {
    program::write_file(dir_.file("FILES.DIR"), record(7, 1, "x", "a", "b", 0));
    program::Options options;
    options.stdout_path = "/dev/full";
    const program::Result r = program::run(WZLIST_PATH, {"FILES.DIR"}, dir_.path(), options);
    EXPECT_EQ(r.err, "wzlist: cannot write standard output: No space left on device\n");
    EXPECT_EQ(r.status, 255);
}

}  // namespace
