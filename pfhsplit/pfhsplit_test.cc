// Tests of the pfhsplit program, run as built in a fresh folder: its exact
// output, exit status and every file it leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <random>
#include <sstream>
#include <string>

#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"
#include "tests/program.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::header;
using pfh_bytes::header_of_length;
using pfh_bytes::item;
using Files = std::map<std::string, std::string>;

const std::string kBanner =
    "PFHDIR.PFH File Splitter\n"
    "Splits PFHDIR.PFH into a number of smaller files\n"
    "OK to Continue? ";
const std::string kYes = kBanner + "y\n";

std::string repeat(const std::string& s, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += s;
    return all;
}

std::string written(long count, int number) {
    char line[64];
    std::snprintf(line, sizeof line, "%ld bytes written to file KX__%04d.PFH\n", count, number);
    return line;
}

class PfhsplitTest : public testing::Test {
  protected:
    program::Result split(const std::string& answer = "y", long file_size_limit = -1) {
        program::Options options;
        options.stdin_bytes = answer;
        options.file_size_limit = file_size_limit;
        return program::run(PFHSPLIT_PATH, {}, dir_.path(), options);
    }
    void directory(const std::string& content) { program::write_file(dir_.file("PFHDIR.PFH"), content); }
    Files files() const { return program::files(dir_.path()); }

    program::TempDir dir_;
};

TEST_F(PfhsplitTest, AnswersOtherThanYesTouchNothing) {
    directory(header({}));
    for (const std::string answer : {"n", "N", "\n", " y", "x"}) {
        const program::Result r = split(answer);
        EXPECT_EQ(r.out, kBanner + answer[0] + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", header({})}}));
    }
}

TEST_F(PfhsplitTest, NoAnswerAtAllIsNo) {
    const program::Result r = split("");
    EXPECT_EQ(r.out, kBanner + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(files(), Files{});
}

TEST_F(PfhsplitTest, CapitalYesSplits) {
    directory(header({}));
    const program::Result r = split("Y");
    EXPECT_EQ(r.out, kBanner + "Y\n" + written(5, 0));
    EXPECT_EQ(r.status, 0);
}

TEST_F(PfhsplitTest, FirstArchiveExistsAlready) {
    program::write_file(dir_.file("KX__0000.PFH"), "old");
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + "Archive file KX__0000.PFH already exists\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(files(), (Files{{"KX__0000.PFH", "old"}}));
}

TEST_F(PfhsplitTest, NoDirectoryFile) {
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + "PFHDIR.PFH does not exist\n");
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(files(), Files{});
}

TEST_F(PfhsplitTest, EmptyDirectoryFileGivesOneEmptyArchive) {
    directory("");
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(0, 0));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", ""}, {"KX__0000.PFH", ""}}));
}

TEST_F(PfhsplitTest, ArchiveClosesAfterTheHeaderThatPassesTheLimit) {
    const std::string h = header_of_length(10000);
    directory(repeat(h, 4));
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(30000, 0) + written(10000, 1));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", repeat(h, 4)},
                              {"KX__0000.PFH", repeat(h, 3)},
                              {"KX__0001.PFH", h}}));
}

TEST_F(PfhsplitTest, SixHundredHeadersOfHundredBytes) {
    std::string all;
    for (int i = 0; i < 600; ++i) all += header_of_length(100, static_cast<char>('A' + i % 26));
    directory(all);
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(25100, 0) + written(25100, 1) + written(9800, 2));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", all},
                              {"KX__0000.PFH", all.substr(0, 25100)},
                              {"KX__0001.PFH", all.substr(25100, 25100)},
                              {"KX__0002.PFH", all.substr(50200)}}));
}

TEST_F(PfhsplitTest, ExactlyTheLimitStaysOpenAndLastHeaderOverIt) {
    // 250 headers of 100 bytes are exactly 25000: the file stays open; one
    // more takes it past the limit and an empty archive file follows.
    const std::string h = header_of_length(100);
    directory(repeat(h, 251));
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(25100, 0) + written(0, 1));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", repeat(h, 251)},
                              {"KX__0000.PFH", repeat(h, 251)},
                              {"KX__0001.PFH", ""}}));

    program::TempDir other;
    program::write_file(other.file("PFHDIR.PFH"), repeat(h, 250));
    program::Options yes;
    yes.stdin_bytes = "y";
    const program::Result exact = program::run(PFHSPLIT_PATH, {}, other.path(), yes);
    EXPECT_EQ(exact.out, kYes + written(25000, 0));
    EXPECT_EQ(program::files(other.path()).size(), 2u);
}

TEST_F(PfhsplitTest, HeadersCrossingBlockBoundariesAreCopiedWhole) {
    std::string all;
    for (std::size_t len : {255, 256, 257, 300, 511, 512, 513, 5, 8, 1000, 32512}) {
        all += header_of_length(len, static_cast<char>('a' + len % 26));
    }
    directory(all);
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(static_cast<long>(all.size()), 0) + written(0, 1));
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", all}, {"KX__0000.PFH", all}, {"KX__0001.PFH", ""}}));
}

