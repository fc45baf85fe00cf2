// Tests of the pfhsplit program, run as built in a fresh folder: its exact
// output, exit status and every file it leaves behind.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "tests/no_loss.h"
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

using program::entries;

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

TEST_F(PfhsplitTest, ControlKeysFromAPipeAreShownEscaped) {
    // Only a terminal gets the caret form. From a pipe a control byte or one
    // that is not UTF-8 is shown as the terminal conventions say, never
    // dropped: a NUL shown as nothing would look like no answer.
    directory(header({}));
    const struct {
        std::string key;
        std::string shown;
    } cases[] = {
        {std::string(1, '\0'), "\\x00"},
        {"\x1b", "\\e"},
        {"\t", "\\t"},
        {"\x7f", "\\x7f"},
        {"\x9b", "\\x9b"},
        {"\xc3", "\\xc3"},
        {"\r", "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.key));
        const program::Result r = split(c.key);
        EXPECT_EQ(r.out, kBanner + c.shown + "\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", header({})}}));
    }
}

// Standard output that is PFHDIR.PFH would be read back as headers, and one
// that is an archive file written into or lost: refused before a byte is
// written, whichever way the shell opened it, and every file stays as the
// shell left it.
TEST_F(PfhsplitTest, StandardOutputThatIsOneOfItsFilesIsRefused) {
    const std::string input = header_of_length(300, 'a') + header_of_length(300, 'b');
    const struct {
        const char* name;
        std::string err;
    } targets[] = {
        {"PFHDIR.PFH", "PFHDIR.PFH is standard output too\n"},
        {"other", "PFHDIR.PFH is standard output too\n"},  // a second name of it
        {"KX__0001.PFH", "Archive file KX__0001.PFH is standard output too\n"},
        {"KX__0000.PFH", "Archive file KX__0000.PFH is standard output too\n"},  // made by the shell
    };
    for (const auto& t : targets) {
        for (const std::string redirect : {">", ">>", "1<>"}) {
            SCOPED_TRACE(redirect + t.name);
            program::TempDir dir;
            program::write_file(dir.file("PFHDIR.PFH"), input);
            program::write_file(dir.file("KX__0001.PFH"), "old archive");
            ASSERT_EQ(link(dir.file("PFHDIR.PFH").c_str(), dir.file("other").c_str()), 0);
            Files expected = program::files(dir.path());
            const std::string name = t.name;
            if (redirect == ">") {
                expected[name] = "";  // emptied by the shell, with its other name
                if (name == "PFHDIR.PFH" || name == "other") expected["PFHDIR.PFH"] = expected["other"] = "";
            } else if (expected.count(t.name) == 0) {
                expected[t.name] = "";
            }
            int status = 0;
            const std::string err =
                program::shell("cd '" + dir.path() + "' && printf y | timeout 20 " +
                                   program::shell_words(PFHSPLIT_PATH) + " 2>&1 " + redirect + t.name,
                               &status);
            EXPECT_EQ(err, t.err);
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 5);
            EXPECT_EQ(program::files(dir.path()), expected);
        }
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
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", repeat(h, 4)}, {"KX__0000.PFH", repeat(h, 3)}, {"KX__0001.PFH", h}}));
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
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", repeat(h, 251)}, {"KX__0000.PFH", repeat(h, 251)}, {"KX__0001.PFH", ""}}));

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
    const std::string tail = written(25001, 9999) + "No archive file name left after KX__9999.PFH\n" +
                             "First header not copied at offset 250010000 of PFHDIR.PFH\n";
    ASSERT_GT(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(program::read_file(dir_.file("KX__9999.PFH")), h);
    EXPECT_EQ(program::read_file(dir_.file("KX__0000.PFH")), h);
    struct stat st {};
    EXPECT_NE(stat(dir_.file("KX__10000.PFH").c_str(), &st), 0);
}

TEST_F(PfhsplitTest, LastHeaderExactlyFillingTheLastArchiveIsASuccess) {
    const std::string h = header_of_length(25001);
    directory(repeat(h, 10000));
    const program::Result r = split();
    const std::string tail = written(25001, 9998) + written(25001, 9999);
    ASSERT_GT(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(program::read_file(dir_.file("KX__9999.PFH")), h);
    struct stat st {};
    EXPECT_NE(lstat(dir_.file("KX__10000.PFH").c_str(), &st), 0);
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
    EXPECT_EQ(r.out,
              kYes + written(200, 0) + "Stopped at offset 200 of PFHDIR.PFH: header cut off by the end of the file\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(files().at("KX__0000.PFH"), h + h);
}

TEST_F(PfhsplitTest, OverlongHeaderStopsWithItsOffset) {
    const std::string h = header_of_length(100);
    directory(h + header_of_length(PFH_MAX_HEADER + 3) + h);
    const program::Result r = split();
    EXPECT_EQ(r.out,
              kYes + written(100, 0) + "Stopped at offset 100 of PFHDIR.PFH: no end of header within 32512 bytes\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(files().at("KX__0000.PFH"), h);
}

TEST_F(PfhsplitTest, DirectoryFileThatIsNotARegularFileIsRefused) {
    // Nothing is created, and a FIFO is not waited for. A link is followed,
    // so one that leads nowhere is a directory file that does not exist.
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
        std::string message;
        int status;
    };
    const Case cases[] = {
        {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, "Unable to open PFHDIR.PFH\n",
         5},
        {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "Unable to open PFHDIR.PFH\n", 5},
        {"device", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "Unable to open PFHDIR.PFH\n", 5},
        {"dangling link", [](const std::string& p) { ASSERT_EQ(symlink("gone", p.c_str()), 0); },
         "PFHDIR.PFH does not exist\n", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program::TempDir dir;
        c.make(dir.file("PFHDIR.PFH"));
        program::Options options;
        options.stdin_bytes = "y";
        options.time_limit_ms = 10000;
        const program::Result r = program::run(PFHSPLIT_PATH, {}, dir.path(), options);
        EXPECT_EQ(r.out, kYes + c.message);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"PFHDIR.PFH"}));
    }
}

TEST_F(PfhsplitTest, AnythingUnderTheFirstArchiveNameIsLeftAlone) {
    // Any directory entry counts: a link that leads nowhere (nothing is
    // created through it), a link to another file, a FIFO (not waited for),
    // a folder, a file that cannot be read.
    struct Case {
        const char* what;
        void (*make)(const std::string& dir, const std::string& path);
    };
    const Case cases[] = {
        {"link into a missing folder",
         [](const std::string&, const std::string& p) { ASSERT_EQ(symlink("no/such/folder", p.c_str()), 0); }},
        {"dangling link", [](const std::string&, const std::string& p) { ASSERT_EQ(symlink("made", p.c_str()), 0); }},
        {"link to a file",
         [](const std::string& d, const std::string& p) {
             program::write_file(d + "/foreign", "keep me");
             ASSERT_EQ(symlink("foreign", p.c_str()), 0);
         }},
        {"FIFO", [](const std::string&, const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"folder", [](const std::string&, const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
        {"write-only file",
         [](const std::string&, const std::string& p) {
             program::write_file(p, "old");
             ASSERT_EQ(chmod(p.c_str(), 0200), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program::TempDir dir;
        program::write_file(dir.file("PFHDIR.PFH"), header({}));
        c.make(dir.path(), dir.file("KX__0000.PFH"));
        const Files before = program::files(dir.path());
        const std::set<std::string> names = entries(dir.path());
        program::Options options;
        options.stdin_bytes = "y";
        options.time_limit_ms = 10000;
        const program::Result r = program::run(PFHSPLIT_PATH, {}, dir.path(), options);
        EXPECT_EQ(r.out, kYes + "Archive file KX__0000.PFH already exists\n");
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(program::files(dir.path()), before);
        EXPECT_EQ(entries(dir.path()), names);
    }
}

TEST_F(PfhsplitTest, LaterArchiveNameThatIsNotAPlainFileIsLeftAlone) {
    // A later name is taken over only from a regular file that is not the
    // input. The input, and a file a link leads to, stay byte for byte.
    const std::string first = header_of_length(25001, 'a');
    const std::string input = first + header_of_length(300, 'b');
    struct Case {
        const char* what;
        void (*make)(const std::string& dir, const std::string& path);
    };
    const Case cases[] = {
        {"link to a file",
         [](const std::string& d, const std::string& p) {
             program::write_file(d + "/foreign", "keep me");
             ASSERT_EQ(symlink("foreign", p.c_str()), 0);
         }},
        {"dangling link", [](const std::string&, const std::string& p) { ASSERT_EQ(symlink("made", p.c_str()), 0); }},
        {"hard link to the input",
         [](const std::string& d, const std::string& p) {
             ASSERT_EQ(link((d + "/PFHDIR.PFH").c_str(), p.c_str()), 0);
         }},
        {"link to the input",
         [](const std::string&, const std::string& p) { ASSERT_EQ(symlink("PFHDIR.PFH", p.c_str()), 0); }},
        {"FIFO", [](const std::string&, const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"folder", [](const std::string&, const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program::TempDir dir;
        program::write_file(dir.file("PFHDIR.PFH"), input);
        c.make(dir.path(), dir.file("KX__0001.PFH"));
        Files expected = program::files(dir.path());
        expected["KX__0000.PFH"] = first;
        std::set<std::string> names = entries(dir.path());
        names.insert("KX__0000.PFH");
        program::Options options;
        options.stdin_bytes = "y";
        options.time_limit_ms = 10000;
        const program::Result r = program::run(PFHSPLIT_PATH, {}, dir.path(), options);
        EXPECT_EQ(r.out, kYes + written(25001, 0) + "Unable to open archive file KX__0001.PFH\n");
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(program::files(dir.path()), expected);
        EXPECT_EQ(entries(dir.path()), names);
    }
}

TEST_F(PfhsplitTest, LaterArchiveNameOfARegularFileIsTakenOver) {
    // The old file's name is taken; another link to it keeps its contents.
    const std::string first = header_of_length(25001, 'a');
    const std::string second = header_of_length(300, 'b');
    directory(first + second);
    program::write_file(dir_.file("KX__0001.PFH"), "old archive, longer than the new one" + std::string(500, 'o'));
    ASSERT_EQ(link(dir_.file("KX__0001.PFH").c_str(), dir_.file("other").c_str()), 0);
    const std::string old = program::read_file(dir_.file("other"));
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(25001, 0) + written(300, 1));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        files(),
        (Files{{"PFHDIR.PFH", first + second}, {"KX__0000.PFH", first}, {"KX__0001.PFH", second}, {"other", old}}));
}

TEST_F(PfhsplitTest, LaterArchiveNameOfAFileThatMayNotBeWrittenIsLeftAlone) {
    // A file under a later name is replaced only where it could be written
    // over: one made read-only stays, as the folder's other files do.
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    const std::string first = header_of_length(25001, 'a');
    directory(first + header_of_length(300, 'b'));
    program::write_file(dir_.file("KX__0001.PFH"), "kept");
    ASSERT_EQ(chmod(dir_.file("KX__0001.PFH").c_str(), 0444), 0);
    Files expected = files();
    expected["KX__0000.PFH"] = first;
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(25001, 0) + "Unable to open archive file KX__0001.PFH\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(files(), expected);
}

TEST_F(PfhsplitTest, LastArchiveThatCannotBeWrittenIsCutBackToWholeHeaders) {
    // Three small headers wait in memory until the close; a file size limit
    // of 100 bytes lets one of them reach the file.
    const std::string h = header_of_length(60);
    directory(h + h + h);
    const program::Result r = split("y", 100);
    EXPECT_EQ(r.out, kYes +
                         "Unable to write archive file KX__0000.PFH\n"
                         "First header not copied at offset 60 of PFHDIR.PFH\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", h + h + h}, {"KX__0000.PFH", h}}));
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

TEST_F(PfhsplitTest, FailureToCreateAnArchiveEndsTheReport) {
    // The stretch stepped over before it is named first.
    const std::string h = header_of_length(25001);
    const std::string junk(256, '\x01');
    directory(junk + h + h);
    ASSERT_EQ(mkdir(dir_.file("KX__0001.PFH").c_str(), 0755), 0);
    const program::Result r = split();
    EXPECT_EQ(r.out, kYes + written(25001, 0) + "Skipped 256 bytes at offset 0 of PFHDIR.PFH: not a header\n" +
                         "Unable to open archive file KX__0001.PFH\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", junk + h + h}, {"KX__0000.PFH", h}}));
}

TEST_F(PfhsplitTest, FullDiskIsAWriteFailure) {
    // A file size limit of 30000 bytes: the first archive file's second
    // header does not fit, and the file keeps only the first.
    const std::string h = header_of_length(20000);
    directory(h + h + h);
    const program::Result r = split("y", 30000);
    EXPECT_EQ(r.out, kYes +
                         "Unable to write archive file KX__0000.PFH\n"
                         "First header not copied at offset 20000 of PFHDIR.PFH\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", h + h + h}, {"KX__0000.PFH", h}}));
}

