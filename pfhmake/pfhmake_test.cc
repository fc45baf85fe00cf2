// Tests of the pfhmake program, run as built in a fresh folder, and its round
// trip through pfhdump.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"
#include "tests/program.h"

namespace {

using Files = std::map<std::string, std::string>;

// What a file made without --source and --destination is made with.
constexpr const char* kNoCalls =
    "pfhmake: warning: no source call sign (give --source, or set PFH_CALL)\n"
    "pfhmake: warning: no destination (give --destination)\n";

class PfhmakeTest : public testing::Test {
  protected:
    // The programs run get this process's environment: a call sign set
    // for the one who runs the tests is not theirs.
    void SetUp() override { unsetenv("PFH_CALL"); }
    program::Result make(std::vector<std::string> args) { return program::run(PFHMAKE_PATH, args, dir_.path()); }
    program::Result dump(std::vector<std::string> args) { return program::run(PFHDUMP_PATH, args, dir_.path()); }
    void file(const std::string& name, const std::string& content) { program::write_file(dir_.file(name), content); }

    // The text of item `id` of the file's header, as pfh_item_text gives it.
    std::string item_text(const std::string& name, std::uint16_t id) {
        std::string f = program::read_file(dir_.file(name));
        auto* h = reinterpret_cast<std::uint8_t*>(f.data());
        const std::uint8_t* ref = pfh_find_item(id, h + 2);
        if (ref == nullptr) return "(none)";
        char text[PFH_TEXT_SIZE];
        pfh_item_text(id, *ref, ref + 1, text);
        return text;
    }
    // The names of every entry in the folder, whatever its kind.
    std::set<std::string> names() { return program::entries(dir_.path()); }
    unsigned mode(const std::string& name) {
        struct stat st {};
        return lstat(dir_.file(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    program::TempDir dir_;
};

TEST_F(PfhmakeTest, MakesAFileThatPfhdumpFindsIntact) {
    const std::string body(5000, 'b');
    file("bulletin.txt", body);
    const program::Result r =
        make({"--number=0x1f00", "--title=Weekly bulletin", "--source=N0CALL", "--destination=ALL", "--priority=2",
              "--expiry=2027-03-01", "--create=2027-01-02T03:04:05Z", "--keywords=news", "-m", "B", "bulletin.txt",
              "BUL.PFH"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    const program::Result d = dump({"BUL.PFH"});
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_NE(d.out.find("BUL.PFH: intact\n"), std::string::npos);
    EXPECT_EQ(item_text("BUL.PFH", 1), "0x1f00");
    EXPECT_EQ(item_text("BUL.PFH", 2), "BULLETIN");
    EXPECT_EQ(item_text("BUL.PFH", 3), "TXT");
    EXPECT_EQ(item_text("BUL.PFH", 5), "Sat Jan 02 03:04:05 2027");
    EXPECT_EQ(item_text("BUL.PFH", 23), "Mon Mar 01 00:00:00 2027");
    EXPECT_EQ(item_text("BUL.PFH", 16), "N0CALL");
    EXPECT_EQ(item_text("BUL.PFH", 24), "002");
    EXPECT_EQ(item_text("BUL.PFH", 32), "B");
    EXPECT_EQ(item_text("BUL.PFH", 34), "Weekly bulletin");
    EXPECT_EQ(item_text("BUL.PFH", 38), "bulletin.txt");
    const std::string made = program::read_file(dir_.file("BUL.PFH"));
    EXPECT_EQ(made.substr(made.size() - body.size()), body);
    EXPECT_EQ(program::files(dir_.path()).size(), 2u);  // no temporary file left
}

TEST_F(PfhmakeTest, EveryOption) {
    file("body.bin", std::string(300, '\xFF'));
    const program::Result r = make({"-n",
                                    "1000",
                                    "--name=KEPS",
                                    "--extension=2LE",
                                    "-t",
                                    "0x0c",
                                    "--upload=1798761600",
                                    "-s",
                                    "G9XAA",
                                    "-d",
                                    "N0CALL",
                                    "-e",
                                    "2027-01-01 12:00:00",
                                    "-p",
                                    "0",
                                    "-c",
                                    "7",
                                    "-b",
                                    "B123",
                                    "-T",
                                    "t",
                                    "-k",
                                    "k",
                                    "-D",
                                    "d",
                                    "--compression-info=none",
                                    "-u",
                                    "keps.txt",
                                    "body.bin",
                                    "KEPS.PFH"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::pair<std::uint16_t, std::string>> expected = {{1, "0x1000"},
                                                                         {2, "KEPS    "},
                                                                         {3, "2LE"},
                                                                         {8, "0x0c"},
                                                                         {18, "Fri Jan 01 00:00:00 2027"},
                                                                         {16, "G9XAA"},
                                                                         {20, "N0CALL"},
                                                                         {23, "Fri Jan 01 12:00:00 2027"},
                                                                         {24, "000"},
                                                                         {25, "0x07"},
                                                                         {33, "B123"},
                                                                         {34, "t"},
                                                                         {35, "k"},
                                                                         {36, "d"},
                                                                         {37, "none"},
                                                                         {38, "keps.txt"},
                                                                         {4, "478"},
                                                                         {9, "0x2ad4"}};
    for (const auto& [id, text] : expected) EXPECT_EQ(item_text("KEPS.PFH", id), text) << id;
    EXPECT_EQ(dump({"KEPS.PFH"}).status, 0);
}

TEST_F(PfhmakeTest, DefaultsComeFromTheBody) {
    file("longfilename.kepler", "x");
    ASSERT_EQ(make({"longfilename.kepler", "out.pfh"}).status, 0);
    EXPECT_EQ(item_text("out.pfh", 2), "LONGFILE");
    EXPECT_EQ(item_text("out.pfh", 3), "KEP");
    EXPECT_EQ(item_text("out.pfh", 38), "longfilename.kepler");
    ASSERT_EQ(make({"--force", "--number=0XaBcD", "longfilename.kepler", "out.pfh"}).status, 0);
    EXPECT_EQ(item_text("out.pfh", 1), "0xabcd");
    struct stat st {};
    ASSERT_EQ(stat(dir_.file("longfilename.kepler").c_str(), &st), 0);
    std::string f = program::read_file(dir_.file("out.pfh"));
    std::uint8_t raw[4];
    ASSERT_EQ(pfh_get_item(5, reinterpret_cast<std::uint8_t*>(f.data()), 4, raw), 0);
    EXPECT_EQ(raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<std::uint32_t>(raw[3]) << 24,
              static_cast<std::uint32_t>(st.st_mtime));
}

// A body's modification time that the header's unsigned 32-bit seconds
// cannot hold is not stored wrapped: without --create nothing is made.
TEST_F(PfhmakeTest, ABodyTimeOutsideTheHeadersRangeNeedsCreate) {
    struct Case {
        std::int64_t mtime;
        std::string create;  // the create date stored, as pfh_item_text shows it
    };
    const Case cases[] = {
        {-315619200, ""},                          // 1960-01-01
        {-1, ""},                                  // a second before 1970
        {4294967296, ""},                          // a second after 2106-02-07 06:28:15
        {7258118400, ""},                          // 2200-01-01
        {4294967295, "Sun Feb 07 06:28:15 2106"},  // the last second that fits
        {86400, "Fri Jan 02 00:00:00 1970"},
    };
    for (const Case& c : cases) {
        file("body", "b");
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(c.mtime), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir_.file("body").c_str(), times, 0), 0);
        const program::Result r = make({"body", "OUT.PFH"});
        EXPECT_EQ(r.out, "");
        if (c.create.empty()) {
            EXPECT_EQ(r.err,
                      "pfhmake: body: modification time outside 1970-01-01 00:00:00 to 2106-02-07 06:28:15 "
                      "UTC (give --create)\n")
                << c.mtime;
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(names(), std::set<std::string>{"body"});
            ASSERT_EQ(make({"--create=2027-01-02", "body", "OUT.PFH"}).status, 0);
            EXPECT_EQ(item_text("OUT.PFH", 5), "Sat Jan 02 00:00:00 2027");
        } else {
            EXPECT_EQ(r.err, kNoCalls);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(item_text("OUT.PFH", 5), c.create);
        }
        std::remove(dir_.file("OUT.PFH").c_str());
    }
}

TEST_F(PfhmakeTest, DatesAcrossTheRange) {
    file("body", "b");
    struct Case {
        const char* create;
        const char* shown;
    };
    for (const Case& c :
         {Case{"2000-02-29", "Tue Feb 29 00:00:00 2000"}, Case{"2104-02-29", "Fri Feb 29 00:00:00 2104"},
          Case{"2106-02-07T06:28:15", "Sun Feb 07 06:28:15 2106"},
          Case{"1970-01-01 00:00:01", "Thu Jan 01 00:00:01 1970"}, Case{"2027-01-01 10:30", "Fri Jan 01 10:30:00 2027"},
          Case{"2027-01-01T10:30Z", "Fri Jan 01 10:30:00 2027"}, Case{"2147483648", "Tue Jan 19 03:14:08 2038"}}) {
        ASSERT_EQ(make({"--force", std::string("--create=") + c.create, "body", "OUT.PFH"}).status, 0) << c.create;
        EXPECT_EQ(item_text("OUT.PFH", 5), c.shown) << c.create;
    }
    EXPECT_EQ(make({"--force", "--create=2100-02-29", "body", "OUT.PFH"}).status, 2);  // no leap year
    EXPECT_EQ(make({"--force", "--create=2106-02-07T06:28:16", "body", "OUT.PFH"}).status, 2);
}

TEST_F(PfhmakeTest, ExistingOutputNeedsForce) {
    file("body", "new body");
    file("OUT.PFH", "old");
    const program::Result r = make({"body", "OUT.PFH"});
    EXPECT_EQ(r.err, "pfhmake: OUT.PFH: exists already (use --force to replace it)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(program::files(dir_.path()), (Files{{"body", "new body"}, {"OUT.PFH", "old"}}));
    EXPECT_EQ(make({"--force", "body", "OUT.PFH"}).status, 0);
    EXPECT_EQ(dump({"OUT.PFH"}).status, 0);
    EXPECT_EQ(program::files(dir_.path()).size(), 2u);
}

// A folder at OUTPUT is never replaced: it is refused as a folder at once,
// with --force or without, and no hint sends the user to --force.
TEST_F(PfhmakeTest, FolderAtOutputIsRefusedAsAFolder) {
    file("body", "b");
    ASSERT_EQ(mkdir(dir_.file("adir").c_str(), 0755), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"body", "adir"}, {"--force", "body", "adir"}, {"-f", "body", "adir/"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const program::Result r = make(args);
        EXPECT_EQ(r.err, "pfhmake: " + args.back() + ": a folder (not replaced, even with --force)\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(names(), (std::set<std::string>{"body", "adir"}));
        EXPECT_TRUE(program::entries(dir_.file("adir")).empty());
    }
}

// Only a regular file or a symlink at OUTPUT is replaced: a FIFO or a device
// there is refused at once, with --force or without, and is left as it was
// (the same kind, the same device number). The device is a null device made
// in the test's own folder.
TEST_F(PfhmakeTest, FifoOrDeviceAtOutputIsNeverReplaced) {
    file("body", "b");
    ASSERT_EQ(mkfifo(dir_.file("f").c_str(), 0644), 0);
    const bool device = mknod(dir_.file("n").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct Case {
        std::string name;
        unsigned kind;
        dev_t rdev;
    };
    std::vector<Case> cases = {{"f", S_IFIFO, 0}};
    if (device) cases.push_back({"n", S_IFCHR, makedev(1, 3)});
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"body", c.name}, {"--force", "body", c.name}, {"-f", "body", c.name}}) {
            SCOPED_TRACE(testing::PrintToString(args));
            const program::Result r = make(args);
            EXPECT_EQ(r.err, "pfhmake: " + c.name + ": not a regular file (not replaced, even with --force)\n");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.status, 1);
            struct stat st {};
            ASSERT_EQ(lstat(dir_.file(c.name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
            if (c.kind == S_IFCHR) {
                EXPECT_EQ(st.st_rdev, c.rdev);
            }
        }
    }
    const std::set<std::string> want =
        device ? std::set<std::string>{"body", "f", "n"} : std::set<std::string>{"body", "f"};
    EXPECT_EQ(names(), want);
    if (!device) GTEST_SKIP() << "mknod is not allowed here: the device case was not run";
}

TEST_F(PfhmakeTest, BadOptionValuesWriteNothing) {
    file("body", "b");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string long_title(256, 't');
    const Case cases[] = {
        {{"--priority=300"}, "pfhmake: bad value for --priority: '300': not a number from 0 to 255\n"},
        {{"--expiry=soon"},
         "pfhmake: bad value for --expiry: 'soon': not a number of seconds or a UTC date YYYY-MM-DD[THH:MM[:SS]]\n"},
        {{"--create=2027-02-29"}, "pfhmake: bad value for --create: '2027-02-29': no such date or time\n"},
        {{"--upload=2107-01-01"},
         "pfhmake: bad value for --upload: '2107-01-01': outside 1970-01-01 00:00:00 to 2106-02-07 06:28:15 UTC\n"},
        {{"--title=" + long_title}, "pfhmake: bad value for --title: '" + long_title + "': longer than 255 bytes\n"},
        {{"--name=TOOLONGNAME"}, "pfhmake: bad value for --name: 'TOOLONGNAME': longer than 8 bytes\n"},
        {{"-m", "AB"}, "pfhmake: bad value for --message-type: 'AB': not one character\n"},
        {{"--number=12x"},
         "pfhmake: bad value for --number: '12x': not a hexadecimal file number from 0 to ffffffff\n"},
        // An item has one value: given again, only the same one.
        {{"--title=a", "-T", "b"}, "pfhmake: --title=a and --title=b contradict each other\n"},
        {{"-n", "1a00", "--number=1a01"}, "pfhmake: --number=1a00 and --number=1a01 contradict each other\n"},
        {{"-c", "1", "--compression=2"},
         "pfhmake: -c is an old spelling of --compression, to go in the next release\n"
         "pfhmake: --compression=1 and --compression=2 contradict each other\n"},
        {{"-s", "G9XAA", "--source=K9XFF"}, "pfhmake: --source=G9XAA and --source=K9XFF contradict each other\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("body");
        args.push_back("OUT.PFH");
        const program::Result r = make(args);
        EXPECT_EQ(r.err, c.message + "Try 'pfhmake --help'.\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(program::files(dir_.path()), (Files{{"body", "b"}}));
    }
    EXPECT_EQ(make({"body"}).status, 2);
    EXPECT_EQ(make({"--help"}).status, 0);
}

// Option values and file names reach the terminal in messages: their
// control bytes and bytes that are not UTF-8 are shown escaped, never sent.
TEST_F(PfhmakeTest, MessagesShowControlBytesEscaped) {
    file("body", "b");
    const std::string title = std::string(250, 't') + "\x1b]2;pwned\x07\x1b[2J\xff";
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{"--title=" + title, "body", "OUT.PFH"},
         "pfhmake: bad value for --title: '" + std::string(250, 't') +
             "\\e]2;pwned\\x07\\e[2J\\xff': longer than 255 bytes\n"
             "Try 'pfhmake --help'.\n",
         2},
        {{"--number=\x1b[2J", "body", "OUT.PFH"},
         "pfhmake: bad value for --number: '\\e[2J': not a hexadecimal file number from 0 to ffffffff\n"
         "Try 'pfhmake --help'.\n",
         2},
        {{"\x1b[2Jbody\r", "OUT.PFH"}, "pfhmake: \\e[2Jbody\\r: No such file or directory\n", 1},
        {{"body", "no/\x1b]2;x\x07"}, "pfhmake: no/\\e]2;x\\x07: No such file or directory\n", 1},
        {{"\x9b"
          "2J"},
         "pfhmake: missing OUTPUT after '\\x9b"
         "2J'\nTry 'pfhmake --help'.\n",
         2},
        {{"body", "OUT.PFH", "\x1b[2J"}, "pfhmake: extra operand '\\e[2J'\nTry 'pfhmake --help'.\n", 2},
        {{"caf\xc3\xa9", "OUT.PFH"}, "pfhmake: caf\xc3\xa9: No such file or directory\n", 1},
        // Invisible characters: a letter mark, a soft hyphen, a vowel
        // separator, a filler, an annotation mark and a tag.
        {{"b"
          "\xd8\x9c"
          "\xc2\xad"
          "\xe1\xa0\x8e"
          "\xe3\x85\xa4"
          "\xef\xbf\xb9"
          "\xf3\xa0\x81\x81",
          "OUT.PFH"},
         "pfhmake: b"
         "\\xd8\\x9c\\xc2\\xad\\xe1\\xa0\\x8e\\xe3\\x85\\xa4\\xef\\xbf\\xb9\\xf3\\xa0\\x81\\x81"
         ": No such file or directory\n",
         1},
    };
    for (const Case& c : cases) {
        const program::Result r = make(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(program::files(dir_.path()), (Files{{"body", "b"}}));
    }
    // Stored, the same bytes stay as they are.
    ASSERT_EQ(make({"--title=\x1b]2;pwned\x07", "body", "OUT.PFH"}).status, 0);
    EXPECT_EQ(item_text("OUT.PFH", 34), "\x1b]2;pwned\x07");
}

// An upload gets the 8.3 name the server takes, whatever the body is
// called, keeps the body's name whole as its user file name, and is made
// with a warning when it has no source or destination; PFH_CALL gives the
// source that --source does not.
TEST_F(PfhmakeTest, UploadsAreNamedAndAddressedAsTheServerTakesThem) {
    file("my upload log.text", "log");
    const program::Result r = make({"my upload log.text", "up.pfh"});
    EXPECT_EQ(r.err, kNoCalls);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(item_text("up.pfh", 2), "MY_UPLOA");
    EXPECT_EQ(item_text("up.pfh", 3), "TEX");
    EXPECT_EQ(item_text("up.pfh", 38), "my upload log.text");
    EXPECT_EQ(item_text("up.pfh", 1), "0x0");  // the server assigns the number
    EXPECT_EQ(item_text("up.pfh", 16), "");

    int status = -1;
    const std::string quoted = program::shell_words(PFHMAKE_PATH);
    std::string err = program::shell(
        "cd '" + dir_.path() + "' && PFH_CALL=G9XAA " + quoted + " -f 'my upload log.text' up.pfh 2>&1", &status);
    EXPECT_EQ(err, "pfhmake: warning: no destination (give --destination)\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(item_text("up.pfh", 16), "G9XAA");
    err = program::shell(
        "cd '" + dir_.path() + "' && PFH_CALL=G9XAA " + quoted + " -f -s K9XFF -d ALL 'my upload log.text' up.pfh 2>&1",
        &status);
    EXPECT_EQ(err, "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(item_text("up.pfh", 16), "K9XFF");
    EXPECT_EQ(item_text("up.pfh", 20), "ALL");
    // A call sign too long for its item is a usage error: nothing is made.
    err = program::shell("cd '" + dir_.path() + "' && PFH_CALL=" + std::string(256, 'X') + " " + quoted +
                             " 'my upload log.text' new.pfh 2>&1",
                         &status);
    EXPECT_EQ(err, "pfhmake: PFH_CALL: longer than 255 bytes\n");
    EXPECT_EQ(WEXITSTATUS(status), 2);
    err = program::shell(
        "cd '" + dir_.path() + "' && PFH_CALL=$(printf 'G9\\033[2J') " + quoted + " 'my upload log.text' new.pfh 2>&1",
        &status);
    EXPECT_EQ(err, "pfhmake: PFH_CALL: not a call sign: printable ASCII only, no blank\n");
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // A call sign is printable ASCII: one that could look like another, or
    // act on a terminal, is refused.
    const std::pair<const char*, const char*> calls[] = {
        {"G9\x1b[31mX", "G9\\e[31mX"}, {"G9 XAA", "G9 XAA"}, {"G9XAA\xcd\x8f", "G9XAA\\xcd\\x8f"}};
    for (const auto& [call, shown] : calls) {
        const program::Result bad = make({std::string("--destination=") + call, "my upload log.text", "new.pfh"});
        EXPECT_EQ(bad.err, "pfhmake: bad value for --destination: '" + std::string(shown) +
                               "': not a call sign: printable ASCII only, no blank\nTry 'pfhmake --help'.\n");
        EXPECT_EQ(bad.status, 2) << call;
    }
    EXPECT_EQ(names(), (std::set<std::string>{"my upload log.text", "up.pfh"}));
}

TEST_F(PfhmakeTest, NamesWithoutAnExtension) {
    for (const auto& [body, name] : {std::pair{"README", "README  "}, std::pair{".profile", "PROFILE "}}) {
        file(body, "x");
        ASSERT_EQ(make({"--force", body, "OUT.PFH"}).status, 0) << body;
        EXPECT_EQ(item_text("OUT.PFH", 2), name) << body;
        EXPECT_EQ(item_text("OUT.PFH", 3), "   ") << body;
    }
}

TEST_F(PfhmakeTest, FullDiskLeavesNoHalfMadeFile) {
    file("body", std::string(1000, 'b'));
    program::Options options;
    options.file_size_limit = 500;
    const program::Result r = program::run(PFHMAKE_PATH, {"body", "OUT.PFH"}, dir_.path(), options);
    // The message is the first line; a coverage build's counters, which the
    // limit keeps from being written, may add their complaints behind it.
    const std::string message = "pfhmake: OUT.PFH: File too large\n";
    EXPECT_EQ(r.err.substr(0, message.size()), message);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(program::files(dir_.path()), (Files{{"body", std::string(1000, 'b')}}));

    // To standard output the file is made in a temporary file first: the
    // message names that, not standard output, which got nothing.
    options.stdout_path = dir_.file("f");
    const program::Result piped = program::run(PFHMAKE_PATH, {"body", "-"}, dir_.path(), options);
    const std::string temporary = "pfhmake: temporary file: File too large\n";
    EXPECT_EQ(piped.err.substr(0, temporary.size()), temporary);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(program::files(dir_.path()), (Files{{"body", std::string(1000, 'b')}, {"f", ""}}));
}

// OUTPUT that is BODY, under its name or another, or a symlink either way,
// is refused, even with --force: nothing is changed.
TEST_F(PfhmakeTest, OutputThatIsBodyIsRefused) {
    file("b.txt", "body\n");
    ASSERT_EQ(symlink("b.txt", dir_.file("link").c_str()), 0);
    ASSERT_EQ(link(dir_.file("b.txt").c_str(), dir_.file("hard").c_str()), 0);
    const std::vector<std::string> cases[] = {
        {"-f", "b.txt", "b.txt"}, {"b.txt", "b.txt"},      {"-f", "b.txt", "./b.txt"},
        {"-f", "b.txt", "link"},  {"-f", "link", "b.txt"}, {"-f", "b.txt", "hard"},
    };
    for (const auto& args : cases) {
        const program::Result r = make(args);
        EXPECT_EQ(r.out, "") << testing::PrintToString(args);
        EXPECT_EQ(r.err, "pfhmake: " + args.back() + ": is BODY itself, not replaced\n")
            << testing::PrintToString(args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
        EXPECT_EQ(names(), (std::set<std::string>{"b.txt", "hard", "link"})) << testing::PrintToString(args);
        EXPECT_EQ(program::files(dir_.path()),
                  (std::map<std::string, std::string>{{"b.txt", "body\n"}, {"hard", "body\n"}, {"link", "body\n"}}));
    }
    // Standard input read from BODY's file is BODY too.
    program::Options from_body;
    from_body.stdin_path = dir_.file("b.txt");
    const program::Result piped = program::run(PFHMAKE_PATH, {"-f", "-", "hard"}, dir_.path(), from_body);
    EXPECT_EQ(piped.err, "pfhmake: hard: is BODY itself, not replaced\n");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(program::files(dir_.path()),
              (std::map<std::string, std::string>{{"b.txt", "body\n"}, {"hard", "body\n"}, {"link", "body\n"}}));
}

TEST_F(PfhmakeTest, FailuresLeaveNoHalfMadeFile) {
    const program::Result missing = make({"nobody", "OUT.PFH"});
    EXPECT_EQ(missing.err, "pfhmake: nobody: No such file or directory\n");
    EXPECT_EQ(missing.status, 1);
    file("body", "b");
    const program::Result no_folder = make({"body", "no/such/OUT.PFH"});
    EXPECT_EQ(no_folder.status, 1);
    ASSERT_EQ(mkdir(dir_.file("folder").c_str(), 0755), 0);
    const program::Result folder = make({"folder", "OUT.PFH"});
    EXPECT_EQ(folder.err, "pfhmake: folder: Is a directory\n");
    EXPECT_EQ(folder.status, 1);
    rmdir(dir_.file("folder").c_str());
    EXPECT_EQ(program::files(dir_.path()), (Files{{"body", "b"}}));
}

TEST_F(PfhmakeTest, FileNumbersAreHexadecimalAsPfhdumpShowsThem) {
    file("body", "b");
    for (const auto& [number, shown] : std::vector<std::pair<std::string, std::string>>{
             {"2b00", "0x2b00"}, {"0x2b00", "0x2b00"}, {"10", "0x10"}, {"FFFFFFFF", "0xffffffff"}}) {
        ASSERT_EQ(make({"--force", "-n", number, "body", "OUT.PFH"}).status, 0) << number;
        EXPECT_EQ(item_text("OUT.PFH", 1), shown) << number;
    }
    const program::Result r = make({"--number=100000000", "body", "NEW.PFH"});
    EXPECT_EQ(r.err,
              "pfhmake: bad value for --number: '100000000': not a hexadecimal file number from 0 to ffffffff\n"
              "Try 'pfhmake --help'.\n");
    EXPECT_EQ(r.status, 2);
}

// The header's file size item is a signed 32-bit number: a body that would
// make the file longer is refused before anything is copied.
TEST_F(PfhmakeTest, ABodyTooLongForTheSizeItemIsRefused) {
    file("big", "x");
    ASSERT_EQ(make({"--create=0", "big", "SMALL.PFH"}).status, 0);
    const std::size_t header = program::read_file(dir_.file("SMALL.PFH")).size() - 1;
    ASSERT_EQ(unlink(dir_.file("SMALL.PFH").c_str()), 0);
    for (const off_t size :
         {off_t{0x7FFFFFFF} - static_cast<off_t>(header) + 1, off_t{0x80000000}, off_t{0x100000000} + 1134}) {
        ASSERT_EQ(truncate(dir_.file("big").c_str(), size), 0);  // sparse: no disk space used
        const program::Result r = make({"--create=0", "big", "OUT.PFH"});
        EXPECT_EQ(r.err, "pfhmake: big: too long: a PFH file holds at most 2147483647 bytes\n") << size;
        EXPECT_EQ(r.status, 1) << size;
        EXPECT_EQ(names(), std::set<std::string>{"big"}) << size;
    }
    ASSERT_EQ(unlink(dir_.file("big").c_str()), 0);
}

// A FIFO or a device as BODY is refused at once, never read or waited on.
TEST_F(PfhmakeTest, ABodyThatIsNotARegularFileIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0644), 0);
    for (const std::string body : {"fifo", "/dev/zero", "/dev/null"}) {
        const program::Result r = make({body, "OUT.PFH"});
        EXPECT_EQ(r.err, "pfhmake: " + body + ": not a regular file\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(names(), std::set<std::string>{"fifo"});
    }
}

TEST_F(PfhmakeTest, ReplacingKeepsTheModeAndReplacesASymlinkItself) {
    file("body", "new body");
    file("OUT.PFH", "old");
    ASSERT_EQ(chmod(dir_.file("OUT.PFH").c_str(), 0640), 0);
    file("foreign", "foreign");
    ASSERT_EQ(symlink("foreign", dir_.file("LINK.PFH").c_str()), 0);
    ASSERT_EQ(make({"--force", "body", "OUT.PFH"}).status, 0);
    EXPECT_EQ(mode("OUT.PFH"), 0640u);
    ASSERT_EQ(make({"--force", "body", "LINK.PFH"}).status, 0);
    struct stat st {};
    ASSERT_EQ(lstat(dir_.file("LINK.PFH").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(names(), (std::set<std::string>{"body", "OUT.PFH", "foreign", "LINK.PFH"}));
    EXPECT_EQ(program::read_file(dir_.file("foreign")), "foreign");
    for (const char* made : {"OUT.PFH", "LINK.PFH"}) {
        const program::Result d = dump({made});
        EXPECT_EQ(d.status, 0) << made;
    }
}

TEST_F(PfhmakeTest, NoFileIsMadeThroughASymlink) {
    file("body", "b");
    ASSERT_EQ(symlink("target", dir_.file("OUT.PFH").c_str()), 0);  // dangling
    const program::Result r = make({"body", "OUT.PFH"});
    EXPECT_EQ(r.err, "pfhmake: OUT.PFH: exists already (use --force to replace it)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(names(), (std::set<std::string>{"body", "OUT.PFH"}));
}

// Killed at any moment, even by SIGKILL, pfhmake leaves no temporary file.
TEST_F(PfhmakeTest, KilledItLeavesNothing) {
    // Only an unnamed temporary file survives no SIGKILL: where the file
    // system has none, a named one is left then.
    const int probe = open(dir_.path().c_str(), O_TMPFILE | O_RDWR, 0600);
    const bool unnamed = probe >= 0;
    if (unnamed) close(probe);
    for (const int signo : {SIGKILL, SIGTERM, SIGINT}) {
        if (signo == SIGKILL && !unnamed) continue;
        program::Options options;
        options.stdin_bytes = std::string(100000, 'b');
        options.stdin_open = true;  // so pfhmake is still reading when the signal comes
        options.signal = signo;
        options.signal_after_ms = 200;
        const program::Result r = program::run(PFHMAKE_PATH, {"-", "OUT.PFH"}, dir_.path(), options);
        EXPECT_EQ(r.status, 128 + signo) << r.err;
        EXPECT_EQ(names(), std::set<std::string>{}) << signo;
    }
}

// Standard output appended to an input (`prog FILE >> FILE`) would be read
// back as input: refused before anything is written, the file unchanged.
TEST_F(PfhmakeTest, StandardOutputThatIsTheBodyIsRefused) {
    file("body", "a body");
    program::Options into;
    into.stdout_path = dir_.file("body");
    into.stdout_append = true;
    into.time_limit_ms = 10000;
    const program::Result r = program::run(PFHMAKE_PATH, {"body", "-"}, dir_.path(), into);
    EXPECT_EQ(r.err, "pfhmake: body: is standard output too, not read\n");
    EXPECT_EQ(r.status, 1);
    into.stdin_path = dir_.file("body");
    const program::Result piped = program::run(PFHMAKE_PATH, {"-", "-"}, dir_.path(), into);
    EXPECT_EQ(piped.err, "pfhmake: standard input: is standard output too, not read\n");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(program::files(dir_.path()), (Files{{"body", "a body"}}));
}

TEST_F(PfhmakeTest, StandardInputAndOutput) {
    program::Options options;
    options.stdin_bytes = "a body from a pipe";
    const program::Result r = program::run(PFHMAKE_PATH, {"--title=piped", "-", "OUT.PFH"}, dir_.path(), options);
    EXPECT_EQ(r.err, kNoCalls);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(dump({"OUT.PFH"}).status, 0);
    const std::string made = program::read_file(dir_.file("OUT.PFH"));
    EXPECT_EQ(made.substr(made.size() - options.stdin_bytes.size()), options.stdin_bytes);
    EXPECT_EQ(item_text("OUT.PFH", 2), "        ");  // standard input has no name
    EXPECT_EQ(item_text("OUT.PFH", 38), "(none)");
    EXPECT_EQ(item_text("OUT.PFH", 34), "piped");

    file("body", "a body from a file");
    const program::Result out = make({"--title=out", "body", "-"});
    EXPECT_EQ(out.err, kNoCalls);
    ASSERT_EQ(out.status, 0);
    file("COPY.PFH", out.out);
    EXPECT_EQ(dump({"COPY.PFH"}).status, 0);
    EXPECT_EQ(out.out.substr(out.out.size() - 18), "a body from a file");
    EXPECT_EQ(item_text("COPY.PFH", 38), "body");
    EXPECT_EQ(names(), (std::set<std::string>{"OUT.PFH", "body", "COPY.PFH"}));

    options.stdin_bytes = "both";
    const program::Result both = program::run(PFHMAKE_PATH, {"-", "-"}, dir_.path(), options);
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out.substr(0, 2), "\xAA\x55");
    EXPECT_EQ(both.out.substr(both.out.size() - 4), "both");
    EXPECT_EQ(names(), (std::set<std::string>{"OUT.PFH", "body", "COPY.PFH"}));
}

// The body is summed while it is copied, in blocks of a mebibyte: bodies
// around and across the block size, from a file, from a pipe and to standard
// output, each give the file the completion must give: size, body offset and
// both checksums right for the header as made.
TEST_F(PfhmakeTest, TheCopyAndTheCompletionAreOnePass) {
    std::mt19937 random(29);
    const std::size_t kMiB = 1 << 20;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, kMiB - 1, kMiB, kMiB + 1, 2 * kMiB + kMiB / 2 + 17}) {
        SCOPED_TRACE(size);
        std::string body(size, '\0');
        for (char& c : body) c = static_cast<char>(random());
        file("body", body);
        const auto expect_made = [&](const std::string& made) {
            ASSERT_GE(made.size(), body.size());
            // The header as made, its checksum item taken as 0, completed here.
            std::string header = made.substr(0, made.size() - body.size());
            auto* h = reinterpret_cast<std::uint8_t*>(header.data());
            std::uint8_t* sum = pfh_find_item(PFH_ITEM_HEADER_CHECKSUM, h + 2);
            ASSERT_TRUE(sum != nullptr && *sum == 2);
            sum[1] = sum[2] = 0;
            EXPECT_EQ(made, pfh_bytes::completed(header, body));
        };
        ASSERT_EQ(make({"--create=0", "body", "FILE.PFH"}).status, 0);
        expect_made(program::read_file(dir_.file("FILE.PFH")));
        program::Options options;
        options.stdin_bytes = body;
        ASSERT_EQ(program::run(PFHMAKE_PATH, {"--create=0", "-", "PIPE.PFH"}, dir_.path(), options).status, 0);
        expect_made(program::read_file(dir_.file("PIPE.PFH")));
        const program::Result out = make({"--create=0", "body", "-"});
        ASSERT_EQ(out.status, 0);
        expect_made(out.out);
        EXPECT_EQ(names(), (std::set<std::string>{"body", "FILE.PFH", "PIPE.PFH"}));
        for (const char* name : {"body", "FILE.PFH", "PIPE.PFH"}) std::remove(dir_.file(name).c_str());
    }
}

// Standard input redirected from a file is read from where it stands, and
// the file's modification time is the create date, as for a named BODY.
TEST_F(PfhmakeTest, StandardInputFromAFile) {
    file("body", "skipBODY");
    const timespec times[2] = {{0, UTIME_OMIT}, {1798761600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.file("body").c_str(), times, 0), 0);
    program::Options options;
    options.stdin_path = dir_.file("body");
    const program::Result whole = program::run(PFHMAKE_PATH, {"-", "WHOLE.PFH"}, dir_.path(), options);
    EXPECT_EQ(whole.err, kNoCalls);
    ASSERT_EQ(whole.status, 0);
    const std::string made = program::read_file(dir_.file("WHOLE.PFH"));
    EXPECT_EQ(made.substr(made.size() - 8), "skipBODY");
    EXPECT_EQ(item_text("WHOLE.PFH", 5), "Fri Jan 01 00:00:00 2027");

    // The first four bytes taken by another program before pfhmake runs.
    int status = -1;
    const std::string out = program::shell("cd '" + dir_.path() + "' && { dd bs=4 count=1 of=/dev/null status=none; " +
                                               program::shell_words(PFHMAKE_PATH) + " - PART.PFH; } < body 2>&1",
                                           &status);
    EXPECT_EQ(out, kNoCalls);
    EXPECT_EQ(status, 0);
    const std::string part = program::read_file(dir_.file("PART.PFH"));
    EXPECT_EQ(part.substr(part.size() - 4), "BODY");
    EXPECT_EQ(item_text("PART.PFH", 5), "Fri Jan 01 00:00:00 2027");
    EXPECT_EQ(dump({"--check", "PART.PFH"}).out, "PART.PFH: intact\n");
    EXPECT_EQ(names(), (std::set<std::string>{"body", "WHOLE.PFH", "PART.PFH"}));
}

TEST_F(PfhmakeTest, AFailedStandardOutputIsReported) {
    file("body", "b");
    program::Options full;
    full.stdout_path = "/dev/full";
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{"body", "-"}, "pfhmake: standard output: No space left on device\n", 1},
        {{"--help"}, "pfhmake: cannot write standard output: No space left on device\n", 2},
        {{"--version"}, "pfhmake: cannot write standard output: No space left on device\n", 2},
    };
    for (const Case& c : cases) {
        const program::Result r = program::run(PFHMAKE_PATH, c.args, dir_.path(), full);
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.status, c.status) << c.args[0];
    }
    // Nor is the file written to a terminal, where its text could act.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    program::Options terminal;
    terminal.stdout_path = ptsname(master);
    const program::Result r = program::run(PFHMAKE_PATH, {"body", "-"}, dir_.path(), terminal);
    close(master);
    EXPECT_EQ(r.err, "pfhmake: standard output is a terminal: a PFH file is written only to a file or a pipe\n");
    EXPECT_EQ(r.status, 2);  // as pfhls and pfhextract refuse a terminal
    EXPECT_EQ(names(), std::set<std::string>{"body"});
}

TEST_F(PfhmakeTest, HelpAndVersion) {
    const program::Result help = make({"--help"});
    EXPECT_EQ(help.out.substr(0, help.out.find('\n')), "usage: pfhmake [OPTION]... BODY OUTPUT");
    EXPECT_NE(help.out.find("1970-01-01 00:00:00 UTC"), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.status, 0);
    const program::Result version = make({"-V"});
    EXPECT_EQ(version.out,
              "pfhmake 1.0\n"
              "Copyright (c) 2026 the pfhtools developers\n"
              "License MIT: <https://opensource.org/licenses/MIT>\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.status, 0);
}

TEST_F(PfhmakeTest, AUsageErrorIsOneLineAndAHint) {
    file("body", "b");
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    const Case cases[] = {
        {{}, "missing BODY and OUTPUT"},
        {{"body"}, "missing OUTPUT after 'body'"},
        {{"body", "OUT.PFH", "more"}, "extra operand 'more'"},
        {{"--bogus", "body", "OUT.PFH"}, "unrecognized option '--bogus'"},
        {{"-x", "body", "OUT.PFH"}, "invalid option -- 'x'"},
        {{"body", "OUT.PFH", "--title"}, "option '--title' requires an argument"},
        {{"--force=yes", "body", "OUT.PFH"}, "option '--force' doesn't allow an argument"},
        // The option as typed escaped.
        {{"--x\x1b]52;c;ZXZpbA==\a", "body", "OUT.PFH"}, "unrecognized option '--x\\e]52;c;ZXZpbA==\\x07'"},
        {{"--force=\x1b[2J", "body", "OUT.PFH"}, "option '--force' doesn't allow an argument"},
        {{"--compr", "body", "OUT.PFH"},
         "option '--compr' is ambiguous; possibilities: '--compression' "
         "'--compression-info'"},
        {{"-\x1b", "body", "OUT.PFH"}, "invalid option -- '\\e'"},
        {{"body", "OUT.PFH", "-T"}, "option requires an argument -- 'T'"},
    };
    for (const Case& c : cases) {
        const program::Result r = make(c.args);
        EXPECT_EQ(r.err, "pfhmake: " + c.problem + "\nTry 'pfhmake --help'.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(names(), std::set<std::string>{"body"});
    }
}

// Names and values on the command line often come from downloaded files; a
// message shows their control bytes escaped, never acting on the terminal.
TEST_F(PfhmakeTest, ControlBytesInUsageErrorsAreEscaped) {
    file("body", "b");
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{"\x1b]2;owned\a", "OUT.PFH"}, "pfhmake: \\e]2;owned\\x07: No such file or directory\n", 1},
        {{"--title=\x1b[2J" + std::string(255, 't'), "body", "OUT.PFH"},
         "pfhmake: bad value for --title: '\\e[2J" + std::string(255, 't') +
             "': longer than 255 bytes\nTry 'pfhmake --help'.\n",
         2},
        {{"body", "OUT.PFH",
          "\x9b"
          "31m"},
         "pfhmake: extra operand '\\x9b31m'\nTry 'pfhmake --help'.\n",
         2},
    };
    for (const Case& c : cases) {
        const program::Result r = make(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(names(), std::set<std::string>{"body"});
    }
}

// Started with standard descriptors closed, pfhmake must not take their
// numbers for its own files: the made file would be "written" into its own
// temporary file, and the lost output called a success.
TEST_F(PfhmakeTest, ClosedStandardDescriptorsStayClosed) {
    // An emulator opens files of its own in the descriptors left free, so
    // the program would not start with them closed.
    if (const char* emulator = std::getenv("PFH_TEST_EMULATOR"); emulator != nullptr && *emulator != '\0') {
        GTEST_SKIP() << "run under " << emulator;
    }
    file("body", "b");
    struct Case {
        std::string redirections;
        std::string args;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {"<&- >&-", "body -", "pfhmake: standard output: Bad file descriptor\n", 1},
        {">&-", "body -", "pfhmake: standard output: Bad file descriptor\n", 1},
        {"<&-", "- OUT.PFH", "pfhmake: standard input: Bad file descriptor\n", 1},
        {"<&- >&-", "--version", "pfhmake: cannot write standard output: Bad file descriptor\n", 2},
    };
    for (const Case& c : cases) {
        const std::string command =
            "cd '" + dir_.path() + "' && exec '" PFHMAKE_PATH "' " + c.args + " 2>err " + c.redirections;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << command;
        EXPECT_EQ(program::files(dir_.path()), (Files{{"body", "b"}, {"err", c.err}})) << command;
    }
    // Standard error closed: the file is still made, and only it.
    const std::string command = "cd '" + dir_.path() + "' && exec '" PFHMAKE_PATH "' body OUT.PFH <&- >&- 2>&-";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(dump({"OUT.PFH"}).status, 0);
    EXPECT_EQ(names(), (std::set<std::string>{"body", "err", "OUT.PFH"}));
}

// The bash completion offers the options, nothing for their values, and
// files for BODY and OUTPUT. Bash splits "--title=b" at the "=" (it is in
// COMP_WORDBREAKS), so the value after "--title=" comes as the words
// "--title", "=", "b".
TEST_F(PfhmakeTest, BashCompletion) {
    file("body.txt", "b");
    int status = -1;
    const std::string out = program::complete(dir_.path(), PFHMAKE_COMPLETION, "_pfhmake",
                                              "show pfhmake --ti\n"
                                              "show pfhmake --f\n"
                                              "show pfhmake --c\n"
                                              "show pfhmake --title ''\n"
                                              "show pfhmake -T ''\n"
                                              "show pfhmake --title=b\n"
                                              "show pfhmake --title = b\n"
                                              "show pfhmake --create = ''\n"
                                              "show pfhmake --title =\n"
                                              "show pfhmake --title = b body.txt b\n"
                                              "show pfhmake --force bo\n"
                                              "show pfhmake body.txt ''\n",
                                              &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "pfhmake --ti: --title=\n"
              "pfhmake --f: --force\n"
              "pfhmake --c: --compression-info= --compression= --create=\n"
              "pfhmake --title : \n"
              "pfhmake -T : \n"
              "pfhmake --title=b: \n"
              "pfhmake --title = b: \n"
              "pfhmake --create = : \n"
              "pfhmake --title =: \n"
              "pfhmake --title = b body.txt b: body.txt\n"
              "pfhmake --force bo: body.txt\n"
              "pfhmake body.txt : body.txt complete.sh\n");
}

// An option is no file name: bash is told not to quote it (no
// "--source\=") and, behind an "=", to add no space; file names are
// quoted as file names still.
TEST_F(PfhmakeTest, BashCompletionInsertsOptionsAsTheyAre) {
    file("body.txt", "b");
    int status = -1;
    const std::string out = program::complete(dir_.path(), PFHMAKE_COMPLETION, "_pfhmake",
                                              "show_options pfhmake --sou\n"
                                              "show_options pfhmake --fo\n"
                                              "show_options pfhmake --c\n"
                                              "show_options pfhmake bo\n",
                                              &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "pfhmake --sou: --source= [+o filenames -o nospace]\n"
              "pfhmake --fo: --force [+o filenames]\n"
              "pfhmake --c: --compression-info= --compression= --create= [+o filenames]\n"
              "pfhmake bo: body.txt []\n");
}

}  // namespace
