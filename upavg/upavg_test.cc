// Tests of the upavg program, run as built in a fresh folder: the result on
// standard output and in aveup.res, and the failure reports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <string>

#include "tests/program.h"

namespace {

using Files = std::map<std::string, std::string>;

std::string result(long long count, long long average) {
    return "Average of " + std::to_string(count) + " uploads is " + std::to_string(average) + "bits/sec\r\n";
}

class UpavgTest : public testing::Test {
  protected:
    program::Result average(const std::string& log, const program::Options& options = {}) {
        program::write_file(dir_.file("WZ.LOG"), log);
        return program::run(UPAVG_PATH, {}, dir_.path(), options);
    }
    // Checks a complete run: the line on standard output and as aveup.res.
    void expect_result(const std::string& log, long long count, long long avg) {
        const program::Result r = average(log);
        EXPECT_EQ(r.out, result(count, avg));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(program::files(dir_.path()), (Files{{"WZ.LOG", log}, {"aveup.res", result(count, avg)}}));
    }
    program::TempDir dir_;
};

TEST_F(UpavgTest, FigureRules) {
    // The text between " :" and "bytes" of one counted line, and its figure.
    struct Case {
        std::string text;
        long long figure;
    };
    const Case cases[] = {
        {" 4800 ", 4800},        {" 4800  ", 0},           {" 4800", 480},          {"   17 ", 17},
        {" +12 ", 12},           {" -7 ", -7},             {" $1F ", 31},           {" $ff ", 255},
        {" $FFFFFFFF ", -1},     {" -$10 ", -16},          {" $0000000001 ", 1},    {" $100000000 ", 0},
        {" 2147483647 ", 2147483647}, {" 2147483648 ", 0}, {" -2147483647 ", -2147483647},
        {" 1,200 ", 0},          {" 12a ", 0},             {" - ", 0},              {" $ ", 0},
        {" +-1 ", 0},            {"\t5 ", 0},              {" ", 0},                {"", 0},
        {" 00042 ", 42},         {"    ", 0},              {" $1G ", 0},            {" $g ", 0},
        {" $:0 ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text [" + c.text + "]");
        expect_result("12:00 G0ABC Throughput :" + c.text + "bytes/s\r\n", 1, c.figure);
    }
}

TEST_F(UpavgTest, WhereTheTextIsCutFrom) {
    struct Case {
        const char* what;
        std::string line;
        long long figure;
    };
    const Case cases[] = {
        {"no bytes: empty text", "Throughput : 4800 b/s", 0},
        {"no ' :': from the second character", "X12 bytes Throug", 12},
        {"bytes before the colon", "5 bytes Throughput : 7 bytes", 0},
        {"the first ' :' counts", "Throughput : 30 : 40 bytes", 0},
        {"the first bytes counts", "Throughput : 30 bytes 40 bytes", 30},
        {"Throug is case-sensitive", "throughput : 30 bytes", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.figure < 0) {
            expect_result(c.line + "\r\n", 0, 0);
        } else {
            expect_result(c.line + "\r\n", 1, c.figure);
        }
    }
}

TEST_F(UpavgTest, AverageOfSeveralLines) {
    expect_result(
        "Upload 1 Throughput : 1000 bytes/sec\r\n"
        "Connected to G0ABC\r\n"
        "Upload 2 Throughput : 2000 bytes/sec\r\n"
        "Upload 3 Throughput : 7000 bytes/sec\r\n",
        3, 3333);
}

TEST_F(UpavgTest, NegativeAverageTruncatesTowardZero) {
    expect_result("Throughput : -3 bytes\r\nThroughput : -4 bytes\r\n", 2, -3);
}

TEST_F(UpavgTest, LineEnds) {
    struct Case {
        const char* what;
        std::string log;
        long long count, avg;
    };
    const std::string l10 = "Throughput : 10 bytes", l20 = "Throughput : 20 bytes";
    const Case cases[] = {
        {"CR alone", l10 + "\r" + l20 + "\r", 2, 15},
        {"CR LF", l10 + "\r\n" + l20 + "\r\n", 2, 15},
        {"last line without a line end", l10 + "\r\n" + l20, 2, 15},
        {"lone LF is an ordinary character", l10 + "\n" + l20 + "\n", 1, 10},
        {"LF CR", l10 + "\n\r" + l20 + "\r", 2, 15},
        {"Ctrl-Z ends the log", l10 + "\r\n\x1A" + l20 + "\r\n", 1, 10},
        {"a line cut by Ctrl-Z is examined", l10 + "\r\nThroughput : 20 by\x1Ates\r\n", 2, 5},
        {"empty log", "", 0, 0},
        {"only line ends", "\r\n\r\n\r", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_result(c.log, c.count, c.avg);
    }
}

TEST_F(UpavgTest, OnlyTheFirst255CharactersOfALineCount) {
    const std::string pad249(249, '.');
    expect_result(pad249 + "Throug\r\n", 1, 0);                                 // ends at 255
    expect_result(pad249 + ".Throug\r\n", 0, 0);                                // ends at 256
    expect_result(pad249 + "Throug" + std::string(1000, 'x') + "\r\nThroughput : 8 bytes\r\n", 2, 4);
    // Lines joined by lone line feeds are one line: only its start is seen.
    std::string joined;
    for (int i = 0; i < 30; ++i) joined += "Throughput : 100 bytes\n";
    expect_result(joined, 1, 100);
}

TEST_F(UpavgTest, LinesAcrossTheReadBuffer) {
    // The log is read 65536 bytes at a time. A line end split there (CR the
    // last byte of one read, LF the first of the next) is one line end.
    const std::string split_line_end = std::string(65535, 'x') + "\r\nX12 bytes Throug\r\n";
    expect_result(split_line_end, 1, 12);
    // A counted line that crosses the buffer's end, then a Ctrl-Z further on.
    const std::string crossing = std::string(65530, 'y') + "\r\nThroughput : 9 bytes\r\n" +
                                 std::string(70000, 'z') + "\r\nThroughput : 3 bytes\x1AThroughput : 500 bytes\r\n";
    expect_result(crossing, 2, 6);
}

TEST_F(UpavgTest, SumBeyond32BitsStaysExact) {
    expect_result("Throughput : 2147483647 bytes\r\nThroughput : 2147483647 bytes\r\n"
                  "Throughput : 2147483646 bytes\r\n",
                  3, 2147483646);
}

TEST_F(UpavgTest, ExistingResultFileIsReplaced) {
    program::write_file(dir_.file("aveup.res"), std::string(500, 'o'));
    expect_result("Throughput : 9 bytes\r\n", 1, 9);
}

TEST_F(UpavgTest, MissingLog) {
    program::write_file(dir_.file("aveup.res"), "old");
    const program::Result r = program::run(UPAVG_PATH, {}, dir_.path());
    EXPECT_EQ(r.out, "Runtime error 002 at 0001:0010.\r\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(program::files(dir_.path()), (Files{{"aveup.res", "old"}}));
}

TEST_F(UpavgTest, UnreadableLog) {
    ASSERT_EQ(mkdir(dir_.file("WZ.LOG").c_str(), 0755), 0);  // opens, but reading fails
    const program::Result r = program::run(UPAVG_PATH, {}, dir_.path());
    EXPECT_EQ(r.out, "Runtime error 021 at 0001:0020.\r\n");  // EISDIR
    EXPECT_EQ(r.status, 21);
    EXPECT_EQ(program::files(dir_.path()), Files{});
}

TEST_F(UpavgTest, StandardOutputFull) {
    program::Options options;
    options.stdout_path = "/dev/full";
    const program::Result r = average("Throughput : 9 bytes\r\n", options);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(program::files(dir_.path()), (Files{{"WZ.LOG", "Throughput : 9 bytes\r\n"}}));
}

TEST_F(UpavgTest, ResultFileCannotBeCreated) {
    ASSERT_EQ(mkdir(dir_.file("aveup.res").c_str(), 0755), 0);
    const program::Result r = average("Throughput : 9 bytes\r\n");
    EXPECT_EQ(r.out, result(1, 9) + "Runtime error 021 at 0001:0050.\r\n");
    EXPECT_EQ(r.status, 21);
}

TEST_F(UpavgTest, ResultFileOnAFullDisk) {
    program::Options options;
    options.file_size_limit = 10;
    const program::Result r = average("Throughput : 9 bytes\r\n", options);
    EXPECT_EQ(r.out, result(1, 9) + "Runtime error 101 at 0001:0070.\r\n");
    EXPECT_EQ(r.status, 101);
}

TEST_F(UpavgTest, BreakEndsWithStatus255) {
    // A log that is a pipe with no writer keeps the program waiting.
    ASSERT_EQ(mkfifo(dir_.file("WZ.LOG").c_str(), 0644), 0);
    program::Options options;
    options.signal = SIGINT;
    options.signal_after_ms = 300;
    const program::Result r = program::run(UPAVG_PATH, {}, dir_.path(), options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 255);
}

}  // namespace