TEST_F(PfhsplitTest, ArchiveNumbersPast99UseAllFourDigits) {
    const std::string h = header_of_length(25001);
    directory(repeat(h, 101));
    const program::Result r = split();
    std::string expected = kYes;
    for (int i = 0; i <= 100; ++i) expected += written(25001, i);
    expected += written(0, 101);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
    const Files f = files();
    EXPECT_EQ(f.size(), 103u);
    EXPECT_EQ(f.at("KX__0099.PFH"), h);
    EXPECT_EQ(f.at("KX__0100.PFH"), h);
    EXPECT_EQ(f.at("KX__0101.PFH"), "");
}

TEST_F(PfhsplitTest, TenThousandArchiveFilesAtMost) {
    // 10001 headers that each fill an archive file: KX__9999.PFH is the last
    // name, and the one after it is refused.
    const std::string h = header_of_length(25001);
    directory(repeat(h, 10001));
    const program::Result r = split();
    const std::string tail = written(25001, 9999) + "No archive file name left after KX__9999.PFH\n";
    ASSERT_GT(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(program::read_file(dir_.file("KX__9999.PFH")), h);
    EXPECT_EQ(program::read_file(dir_.file("KX__0000.PFH")), h);
    struct stat st {};
    EXPECT_NE(stat(dir_.file("KX__10000.PFH").c_str(), &st), 0);
}

TEST_F(PfhsplitTest, StretchesThatAreNotHeadersAreReported) {
    // At 100, one step of 256 bytes lands exactly on the next header. At 456,
    // a step of 256 ends inside the junk; the next step, at 712, swallows the
    // header at 756 and reaches the end of the file at 859. The two steps form
    // one stretch.
    const std::string h = header_of_length(100);
    directory(h + std::string(256, '\x01') + h + std::string(300, '\x02') + h + bytes({0xAA, 0x55, 0}));
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(200, 0) +
                         "Skipped 256 bytes at offset 100 of PFHDIR.PFH: not a header\n"
                         "Skipped 403 bytes at offset 456 of PFHDIR.PFH: not a header\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(files().at("KX__0000.PFH"), h + h);
    EXPECT_EQ(files().size(), 2u);
}

TEST_F(PfhsplitTest, HeaderCutOffByTheEndStopsWithItsOffset) {
    const std::string h = header_of_length(100);
    directory(h + h + bytes({0xAA, 0x55}) + item(0x30, "abc"));
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(200, 0) +
                         "Stopped at offset 200 of PFHDIR.PFH: header cut off by the end of the file\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(files().at("KX__0000.PFH"), h + h);
}

TEST_F(PfhsplitTest, OverlongHeaderStopsWithItsOffset) {
    const std::string h = header_of_length(100);
    directory(h + header_of_length(PFH_MAX_HEADER + 3) + h);
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(100, 0) +
                         "Stopped at offset 100 of PFHDIR.PFH: no end of header within 32512 bytes\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(files().at("KX__0000.PFH"), h);
}

TEST_F(PfhsplitTest, UnreadableDirectoryFile) {
    ASSERT_EQ(mkdir(dir_.file("PFHDIR.PFH").c_str(), 0755), 0);  // opens, but reading fails
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(0, 0) + "Stopped at offset 0 of PFHDIR.PFH: read error\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(files(), (Files{{"KX__0000.PFH", ""}}));
}

TEST_F(PfhsplitTest, FirstArchiveThatCannotBeCreated) {
    directory(header({}));
    ASSERT_EQ(symlink("no/such/folder", dir_.file("KX__0000.PFH").c_str()), 0);
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + "Unable to open archive file KX__0000.PFH\n");
    EXPECT_EQ(r.status, 5);
}

TEST_F(PfhsplitTest, LastArchiveThatCannotBeClosed) {
    // Three small headers wait in the stream's buffer until the close, which
    // a file size limit of 100 bytes makes fail.
    const std::string h = header_of_length(60);
    directory(h + h + h);
    const program::Result r = split("y", 100);
    EXPECT_EQ(r.out, kYes + "Unable to write archive file KX__0000.PFH\n");
    EXPECT_EQ(r.status, 5);
}

TEST_F(PfhsplitTest, ArchiveThatCannotBeCreated) {
    const std::string h = header_of_length(25001);
    directory(h + h);
    ASSERT_EQ(mkdir(dir_.file("KX__0001.PFH").c_str(), 0755), 0);
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(25001, 0) + "Unable to open archive file KX__0001.PFH\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", h + h}, {"KX__0000.PFH", h}}));
}