TEST_F(PfhsplitTest, FullDiskLeavesWholeHeadersAndNamesWhereTheCopyEnds) {
    const std::string big = header_of_length(25001, 'a');
    const std::string h = header_of_length(10000, 'b');
    const std::string junk(256, '\x01');
    struct Case {
        const char* what;
        std::string input;
        long limit;
        std::string out;
        Files archives;
    };
    const Case cases[] = {
        // KX__0001.PFH gets 25500 of its 30000 bytes: two headers stay. The
        // stretch stepped over before them is reported too.
        {"in a later archive file",
         big + junk + h + h + h,
         25500,
         written(25001, 0) + "Skipped 256 bytes at offset 25001 of PFHDIR.PFH: not a header\n"
                             "Unable to write archive file KX__0001.PFH\n"
                             "First header not copied at offset 45257 of PFHDIR.PFH\n",
         {{"KX__0000.PFH", big}, {"KX__0001.PFH", h + h}}},
        {"not even one header fits",
         junk + h,
         100,
         "Skipped 256 bytes at offset 0 of PFHDIR.PFH: not a header\n"
         "Unable to write archive file KX__0000.PFH\n"
         "First header not copied at offset 256 of PFHDIR.PFH\n",
         {{"KX__0000.PFH", ""}}},
        // The stretch behind the first header not copied is not named: the
        // offset line covers everything from there on.
        {"junk behind the failure",
         h + h + h + junk,
         25000,
         "Unable to write archive file KX__0000.PFH\n"
         "First header not copied at offset 20000 of PFHDIR.PFH\n",
         {{"KX__0000.PFH", h + h}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program::TempDir dir;
        program::write_file(dir.file("PFHDIR.PFH"), c.input);
        program::Options options;
        options.stdin_bytes = "y";
        options.file_size_limit = c.limit;
        const program::Result r = program::run(PFHSPLIT_PATH, {}, dir.path(), options);
        EXPECT_EQ(r.out, kYes + c.out);
        EXPECT_EQ(r.status, 5);
        Files expected = c.archives;
        expected["PFHDIR.PFH"] = c.input;
        EXPECT_EQ(program::files(dir.path()), expected);
        Files archives = program::files(dir.path());
        archives.erase("PFHDIR.PFH");
        EXPECT_EQ(pfhsplit_check::no_loss(c.input, archives, r.out, r.status), "");
    }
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

TEST_F(PfhsplitTest, KeysFromATerminal) {
    // What the terminal shows behind the prompt, and nothing typed is left
    // for the shell: not the rest of a word, nor of an arrow key's sequence.
    struct Case {
        std::string keys;
        std::string shown;
        int status;
    };
    const std::string done = "5 bytes written to file KX__0000.PFH\r\n";
    const Case cases[] = {
        {"yes", "y\r\n" + done, 0}, {"Yes", "Y\r\n" + done, 0},
        {"no", "n\r\n", 2},         {"\x1b[A", "^[\r\n", 2},  // arrow up
        {"\x1b", "^[\r\n", 2},      {"\x7f", "^?\r\n", 2},    // Delete
        {"\t", "^I\r\n", 2},        {"\x01", "^A\r\n", 2},
        {"\r", "\r\n\r\n", 2},       // Enter: its own line end, then the line break
        {"\xc3\xa9", "M-C\r\n", 2},  // a two-byte UTF-8 letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        program::TempDir dir;
        program::write_file(dir.file("PFHDIR.PFH"), header({}));
        const program::TerminalRun run = program::run_as_job(PFHSPLIT_PATH, dir.path(), c.keys);
        EXPECT_EQ(run.result.out,
                  "PFHDIR.PFH File Splitter\r\nSplits PFHDIR.PFH into a number of smaller files\r\n"
                  "OK to Continue? " +
                      c.shown);
        EXPECT_EQ(run.result.status, c.status);
        EXPECT_TRUE(run.restored);
        EXPECT_EQ(run.pending, "");
        EXPECT_EQ(program::files(dir.path()).size(), c.status == 0 ? 2u : 1u);
    }
}

TEST_F(PfhsplitTest, StoppedAndContinuedAtTheKey) {
    // Ctrl-Z gives the terminal back while the job stands still; continued
    // after the shell has reset the terminal, the program takes up
    // single-key mode again, draws the prompt again at the start of its
    // line (the shell has written there meanwhile), and one key still
    // answers.
    directory(header({}));
    const program::TerminalRun run = program::run_as_job(PFHSPLIT_PATH, dir_.path(), "y", true);
    EXPECT_TRUE(run.stopped);
    EXPECT_TRUE(run.restored_when_stopped);
    EXPECT_EQ(run.result.out,
              "PFHDIR.PFH File Splitter\r\nSplits PFHDIR.PFH into a number of smaller files\r\n"
              "OK to Continue? \rOK to Continue? y\r\n5 bytes written to file KX__0000.PFH\r\n");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_TRUE(run.restored);
    EXPECT_EQ(run.pending, "");
}

TEST_F(PfhsplitTest, StoppedBySigstopAndContinuedAtTheKey) {
    // SIGSTOP cannot be caught: the terminal stays in single-key mode while
    // the job stands still. Continued, the program draws the prompt again
    // and takes up single-key mode after the shell's reset.
    directory(header({}));
    const program::TerminalRun run = program::run_as_job(PFHSPLIT_PATH, dir_.path(), "n", true, true);
    EXPECT_TRUE(run.stopped);
    EXPECT_FALSE(run.restored_when_stopped);
    EXPECT_EQ(run.result.out,
              "PFHDIR.PFH File Splitter\r\nSplits PFHDIR.PFH into a number of smaller files\r\n"
              "OK to Continue? \rOK to Continue? n\r\n");
    EXPECT_EQ(run.result.status, 2);
    EXPECT_TRUE(run.restored);
    EXPECT_EQ(run.pending, "");
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", header({})}}));
}

TEST_F(PfhsplitTest, StandardOutputThatCannotBeWritten) {
    // The report is lost, so a success or a report of lost bytes becomes a
    // failure; the status of another failure stands.
    struct Case {
        const char* what;
        std::string input;
        std::string answer;
        int status;
    };
    const Case cases[] = {
        {"all copied", header({}), "y", 5},
        {"bytes skipped", std::string(300, 'x') + header({}), "y", 5},
        {"declined", header({}), "n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program::TempDir dir;
        program::write_file(dir.file("PFHDIR.PFH"), c.input);
        program::Options options;
        options.stdin_bytes = c.answer;
        options.stdout_path = "/dev/full";
        const program::Result r = program::run(PFHSPLIT_PATH, {}, dir.path(), options);
        EXPECT_EQ(r.err, "pfhsplit: cannot write standard output: No space left on device\n");
        EXPECT_EQ(r.status, c.status);
    }
    program::write_file(dir_.file("KX__0000.PFH"), "old");
    program::Options options;
    options.stdin_bytes = "y";
    options.stdout_path = "/dev/full";
    const program::Result r = program::run(PFHSPLIT_PATH, {}, dir_.path(), options);
    EXPECT_EQ(r.err, "pfhsplit: cannot write standard output: No space left on device\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(files(), (Files{{"KX__0000.PFH", "old"}}));
}

TEST_F(PfhsplitTest, TerminalIsRestoredWhenInterrupted) {
    directory(header({}));
    bool restored = false;
    const program::Result r = program::run_with_key(PFHSPLIT_PATH, dir_.path(), "\x03", &restored);
    EXPECT_EQ(r.status, 128 + 2);  // SIGINT
    EXPECT_TRUE(restored);
    EXPECT_EQ(files(), (Files{{"PFHDIR.PFH", header({})}}));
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
    // Over many random directory files: the archive files are whole headers
    // of the input in order; every other byte of the input lies in a stretch
    // that the splitter reported, or behind the offset where it stopped; the
    // status is 0 exactly when nothing was reported.
    std::mt19937 random(20261220);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        program::TempDir dir;
        const std::string input = random_directory(random);
        program::write_file(dir.file("PFHDIR.PFH"), input);
        program::Options yes;
        yes.stdin_bytes = "y";
        const program::Result r = program::run(PFHSPLIT_PATH, {}, dir.path(), yes);
        Files archives = program::files(dir.path());
        archives.erase("PFHDIR.PFH");
        EXPECT_EQ(pfhsplit_check::no_loss(input, archives, r.out, r.status), "");
    }
}
