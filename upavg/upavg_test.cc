// Tests of the upavg program, run as built in a fresh folder: the result on
// standard output and in aveup.res, and the failure reports.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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
        {" 4800 ", 4800},
        {" 4800  ", 0},
        {" 4800", 480},
        {"   17 ", 17},
        {" +12 ", 12},
        {" -7 ", -7},
        {" $1F ", 31},
        {" $ff ", 255},
        {" $FFFFFFFF ", -1},
        {" -$10 ", -16},
        {" $0000000001 ", 1},
        {" $100000000 ", 0},
        {" 2147483647 ", 2147483647},
        {" 2147483648 ", 0},
        {" -2147483647 ", -2147483647},
        {" 1,200 ", 0},
        {" 12a ", 0},
        {" - ", 0},
        {" $ ", 0},
        {" +-1 ", 0},
        {"\t5 ", 0},
        {" ", 0},
        {"", 0},
        {" 00042 ", 42},
        {"    ", 0},
        {" $1G ", 0},
        {" $g ", 0},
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
    expect_result(pad249 + "Throug\r\n", 1, 0);   // ends at 255
    expect_result(pad249 + ".Throug\r\n", 0, 0);  // ends at 256
    expect_result(pad249 + "Throug" + std::string(1000, 'x') + "\r\nThroughput : 8 bytes\r\n", 2, 4);
    // Lines joined by lone line feeds are one line: only its start is seen.
    std::string joined;
    for (int i = 0; i < 30; ++i) joined += "Throughput : 100 bytes\n";
    expect_result(joined, 1, 100);
}

TEST_F(UpavgTest, LinesAcrossTheReadBuffer) {
    // A line end split at 64 KiB (CR its last byte, LF the first after) is
    // one line end. (Reads are 128 KiB; RandomLogsAgreeWithTheLineRules
    // tries both boundaries.)
    const std::string split_line_end = std::string(65535, 'x') + "\r\nX12 bytes Throug\r\n";
    expect_result(split_line_end, 1, 12);
    // A counted line that crosses the buffer's end, then a Ctrl-Z further on.
    const std::string crossing = std::string(65530, 'y') + "\r\nThroughput : 9 bytes\r\n" + std::string(70000, 'z') +
                                 "\r\nThroughput : 3 bytes\x1AThroughput : 500 bytes\r\n";
    expect_result(crossing, 2, 6);
}

// What the program must find in a log, worked out the plain way: the log
// cut at its Ctrl-Z, split into lines at each carriage return (a line feed
// right after one belongs to the line end), each line's first 255
// characters looked at.
struct Totals {
    long long count = 0;
    long long sum = 0;
};

long long reference_figure(std::string_view line) {
    const std::size_t colon = line.find(" :"), unit = line.find("bytes");
    const long long c = colon == std::string_view::npos ? 0 : static_cast<long long>(colon) + 1;
    const long long b = unit == std::string_view::npos ? 0 : static_cast<long long>(unit) + 1;
    if (b - c - 3 <= 0) return 0;
    std::string_view text = line.substr(static_cast<std::size_t>(c + 1), static_cast<std::size_t>(b - c - 3));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    long long v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return 0;
        v = v * 10 + (ch - '0');
        if (v > 2147483647) return 0;
    }
    return negative ? -v : v;
}

Totals reference_totals(std::string_view log) {
    log = log.substr(0, log.find('\x1A'));
    Totals t;
    for (std::size_t i = 0; i < log.size();) {
        const std::size_t end = std::min(log.find('\r', i), log.size());
        const std::string_view kept = log.substr(i, std::min<std::size_t>(end - i, 255));
        if (kept.find("Throug") != std::string_view::npos) {
            ++t.count;
            t.sum += reference_figure(kept);
        }
        i = end + 1;
        if (i < log.size() && log[i] == '\n') ++i;
    }
    return t;
}