TEST_F(PfhsplitTest, FullDiskIsAWriteFailure) {
    // A file size limit of 30000 bytes: the first archive file's second
    // header does not fit.
    const std::string h = header_of_length(20000);
    directory(h + h + h);
    const program::Result r = split("y", 30000);
    EXPECT_EQ(r.out, kYes + "Unable to write archive file KX__0000.PFH\n");
    EXPECT_EQ(r.status, 5);
    const Files f = files();
    EXPECT_EQ(f.size(), 2u);
    const std::string& partial = f.at("KX__0000.PFH");
    EXPECT_LE(partial.size(), 30000u);
    EXPECT_EQ(partial, (h + h).substr(0, partial.size()));
}

TEST_F(PfhsplitTest, KeyFromATerminalNeedsNoEnterAndIsNotEchoed) {
    directory(header({}));
    bool restored = false;
    const program::Result r = program::run_with_key(PFHSPLIT_PATH, dir_.path(), "y", &restored);
    // The terminal turns each line end into CR LF.
    EXPECT_EQ(r.out,
              "PFHDIR.PFH File Splitter\r\nSplits PFHDIR.PFH into a number of smaller files\r\n"
              "OK to Continue? y\r\n5 bytes written to file KX__0000.PFH\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(restored);
}

TEST_F(PfhsplitTest, TerminalIsRestoredWhenInterrupted) {
    directory(header({}));
    bool restored = false;
    const program::Result r = program::run_with_key(PFHSPLIT_PATH, dir_.path(), "\x03", &restored);
    EXPECT_EQ(r.status, 128 + 2);  // SIGINT
    EXPECT_TRUE(restored);
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", header({})}}));
}

// The length of the header at the start of `s` by the readers' rule, or 0
// when there is none there.
std::size_t header_at(const std::string& s, std::size_t pos) {
    if (s.size() < pos + 5 || s.compare(pos, 2, "\xAA\x55") != 0) return 0;
    for (std::size_t p = pos + 2; p + 2 < s.size(); p += 3 + static_cast<unsigned char>(s[p + 2])) {
        if (s[p] == 0 && s[p + 1] == 0 && s[p + 2] == 0) return p + 3 - pos;
    }
    return 0;
}

// A random directory file: headers of random lengths (some crossing the
// readers' block sizes), stretches of random bytes between them, and now and
// then a last header cut off by the end of the file.
std::string random_directory(std::mt19937& random) {
    std::string s;
    const int pieces = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < pieces; ++i) {
        const unsigned kind = random() % 10;
        if (kind < 7) {
            std::size_t length = 5 + random() % 3000;
            if (random() % 20 == 0) length = 20000 + random() % 12000;
            if (length == 6 || length == 7) length = 8;
            s += header_of_length(length, static_cast<char>('a' + random() % 26));
        } else {
            std::string junk(1 + random() % 700, '\0');
            for (char& c : junk) c = static_cast<char>(random());
            s += junk;
        }
    }
    if (random() % 4 == 0) s += header_of_length(5 + random() % 2000).substr(0, 4 + random() % 100);
    return s;
}

}  // namespace

TEST_F(PfhsplitTest, NoByteIsLostUnreported) {
    // Over many random directory files: the archive files, concatenated, are
    // whole headers of the input in order; every other byte of the input lies
    // in a stretch that the splitter reported, or behind the offset where it
    // stopped; the status is 0 exactly when nothing was reported.
    std::mt19937 random(20261220);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        program::TempDir dir;
        const std::string input = random_directory(random);
        program::write_file(dir.file("PFHDIR.PFH"), input);
        program::Options yes;
        yes.stdin_bytes = "y";
        const program::Result r = program::run(PFHSPLIT_PATH, {}, dir.path(), yes);
        Files f = program::files(dir.path());
        f.erase("PFHDIR.PFH");
        std::string archived;
        for (const auto& [name, bytes] : f) archived += bytes;

        std::map<long, long> skipped;
        long stopped = -1;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            long a = 0, b = 0;
            if (std::sscanf(line.c_str(), "Skipped %ld bytes at offset %ld of PFHDIR.PFH", &a, &b) == 2) skipped[b] = a;
            if (std::sscanf(line.c_str(), "Stopped at offset %ld of PFHDIR.PFH", &a) == 1) stopped = a;
        }
        std::size_t pos = 0, apos = 0;
        while (pos < input.size() && static_cast<long>(pos) != stopped) {
            if (const auto s = skipped.find(static_cast<long>(pos)); s != skipped.end()) {
                pos += static_cast<std::size_t>(s->second);
                continue;
            }
            const std::size_t h = header_at(input, pos);
            ASSERT_GT(h, 0u) << "byte " << pos << " is neither copied nor reported";
            ASSERT_EQ(archived.compare(apos, h, input, pos, h), 0) << "the header at " << pos << " is not in order";
            pos += h;
            apos += h;
        }
        EXPECT_EQ(apos, archived.size()) << "the archive files hold more than the headers";
        EXPECT_EQ(r.status, skipped.empty() && stopped < 0 ? 0 : 9);
    }
}