// Logs of random lines, short and long, with every kind of line end, read
// in blocks that end anywhere in them.
TEST_F(UpavgTest, RandomLogsAgreeWithTheLineRules) {
    std::mt19937 random(1221);
    auto any = [&random](std::uint32_t below) { return static_cast<std::uint32_t>(random() % below); };
    const std::vector<std::string> pieces = {"Throughput : ", "Throug", "Thro", "\r", "\n", "\r\n", "\r\n", " bytes",
                                             "bytes",         " :",     " ",    "12", "-7", "+3",   "x"};
    auto filler = [&](std::size_t n) {
        std::string f;
        for (std::size_t i = 0; i < n; ++i) f += static_cast<char>(any(4) == 0 ? ' ' : 'a' + any(26));
        return f;
    };
    auto random_log = [&](std::size_t size) {
        std::string log;
        while (log.size() < size) {
            const std::uint32_t kind = any(10);
            if (kind < 3) {
                log += "Throughput : " + std::to_string(any(5000)) + " bytes/sec\r\n";
            } else if (kind < 4) {
                log += filler(any(3) == 0 ? 200 + any(400) : any(60));
            } else {
                log += pieces[any(static_cast<std::uint32_t>(pieces.size()))];
            }
        }
        return log;
    };
    std::vector<std::string> logs;
    for (int i = 0; i < 16; ++i) {
        std::string log = random_log(40000 + any(300000));
        if (i % 4 == 3) log.insert(any(static_cast<std::uint32_t>(log.size())), "\x1A");
        logs.push_back(log);
    }
    // A counted line that begins just before the end of the first read (of
    // 128 KiB; 64 KiB as well), or that many bytes of a line before it, and
    // line ends split there.
    for (std::size_t read : {65536, 131072}) {
        for (std::size_t back : {1, 5, 6, 7, 254, 255, 256}) {
            std::string log = std::string(read - back, 'y');
            log[100] = '\r';
            logs.push_back(log + "Throughput : 77 bytes\r\n" + random_log(3000));
            logs.push_back(std::string(read - back, 'z') + "\rThroughput : 5 bytes\r\nThroughput : 8 bytes\r\n");
            logs.push_back(std::string(read - back, 'w') + "\r\n" + std::string(back, 'v') + "Throughput : 9 bytes");
        }
    }
    for (const std::string& log : logs) {
        const Totals t = reference_totals(log);
        SCOPED_TRACE("log of " + std::to_string(log.size()) + " bytes, " + std::to_string(t.count) + " counted");
        const program::Result r = average(log);
        EXPECT_EQ(r.out, result(t.count, t.count == 0 ? 0 : t.sum / t.count));
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(UpavgTest, SumBeyond32BitsStaysExact) {
    expect_result(
        "Throughput : 2147483647 bytes\r\nThroughput : 2147483647 bytes\r\n"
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

// WZ.LOG that is a FIFO (here through a symlink) is opened as any reader
// opens it: the open waits for a writer, fed after a delay or closed at once
// (an empty log).
TEST_F(UpavgTest, FifoLogWaitsForItsWriter) {
    ASSERT_EQ(mkfifo(dir_.file("ff").c_str(), 0600), 0);
    ASSERT_EQ(symlink("ff", dir_.file("WZ.LOG").c_str()), 0);
    const struct {
        std::string log;
        std::string result;
    } cases[] = {{"Throughput : 9 bytes\r\nThroughput : 7 bytes\r\n", result(2, 8)}, {"", result(0, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        std::thread writer = program::feed_fifo(dir_.file("ff"), 300, c.log);
        program::Options bounded;
        bounded.time_limit_ms = 20000;
        const program::Result r = program::run(UPAVG_PATH, {}, dir_.path(), bounded);
        writer.join();
        EXPECT_EQ(r.out, c.result);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(program::files(dir_.path()), (Files{{"aveup.res", c.result}}));
        EXPECT_EQ(program::entries(dir_.path()), (std::set<std::string>{"WZ.LOG", "aveup.res", "ff"}));
    }
}

// Standard output that is the log would be read back, and one that is
// aveup.res lost with the file it replaces: refused before a byte is
// written, however the shell opened it, and every file stays as the shell
// left it.
TEST_F(UpavgTest, StandardOutputThatIsOneOfItsFilesIsRefused) {
    const std::string log = "Throughput : 9 bytes\r\n";
    for (const std::string name : {"WZ.LOG", "other", "aveup.res"}) {  // other: a second name of WZ.LOG
        for (const std::string redirect : {">", ">>", "1<>"}) {
            SCOPED_TRACE(redirect + name);
            program::TempDir dir;
            program::write_file(dir.file("WZ.LOG"), log);
            ASSERT_EQ(link(dir.file("WZ.LOG").c_str(), dir.file("other").c_str()), 0);
            if (name == "aveup.res" && redirect != ">") program::write_file(dir.file("aveup.res"), "old");
            Files expected = program::files(dir.path());
            if (redirect == ">" || expected.count(name) == 0) expected[name] = "";
            if (name != "aveup.res") expected["WZ.LOG"] = expected["other"] = expected[name];
            int status = 0;
            const std::string err = program::shell("cd '" + dir.path() + "' && timeout 20 " +
                                                       program::shell_words(UPAVG_PATH) + " 2>&1 " + redirect + name,
                                                   &status);
            const std::string shown = name == "other" ? "WZ.LOG" : name;
            EXPECT_EQ(err, shown + " is standard output too.\r\n");
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 17);
            EXPECT_EQ(program::files(dir.path()), expected);
        }
    }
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

// The write itself fails, and no half-written result is left: an existing
// aveup.res stays as it was.
TEST_F(UpavgTest, ResultFileOnAFullDisk) {
    program::Options options;
    options.file_size_limit = 10;
    const std::string log = "Throughput : 9 bytes\r\n";
    const program::Result r = average(log, options);
    EXPECT_EQ(r.out, result(1, 9) + "Runtime error 101 at 0001:0060.\r\n");
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(program::files(dir_.path()), (Files{{"WZ.LOG", log}}));

    program::write_file(dir_.file("aveup.res"), "old");
    EXPECT_EQ(average(log, options).status, 101);
    EXPECT_EQ(program::files(dir_.path()), (Files{{"WZ.LOG", log}, {"aveup.res", "old"}}));
}

// Under the name aveup.res only a regular file that is not the log is
// replaced; nothing is written through a link, and a FIFO does not block.
TEST_F(UpavgTest, ResultNameThatIsNotReplaced) {
    struct Case {
        const char* what;
        void (*make)(const std::string& dir);
        int status;
    };
    const Case cases[] = {
        {"symbolic link to the log",
         [](const std::string& dir) { ASSERT_EQ(symlink("WZ.LOG", (dir + "/aveup.res").c_str()), 0); }, 40},
        {"dangling symbolic link",
         [](const std::string& dir) { ASSERT_EQ(symlink("elsewhere", (dir + "/aveup.res").c_str()), 0); }, 40},
        {"the log under a second name",
         [](const std::string& dir) { ASSERT_EQ(link((dir + "/WZ.LOG").c_str(), (dir + "/aveup.res").c_str()), 0); },
         17},
        {"FIFO", [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/aveup.res").c_str(), 0644), 0); }, 17},
    };
    const std::string log = "Throughput : 9 bytes\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program::TempDir dir;
        program::write_file(dir.file("WZ.LOG"), log);
        c.make(dir.path());
        struct stat before {};
        ASSERT_EQ(lstat(dir.file("aveup.res").c_str(), &before), 0);
        const program::Result r = program::run(UPAVG_PATH, {}, dir.path());
        char report[64];
        std::snprintf(report, sizeof report, "Runtime error %03d at 0001:0050.\r\n", c.status);
        EXPECT_EQ(r.out, result(1, 9) + report);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(program::read_file(dir.file("WZ.LOG")), log);
        struct stat after {};
        ASSERT_EQ(lstat(dir.file("aveup.res").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        struct stat elsewhere {};
        EXPECT_NE(lstat(dir.file("elsewhere").c_str(), &elsewhere), 0);
        // Nothing else was left behind.
        std::size_t entries = 0;
        if (DIR* d = opendir(dir.path().c_str())) {
            while (dirent* e = readdir(d)) entries += e->d_name[0] == '.' ? 0 : 1;
            closedir(d);
        }
        EXPECT_EQ(entries, 2u);
    }
}

// The new file gets what the umask leaves of 0666; a replaced file keeps
// its mode.
TEST_F(UpavgTest, ModeOfTheResultFile) {
    const mode_t old_mask = umask(027);
    const std::string log = "Throughput : 9 bytes\r\n";
    EXPECT_EQ(average(log).status, 0);
    struct stat st {};
    ASSERT_EQ(stat(dir_.file("aveup.res").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(chmod(dir_.file("aveup.res").c_str(), 0604), 0);
    EXPECT_EQ(average(log).status, 0);
    ASSERT_EQ(stat(dir_.file("aveup.res").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(program::files(dir_.path()), (Files{{"WZ.LOG", log}, {"aveup.res", result(1, 9)}}));
    umask(old_mask);
}

// A file that may not be written is not replaced; in a folder where no
// file may be created, a writable aveup.res is written in place. (Root may
// write anything, so these hold only for other users.)
TEST_F(UpavgTest, PermissionsAreHonoured) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    const std::string log = "Throughput : 9 bytes\r\n";
    program::write_file(dir_.file("aveup.res"), "old");
    ASSERT_EQ(chmod(dir_.file("aveup.res").c_str(), 0444), 0);
    program::write_file(dir_.file("WZ.LOG"), log);
    const program::Result r = program::run(UPAVG_PATH, {}, dir_.path());
    EXPECT_EQ(r.out, result(1, 9) + "Runtime error 013 at 0001:0050.\r\n");
    EXPECT_EQ(r.status, 13);
    EXPECT_EQ(program::files(dir_.path()), (Files{{"WZ.LOG", log}, {"aveup.res", "old"}}));

    ASSERT_EQ(chmod(dir_.file("aveup.res").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
    const program::Result in_place = program::run(UPAVG_PATH, {}, dir_.path());
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    EXPECT_EQ(in_place.out, result(1, 9));
    EXPECT_EQ(in_place.status, 0);
    EXPECT_EQ(program::files(dir_.path()), (Files{{"WZ.LOG", log}, {"aveup.res", result(1, 9)}}));
}

TEST_F(UpavgTest, BreakEndsWithStatus255) {
    // While it waits for data from a pipe whose writer writes nothing, and
    // while it waits at the open of a FIFO that no one writes.
    ASSERT_EQ(mkfifo(dir_.file("ff").c_str(), 0600), 0);
    for (const char* log : {"/dev/stdin", "ff"}) {
        SCOPED_TRACE(log);
        unlink(dir_.file("WZ.LOG").c_str());
        ASSERT_EQ(symlink(log, dir_.file("WZ.LOG").c_str()), 0);
        program::Options options;
        options.stdin_open = true;
        options.signal = SIGINT;
        options.signal_after_ms = 300;
        const program::Result r = program::run(UPAVG_PATH, {}, dir_.path(), options);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(program::entries(dir_.path()), (std::set<std::string>{"WZ.LOG", "ff"}));
    }
}

}  // namespace
