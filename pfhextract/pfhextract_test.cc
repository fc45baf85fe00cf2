// Tests of the pfhextract program, run as built in a fresh folder.
//
// Every test runs the program in the folder "a/b" of its own temporary
// folder and checks, besides the output and the status, the whole tree of
// that temporary folder afterwards: a name that climbed out of the output
// folder would show up in it.
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "reading/archive.h"
#include "tests/archive_bytes.h"
#include "tests/pfh_bytes.h"
#include "tests/program.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::item;
using pfh_bytes::le16;
using pfh_bytes::le32;
using pfh_bytes::sum16;
using Tree = std::map<std::string, std::string>;

// A complete PFH file: `items`, then the items that completion sets (file
// size, body checksum, header checksum, body offset), all right.
std::string pfh_file(const std::vector<std::string>& items, const std::string& body) {
    std::string h = pfh_bytes::kMagic;
    for (const std::string& i : items) h += i;
    h += item(4, le32(0)) + item(9, le16(0)) + item(10, le16(0)) + item(11, le16(0)) + pfh_bytes::kTerminator;
    return pfh_bytes::completed(h, body);
}

const std::string kNumber = item(1, le32(0x2b00));
const std::string kBody = "73 de N0CALL\r\n";

// A file numbered 2b00, named REPORT.TXT in items 2 and 3, with `more` items.
std::string named_file(const std::vector<std::string>& more, const std::string& body = kBody) {
    std::vector<std::string> items = {kNumber, item(2, "REPORT  "), item(3, "TXT")};
    items.insert(items.end(), more.begin(), more.end());
    return pfh_file(items, body);
}

class PfhextractTest : public testing::Test {
  protected:
    void SetUp() override {
        mkdir(dir_.file("a").c_str(), 0755);
        mkdir(work().c_str(), 0755);
        mkdir(out().c_str(), 0755);
    }
    // The folder the program runs in, and the output folder within it.
    std::string work() const { return dir_.file("a/b"); }
    std::string out() const { return dir_.file("a/b/out"); }
    void put(const std::string& name, const std::string& content) { program::write_file(work() + "/" + name, content); }
    program::Result extract(const std::vector<std::string>& args, const program::Options& options = {}) {
        return program::run(PFHEXTRACT_PATH, args, work(), options);
    }
    // The tree of the whole temporary folder.
    Tree tree() const { return program::tree(dir_.path()); }
    // The tree when the run left nothing but the folders, `inputs` and
    // `outputs` (names within the output folder).
    static Tree expected(const Tree& inputs, const Tree& outputs) {
        Tree t = {{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/out", "<dir>"}};
        for (const auto& [name, content] : inputs) t["a/b/" + name] = content;
        for (const auto& [name, content] : outputs) t["a/b/out/" + name] = content;
        return t;
    }
    program::TempDir dir_;
};

// Hostile user file names (item 38), each with the name its body is written
// under. Names that cannot be made safe fall back to the file number.
TEST_F(PfhextractTest, UserFileNamesAreMadeSafe) {
    const std::string absolute = dir_.file("victim/abs");
    struct Case {
        std::string raw;
        std::string safe;
    };
    const std::vector<Case> cases = {
        {"../../x", "x"},
        {absolute, "abs"},
        {"a\\b", "b"},
        {"..\\..\\win.ini", "win.ini"},
        {"dir/", "2b00"},
        {"\\", "2b00"},
        {".", "2b00"},
        {"..", "2b00"},
        {"../..", "2b00"},
        {"-rf", "_rf"},
        {".profile", "_profile"},
        {"...", "_.."},
        {"\x1b]0;owned\x07\n", "__0_owned__"},
        {std::string("a\0b", 3), "a_b"},
        {"r\xc3\xa9sum\xc3\xa9 #1.txt", "r__sum____1.txt"},
        {"Keep-this_one+2.tar.gz", "Keep-this_one+2.tar.gz"},
        {std::string(251, 'n') + ".txt", std::string(251, 'n') + ".txt"},
        {std::string(255, '\xff'), std::string(255, '_')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.raw));
        mkdir(dir_.file("victim").c_str(), 0755);
        const std::string file = named_file({item(38, c.raw)});
        put("IN.PFH", file);
        const program::Result r = extract({"-C", "out", "IN.PFH"});
        EXPECT_EQ(r.out, "IN.PFH -> out/" + c.safe + " (14 bytes)\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        Tree want = expected({{"IN.PFH", file}}, {{c.safe, kBody}});
        want["victim"] = "<dir>";
        EXPECT_EQ(tree(), want);
        unlink((out() + "/" + c.safe).c_str());
    }
}

// NAME.EXT from items 2 and 3: blanks trimmed, made safe as user names are,
// and cut to 255 bytes with the extension kept whole where it leaves room.
TEST_F(PfhextractTest, HeaderNamesAreTrimmedMadeSafeAndCut) {
    struct Case {
        std::string name, extension, safe;
    };
    const std::vector<Case> cases = {
        {"  REPORT  ", " TXT ", "REPORT.TXT"},
        {"NOEXT   ", "   ", "NOEXT"},
        {"        ", "BAT", "_BAT"},
        {"..", "/", "2b00"},
        {"../etc", "pwd", "etc.pwd"},
        {"-n", "", "_n"},
        {"A\tB", "\x01", "A_B._"},
        {std::string(200, 'a'), std::string(100, 'b'), std::string(154, 'a') + "." + std::string(100, 'b')},
        {std::string(200, 'a'), std::string(54, 'b'), std::string(200, 'a') + "." + std::string(54, 'b')},
        {std::string(10, 'a'), std::string(255, 'b'), std::string(10, 'a') + "." + std::string(244, 'b')},
        {std::string(255, 'a'), std::string(255, 'b'), std::string(255, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "|" + c.extension);
        const std::string file = pfh_file({kNumber, item(2, c.name), item(3, c.extension)}, kBody);
        put("IN.PFH", file);
        const program::Result r = extract({"-C", "out", "IN.PFH"});
        EXPECT_EQ(r.out, "IN.PFH -> out/" + c.safe + " (14 bytes)\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_LE(c.safe.size(), 255u);
        EXPECT_EQ(tree(), expected({{"IN.PFH", file}}, {{c.safe, kBody}}));
        unlink((out() + "/" + c.safe).c_str());
    }
}

// --name chooses the source; one without a name falls back to the number.
TEST_F(PfhextractTest, NameSources) {
    const std::string all = named_file({item(38, "user.txt")});
    const std::string no_user = named_file({});
    const std::string empty_user = named_file({item(38, "")});
    const std::string blank_user = named_file({item(38, "   ")});
    const std::string blank = pfh_file({kNumber, item(2, "        "), item(3, "   ")}, kBody);
    struct Case {
        std::string file;
        std::vector<std::string> options;
        std::string safe;
    };
    const std::vector<Case> cases = {
        {all, {}, "user.txt"},
        {all, {"--name=user"}, "user.txt"},
        {all, {"--name=header"}, "REPORT.TXT"},
        {all, {"--name=number"}, "2b00"},
        {no_user, {}, "REPORT.TXT"},
        {no_user, {"--name=user"}, "2b00"},
        {empty_user, {}, "REPORT.TXT"},
        {empty_user, {"--name", "user"}, "2b00"},
        {blank_user, {}, "REPORT.TXT"},
        {blank_user, {"--name=user"}, "2b00"},
        {named_file({item(38, "  user.txt ")}), {}, "user.txt"},
        {blank, {}, "2b00"},
        {blank, {"--name=header"}, "2b00"},
        {pfh_file({item(1, le32(0xDEADBEEF))}, kBody), {}, "deadbeef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.safe + " " + testing::PrintToString(c.options));
        put("IN.PFH", c.file);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-C", "out", "IN.PFH"});
        const program::Result r = extract(args);
        EXPECT_EQ(r.out, "IN.PFH -> out/" + c.safe + " (14 bytes)\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(tree(), expected({{"IN.PFH", c.file}}, {{c.safe, kBody}}));
        unlink((out() + "/" + c.safe).c_str());
    }
    // No name and no file number: refused.
    const std::string nameless = pfh_file({item(38, "..")}, kBody);
    put("IN.PFH", nameless);
    const program::Result r = extract({"-C", "out", "IN.PFH"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pfhextract: IN.PFH: no name for its body (no user file name, file name or file number)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), expected({{"IN.PFH", nameless}}, {}));
}

// An existing file is kept unless --force; the refused FILE makes status 1
// while the other FILEs are still extracted.
TEST_F(PfhextractTest, ExistingFileIsNotReplacedWithoutForce) {
    const std::string first = named_file({item(38, "report.txt")});
    const std::string second = named_file({item(38, "other.txt")}, "second\n");
    put("A.PFH", first);
    put("B.PFH", second);
    program::write_file(out() + "/report.txt", "old data");
    chmod((out() + "/report.txt").c_str(), 0640);

    program::Result r = extract({"-C", "out", "A.PFH", "B.PFH"});
    EXPECT_EQ(r.out, "B.PFH -> out/other.txt (7 bytes)\n");
    EXPECT_EQ(r.err, "pfhextract: A.PFH: out/report.txt exists, not replaced (--force replaces it)\n");
    EXPECT_EQ(r.status, 1);
    const Tree inputs = {{"A.PFH", first}, {"B.PFH", second}};
    EXPECT_EQ(tree(), expected(inputs, {{"report.txt", "old data"}, {"other.txt", "second\n"}}));

    r = extract({"--force", "-C", "out", "A.PFH"});
    EXPECT_EQ(r.out, "A.PFH -> out/report.txt (14 bytes)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree(), expected(inputs, {{"report.txt", kBody}, {"other.txt", "second\n"}}));
    struct stat st {};
    ASSERT_EQ(stat((out() + "/report.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replaced file's permissions
}

// Within one run a name is written once: a later FILE with the same name is
// refused even with --force, so no body is lost.
TEST_F(PfhextractTest, SameNameTwiceInOneRun) {
    const std::string first = named_file({item(38, "same")}, "first\n");
    const std::string second = named_file({item(38, "same")}, "second\n");
    put("A.PFH", first);
    put("B.PFH", second);
    const program::Result r = extract({"-f", "-C", "out", "A.PFH", "B.PFH"});
    EXPECT_EQ(r.out, "A.PFH -> out/same (6 bytes)\n");
    EXPECT_EQ(r.err, "pfhextract: B.PFH: out/same was extracted from an earlier FILE, not replaced\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), expected({{"A.PFH", first}, {"B.PFH", second}}, {{"same", "first\n"}}));

    // A dry run says what would happen, not what did.
    unlink((out() + "/same").c_str());
    const program::Result dry = extract({"--dry-run", "-C", "out", "A.PFH", "B.PFH"});
    EXPECT_EQ(dry.out, "would write A.PFH -> out/same (6 bytes)\n");
    EXPECT_EQ(dry.err, "pfhextract: B.PFH: out/same would be extracted from an earlier FILE, not replaced\n");
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(tree(), expected({{"A.PFH", first}, {"B.PFH", second}}, {}));
}

// A FILE whose body would replace the FILE itself is refused, also with
// --force; a folder at the name is never replaced.
TEST_F(PfhextractTest, NeverReplacesItsInputOrAFolder) {
    const std::string self = named_file({item(38, "SELF.PFH")});
    put("SELF.PFH", self);
    program::Result r = extract({"--force", "SELF.PFH"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pfhextract: SELF.PFH: SELF.PFH is FILE itself, not replaced\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), expected({{"SELF.PFH", self}}, {}));
    // The same file as standard input.
    program::Options from_self;
    from_self.stdin_path = work() + "/SELF.PFH";
    r = extract({"--force", "-"}, from_self);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pfhextract: -: SELF.PFH is FILE itself, not replaced\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), expected({{"SELF.PFH", self}}, {}));

    // Nor a FILE still to come: a stranger's name must not destroy it.
    const std::string later = named_file({item(38, "SELF.PFH")}, "first\n");
    put("LATER.PFH", later);
    r = extract({"--force", "LATER.PFH", "SELF.PFH"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "pfhextract: LATER.PFH: SELF.PFH is another FILE given, not replaced\n"
              "pfhextract: SELF.PFH: SELF.PFH is FILE itself, not replaced\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), expected({{"SELF.PFH", self}, {"LATER.PFH", later}}, {}));
    unlink((work() + "/LATER.PFH").c_str());

    const std::string file = named_file({item(38, "sub")});
    put("IN.PFH", file);
    mkdir((out() + "/sub").c_str(), 0755);
    for (const char* force : {"--dry-run", "--force"}) {
        r = extract({force, "-C", "out", "IN.PFH"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "pfhextract: IN.PFH: out/sub is a folder, not replaced\n");
        EXPECT_EQ(r.status, 1);
    }
    Tree want = expected({{"SELF.PFH", self}, {"IN.PFH", file}}, {});
    want["a/b/out/sub"] = "<dir>";
    EXPECT_EQ(tree(), want);
}

// Only a regular file or a symlink at the name is replaced with --force: a
// FIFO or a device there is refused (status 1), with --force or without and
// in a dry run, and is left as it was. The device is a null device made in
// the test's own folder.
TEST_F(PfhextractTest, NeverReplacesAFifoOrADevice) {
    const std::string fifo_file = named_file({item(38, "fifo")});
    const std::string null_file = named_file({item(38, "null")});
    put("F.PFH", fifo_file);
    put("N.PFH", null_file);
    ASSERT_EQ(mkfifo((out() + "/fifo").c_str(), 0644), 0);
    const bool device = mknod((out() + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    std::vector<std::string> files = {"F.PFH"};
    std::string refused = "pfhextract: F.PFH: out/fifo is not a regular file, not replaced\n";
    if (device) {
        files.push_back("N.PFH");
        refused += "pfhextract: N.PFH: out/null is not a regular file, not replaced\n";
    }
    for (const char* option : {"--dry-run", "--force", "-f", "-q"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = {option, "-C", "out"};
        args.insert(args.end(), files.begin(), files.end());
        const program::Result r = extract(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, refused);
        EXPECT_EQ(r.status, 1);
        Tree want = expected({{"F.PFH", fifo_file}, {"N.PFH", null_file}}, {{"fifo", "<other>"}});
        if (device) want["a/b/out/null"] = "<other>";
        EXPECT_EQ(tree(), want);
        struct stat st {};
        ASSERT_EQ(lstat((out() + "/fifo").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        if (device) {
            ASSERT_EQ(lstat((out() + "/null").c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
            EXPECT_EQ(st.st_rdev, makedev(1, 3));
        }
    }
    if (!device) GTEST_SKIP() << "mknod is not allowed here: the device case was not run";
}

// A symlink at the name is never followed: without --force it is kept, with
// --force the link itself is replaced; its target never changes, and a
// dangling link's target is never made.
TEST_F(PfhextractTest, SymlinkAtTheNameIsNeverFollowed) {
    const std::string file = named_file({item(38, "report.txt")});
    put("IN.PFH", file);
    program::write_file(dir_.file("precious"), "precious");
    ASSERT_EQ(symlink("../../../precious", (out() + "/report.txt").c_str()), 0);
    ASSERT_EQ(symlink("../../../made", (out() + "/dangling").c_str()), 0);
    const std::string dangling = named_file({item(38, "dangling")});
    put("D.PFH", dangling);
    const Tree inputs = {{"IN.PFH", file}, {"D.PFH", dangling}};

    program::Result r = extract({"-C", "out", "IN.PFH", "D.PFH"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "pfhextract: IN.PFH: out/report.txt exists, not replaced (--force replaces it)\n"
              "pfhextract: D.PFH: out/dangling exists, not replaced (--force replaces it)\n");
    EXPECT_EQ(r.status, 1);
    Tree want = expected(inputs, {{"report.txt", "-> ../../../precious"}, {"dangling", "-> ../../../made"}});
    want["precious"] = "precious";
    EXPECT_EQ(tree(), want);

    r = extract({"--force", "-C", "out", "IN.PFH", "D.PFH"});
    EXPECT_EQ(r.out, "IN.PFH -> out/report.txt (14 bytes)\nD.PFH -> out/dangling (14 bytes)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    want = expected(inputs, {{"report.txt", kBody}, {"dangling", kBody}});
    want["precious"] = "precious";
    EXPECT_EQ(tree(), want);
}

// A FILE that is a symlink is protected as the link and as what it points
// to: a body named after the link replaces neither, also with --force.
TEST_F(PfhextractTest, FileGivenAsASymlinkIsNotReplaced) {
    const std::string a = named_file({item(38, "A.PFH")}, "first\n");
    const std::string e = named_file({item(38, "sym.PFH")}, "second\n");
    put("A.PFH", a);
    put("E.PFH", e);
    ASSERT_EQ(symlink("A.PFH", (work() + "/sym.PFH").c_str()), 0);
    const program::Result r = extract({"-f", "E.PFH", "sym.PFH"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "pfhextract: E.PFH: sym.PFH is another FILE given, not replaced\n"
              "pfhextract: sym.PFH: A.PFH is FILE itself, not replaced\n");
    EXPECT_EQ(r.status, 1);
    Tree want = expected({{"A.PFH", a}, {"E.PFH", e}}, {});
    want["a/b/sym.PFH"] = "-> A.PFH";
    EXPECT_EQ(tree(), want);
}

// The output folder swapped for a symlink to the FILEs' own folder, again
// and again, while the program runs (as anyone who may write where the
// output folder lies could do): every body lands in the folder opened at the
// start, and no FILE changes. The swapping begins once the first body is in
// the output folder (the folder is open by then) and ends with the run, at
// most after kMostSwaps exchanges or 30 s.
TEST_F(PfhextractTest, OutputFolderSwappedForASymlinkDuringTheRun) {
    constexpr int kFiles = 100;
    constexpr long kMostSwaps = 2000000;
    const std::string victim = work() + "/victim";
    const std::string link = work() + "/link";
    ASSERT_EQ(mkdir(victim.c_str(), 0755), 0);
    ASSERT_EQ(symlink("victim", link.c_str()), 0);
    Tree inputs, bodies;
    std::vector<std::string> names;
    std::string report;
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%02d.PFH", i);
        const std::string body = std::string(name) + "\n" + std::string(256, 'b');
        const std::string file = named_file({item(38, name)}, body);
        program::write_file(victim + "/" + name, file);
        inputs["victim/" + std::string(name)] = file;
        bodies[name] = body;
        names.push_back("victim/" + std::string(name));
        report += "victim/" + std::string(name) + " -> out/" + name + " (" + std::to_string(body.size()) + " bytes)\n";
    }
    for (const bool force : {false, true}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(force ? "-f" : "") + " run " + std::to_string(run));
            for (const auto& [name, body] : bodies) unlink((out() + "/" + name).c_str());
            std::vector<std::string> args = {"-C", "out"};
            if (force) args.push_back("-f");
            args.insert(args.end(), names.begin(), names.end());
            std::atomic<bool> done{false};
            std::atomic<long> swaps{0};
            std::thread swapper([&] {
                const std::string first = out() + "/" + bodies.begin()->first;
                struct stat st {};
                while (!done && lstat(first.c_str(), &st) != 0) std::this_thread::yield();
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                for (long n = 0; !done && n < kMostSwaps && std::chrono::steady_clock::now() < end; ++n) {
                    if (renameat2(AT_FDCWD, out().c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
                }
            });
            const program::Result r = extract(args);
            done = true;
            swapper.join();
            struct stat st {};
            if (lstat(out().c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                ASSERT_EQ(renameat2(AT_FDCWD, out().c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
            }
            EXPECT_GT(swaps.load(), 0) << "the run ended before the folder was swapped";
            EXPECT_EQ(r.out, report);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            Tree want = expected(inputs, bodies);
            want["a/b/victim"] = "<dir>";
            want["a/b/link"] = "-> victim";
            EXPECT_EQ(tree(), want);
        }
    }
}

// A damaged file is refused with its first failed check, the others are still
// extracted; --ignore-checks extracts it with a warning.
TEST_F(PfhextractTest, DamagedFileIsRefused) {
    const std::string good = named_file({item(38, "good")});
    std::string bad_sum = named_file({item(38, "bad")});
    bad_sum.back() = '!';  // the body checksum no longer matches
    const std::string whole = named_file({item(38, "cut")});
    const std::string cut = whole.substr(0, whole.size() - 1);
    put("GOOD.PFH", good);
    put("BAD.PFH", bad_sum);
    put("CUT.PFH", cut);
    const Tree inputs = {{"GOOD.PFH", good}, {"BAD.PFH", bad_sum}, {"CUT.PFH", cut}};
    const unsigned stored = sum16(kBody), computed = sum16(kBody.substr(0, kBody.size() - 1) + "!");
    char sums[64];
    std::snprintf(sums, sizeof sums, "stored 0x%x, computed 0x%x", stored, computed);
    const std::string size = "stored " + std::to_string(whole.size()) + ", computed " + std::to_string(cut.size());

    program::Result r = extract({"-C", "out", "BAD.PFH", "GOOD.PFH", "CUT.PFH"});
    EXPECT_EQ(r.out, "GOOD.PFH -> out/good (14 bytes)\n");
    EXPECT_EQ(r.err, "pfhextract: BAD.PFH: DAMAGED (body checksum: " + std::string(sums) +
                         "), not extracted\n"
                         "pfhextract: CUT.PFH: DAMAGED (file size: " +
                         size + "), not extracted\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), expected(inputs, {{"good", kBody}}));

    r = extract({"--ignore-checks", "-C", "out", "BAD.PFH", "CUT.PFH"});
    EXPECT_EQ(r.out, "BAD.PFH -> out/bad (14 bytes)\nCUT.PFH -> out/cut (13 bytes)\n");
    EXPECT_EQ(r.err, "pfhextract: BAD.PFH: warning: DAMAGED (body checksum: " + std::string(sums) +
                         "), extracted all the same\n"
                         "pfhextract: CUT.PFH: warning: DAMAGED (file size: " +
                         size + "), extracted all the same\n");
    EXPECT_EQ(r.status, 0);
    const Tree extracted = expected(inputs, {{"good", kBody},
                                             {"bad", kBody.substr(0, kBody.size() - 1) + "!"},
                                             {"cut", kBody.substr(0, kBody.size() - 1)}});
    EXPECT_EQ(tree(), extracted);

    r = extract({"--ignore-checks", "--dry-run", "-O", "BAD.PFH"});
    EXPECT_EQ(r.out, "would write BAD.PFH -> standard output (14 bytes)\n");
    EXPECT_EQ(r.err, "pfhextract: BAD.PFH: warning: DAMAGED (body checksum: " + std::string(sums) +
                         "), would be extracted all the same\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree(), extracted);
}

// What is not a single PFH file is refused (status 1), what cannot be read
// is an error (status 2); the other FILEs are still extracted.
TEST_F(PfhextractTest, FilesThatAreNotSinglePfhFiles) {
    const std::string directory =
        pfh_bytes::header({kNumber, item(2, "ONE     ")}) + pfh_bytes::header({item(1, le32(2)), item(2, "TWO     ")});
    const std::string good = named_file({item(38, "good")});
    put("PFHDIR.PFH", directory);
    put("EMPTY", "");
    put("TEXT", "hello, world\n");
    put("GOOD.PFH", good);
    mkdir((work() + "/folder").c_str(), 0755);
    ASSERT_EQ(mkfifo((work() + "/fifo").c_str(), 0644), 0);
    // A FIFO with no writer is never waited on (the run would be killed
    // after 60 s and the test fail).
    const program::Result r =
        extract({"-C", "out", "PFHDIR.PFH", "EMPTY", "TEXT", "fifo", "folder", "missing", "GOOD.PFH"});
    EXPECT_EQ(r.out, "GOOD.PFH -> out/good (14 bytes)\n");
    EXPECT_EQ(r.err,
              "pfhextract: PFHDIR.PFH: a directory of PFH headers (no bodies), not extracted\n"
              "pfhextract: EMPTY: not a PFH file (empty)\n"
              "pfhextract: TEXT: not a PFH file (no header at its start)\n"
              "pfhextract: fifo: not a regular file (use - to read a pipe or a device)\n"
              "pfhextract: folder: Is a directory\n"
              "pfhextract: missing: No such file or directory\n");
    EXPECT_EQ(r.status, 2);
    Tree want = expected({{"PFHDIR.PFH", directory}, {"EMPTY", ""}, {"TEXT", "hello, world\n"}, {"GOOD.PFH", good}},
                         {{"good", kBody}});
    want["a/b/folder"] = "<dir>";
    want["a/b/fifo"] = "<other>";
    EXPECT_EQ(tree(), want);

    // Refusals alone make status 1; a device is refused as a FIFO is.
    const program::Result refused = extract({"-C", "out", "PFHDIR.PFH", "fifo", "/dev/null"});
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "pfhextract: PFHDIR.PFH: a directory of PFH headers (no bodies), not extracted\n"
              "pfhextract: fifo: not a regular file (use - to read a pipe or a device)\n"
              "pfhextract: /dev/null: not a regular file (use - to read a pipe or a device)\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(tree(), want);
}

// The body's modification time is the header's create date, where it has one.
TEST_F(PfhextractTest, ModificationTimeIsTheCreateDate) {
    put("DATED.PFH", named_file({item(38, "dated"), item(5, le32(1600000000))}));
    put("UNDATED.PFH", named_file({item(38, "undated"), item(5, le32(0))}));
    const program::Result r = extract({"-q", "-C", "out", "DATED.PFH", "UNDATED.PFH"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    struct stat dated {
    }, undated{}, input{};
    ASSERT_EQ(stat((out() + "/dated").c_str(), &dated), 0);
    ASSERT_EQ(stat((out() + "/undated").c_str(), &undated), 0);
    ASSERT_EQ(stat((work() + "/UNDATED.PFH").c_str(), &input), 0);
    EXPECT_EQ(dated.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(dated.st_mtim.tv_nsec, 0);
    EXPECT_GE(undated.st_mtim.tv_sec, input.st_mtim.tv_sec);  // when it was written
}

// pfhmake, then pfhextract: the original bytes, name and modification time.
TEST_F(PfhextractTest, RoundTripThroughPfhmake) {
    std::string body;
    for (int i = 0; i < 70000; ++i) body.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
    put("log.bin", body);
    const timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (work() + "/log.bin").c_str(), times, 0), 0);
    const program::Result made = program::run(PFHMAKE_PATH, {"--title=Log", "log.bin", "LOG.PFH"}, work());
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string pfh = program::read_file(work() + "/LOG.PFH");

    const program::Result r = extract({"-C", "out", "LOG.PFH"});
    EXPECT_EQ(r.out, "LOG.PFH -> out/log.bin (70000 bytes)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree(), expected({{"log.bin", body}, {"LOG.PFH", pfh}}, {{"log.bin", body}}));
    struct stat st {};
    ASSERT_EQ(stat((out() + "/log.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);

    // Standard input too, and a compressed body as it is stored, checked.
    const std::string zip = archive_bytes::make("zip", {{"log.bin", body}});
    put("packed.zip", zip);
    const program::Result compressed =
        program::run(PFHMAKE_PATH, {"-c", "2", "-u", "packed.zip", "packed.zip", "PACKED.PFH"}, work());
    ASSERT_EQ(compressed.status, 0) << compressed.err;
    program::Options in;
    in.stdin_bytes = program::read_file(work() + "/PACKED.PFH");
    const program::Result piped = extract({"-C", "out", "-"}, in);
    const std::string checked =
        reading::archive_support() ? "PKZIP, 1 member checked" : "this build has no archive support; not checked";
    EXPECT_EQ(piped.out,
              "- -> out/packed.zip (" + std::to_string(zip.size()) + " bytes), compressed (" + checked + ")\n");
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(program::read_file(out() + "/packed.zip"), zip);
}

// --stdout: the bodies one after the other on standard output, the report
// on standard error; never to a terminal.
TEST_F(PfhextractTest, Stdout) {
    const std::string a = named_file({item(38, "a")}, "first\n");
    const std::string b = named_file({item(38, "b"), item(25, bytes({1}))}, "second\n");
    const std::string bad = named_file({item(38, "bad")}).substr(1);
    put("A.PFH", a);
    put("B.PFH", b);
    put("BAD.PFH", bad);
    program::Result r = extract({"-O", "A.PFH", "BAD.PFH", "B.PFH"});
    EXPECT_EQ(r.out, "first\nsecond\n");
    EXPECT_EQ(r.err,
              "A.PFH -> standard output (6 bytes)\n"
              "pfhextract: BAD.PFH: not a PFH file (no header at its start)\n"
              "B.PFH -> standard output (7 bytes), compressed (PKARC, which these tools cannot read; not checked)\n");
    EXPECT_EQ(r.status, 1);

    r = extract({"--stdout", "--quiet", "A.PFH", "B.PFH"});
    EXPECT_EQ(r.out, "first\nsecond\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // Standard output on a pseudo-terminal: refused before anything is read.
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    program::Options terminal;
    terminal.stdout_path = ttyname(slave);
    r = extract({"-O", "A.PFH"}, terminal);
    close(slave);
    close(master);
    EXPECT_EQ(r.err, "pfhextract: standard output is a terminal: bodies are written only to a file or a pipe\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(tree(), expected({{"A.PFH", a}, {"B.PFH", b}, {"BAD.PFH", bad}}, {}));
}

// Standard output appended to an input (`prog FILE >> FILE`) would be read
// back as input: refused before anything is written, the file unchanged.
TEST_F(PfhextractTest, StandardOutputThatIsAnInputIsRefused) {
    const std::string a = named_file({item(38, "a")}, "first\n");
    put("A.PFH", a);
    put("B.PFH", a);
    program::Options into;
    into.stdout_path = work() + "/A.PFH";
    into.stdout_append = true;
    into.time_limit_ms = 10000;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-O", "A.PFH"}, {"-O", "B.PFH", "A.PFH"}, {"-C", "out", "B.PFH", "A.PFH"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const program::Result r = extract(args, into);
        EXPECT_EQ(r.err, "pfhextract: A.PFH: is standard output too, not read\n");
        EXPECT_EQ(r.status, 2);
    }
    into.stdin_path = work() + "/A.PFH";
    const program::Result piped = extract({"-O", "-"}, into);
    EXPECT_EQ(piped.err, "pfhextract: -: is standard output too, not read\n");
    EXPECT_EQ(piped.status, 2);
    EXPECT_EQ(tree(), expected({{"A.PFH", a}, {"B.PFH", a}}, {}));
}

// --dry-run says what would be written, refusals included, and writes
// nothing; --quiet leaves only the errors.
TEST_F(PfhextractTest, DryRunAndQuiet) {
    const std::string a = named_file({item(38, "a")});
    const std::string b = named_file({item(38, "b")});
    put("A.PFH", a);
    put("B.PFH", b);
    program::write_file(out() + "/b", "kept");
    const Tree before = tree();
    program::Result r = extract({"--dry-run", "-C", "out", "A.PFH", "B.PFH"});
    EXPECT_EQ(r.out, "would write A.PFH -> out/a (14 bytes)\n");
    EXPECT_EQ(r.err, "pfhextract: B.PFH: out/b exists, not replaced (--force replaces it)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), before);

    r = extract({"--dry-run", "--force", "-O", "A.PFH", "B.PFH"});
    EXPECT_EQ(r.out,
              "would write A.PFH -> standard output (14 bytes)\nwould write B.PFH -> standard output (14 bytes)\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree(), before);

    // The old spellings still work, and say what they now are.
    r = extract({"-n", "--name=number", "-O", "A.PFH"});
    EXPECT_EQ(r.out, "would write A.PFH -> standard output (14 bytes)\n");
    EXPECT_EQ(r.err,
              "pfhextract: -n is an old spelling of --dry-run, to go in the next release\n"
              "pfhextract: --name is an old spelling of --name-from, to go in the next release\n");
    EXPECT_EQ(r.status, 0);
    r = extract({"--dry", "--nam=number", "-O", "A.PFH"});  // abbreviations of the new names
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree(), before);

    r = extract({"-q", "-C", "out", "A.PFH", "B.PFH"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pfhextract: B.PFH: out/b exists, not replaced (--force replaces it)\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), expected({{"A.PFH", a}, {"B.PFH", b}}, {{"a", kBody}, {"b", "kept"}}));
}

// Without -C the body goes into the current folder; DIR is shown as given.
TEST_F(PfhextractTest, OutputFolder) {
    const std::string file = named_file({item(38, "../here.txt")});
    put("IN.PFH", file);
    program::Result r = extract({"IN.PFH"});
    EXPECT_EQ(r.out, "IN.PFH -> here.txt (14 bytes)\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree(), expected({{"IN.PFH", file}, {"here.txt", kBody}}, {}));

    r = extract({"--directory=" + out() + "/", "IN.PFH"});
    EXPECT_EQ(r.out, "IN.PFH -> " + out() + "/here.txt (14 bytes)\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree(), expected({{"IN.PFH", file}, {"here.txt", kBody}}, {{"here.txt", kBody}}));

    // A directory file is no folder to write into: said so in the tools' words.
    r = extract({"-C", "IN.PFH", "IN.PFH"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pfhextract: IN.PFH: not a folder\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(tree(), expected({{"IN.PFH", file}, {"here.txt", kBody}}, {{"here.txt", kBody}}));
}

// A write that fails leaves nothing behind, and is status 2.
TEST_F(PfhextractTest, FailedWriteLeavesNothing) {
    const std::string big = named_file({item(38, "big")}, std::string(5000, 'x'));
    put("BIG.PFH", big);
    program::Options limited;
    limited.file_size_limit = 4096;
    const program::Result r = extract({"-C", "out", "BIG.PFH"}, limited);
    EXPECT_EQ(r.out, "");
    // The message is the first line; a coverage build's counters, which the
    // limit keeps from being written, may add their complaints behind it.
    const std::string message = "pfhextract: out/big: File too large\n";
    EXPECT_EQ(r.err.substr(0, message.size()), message);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(tree(), expected({{"BIG.PFH", big}}, {}));
}

// The body goes into its temporary file as it is checked, so its checksum
// fails only once most of it has been written (the body is larger than the
// checks' reads): still nothing is left, no temporary file, and with
// --force the file at the name is kept. A write that fails before that is
// not the file's verdict: the damaged file is refused as damaged, the
// intact one is the write's failure.
TEST_F(PfhextractTest, CheckFailingAfterTheCopyBeganLeavesNothing) {
    const std::string body(3 * 256 * 1024 + 1000, 'b');
    const std::string good = named_file({item(38, "big")}, body);
    std::string bad = good;
    bad.back() = 'c';
    put("GOOD.PFH", good);
    put("BAD.PFH", bad);
    char sums[64];
    std::snprintf(sums, sizeof sums, "stored 0x%x, computed 0x%x", sum16(body), (sum16(body) + 1) & 0xffff);
    const std::string damaged =
        "pfhextract: BAD.PFH: DAMAGED (body checksum: " + std::string(sums) + "), not extracted\n";
    const Tree inputs = {{"GOOD.PFH", good}, {"BAD.PFH", bad}};
    struct Case {
        std::vector<std::string> args;
        long size_limit;
        std::string out, err;
        int status;
        Tree outputs;
    };
    const std::vector<Case> cases = {
        {{"-C", "out", "BAD.PFH"}, -1, "", damaged, 1, {}},
        {{"-f", "-C", "out", "BAD.PFH"}, -1, "", damaged, 1, {{"big", "kept"}}},
        {{"-C", "out", "BAD.PFH"}, 4096, "", damaged, 1, {}},
        {{"-C", "out", "GOOD.PFH"}, 4096, "", "pfhextract: out/big: File too large\n", 2, {}},
        {{"-C", "out", "BAD.PFH", "GOOD.PFH"}, -1, "GOOD.PFH -> out/big (787432 bytes)\n", damaged, 1, {{"big", body}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        unlink((out() + "/big").c_str());
        if (c.outputs.count("big") != 0 && c.outputs.at("big") == "kept") program::write_file(out() + "/big", "kept");
        program::Options options;
        options.file_size_limit = c.size_limit;
        const program::Result r = extract(c.args, options);
        EXPECT_EQ(r.out, c.out);
        // A coverage build's counters, which a size limit keeps from being
        // written, may add their complaints behind the message.
        EXPECT_EQ(c.size_limit < 0 ? r.err : r.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(tree() == expected(inputs, c.outputs));
    }
}

// Standard output that cannot be written: one message, with the reason of
// the write that failed, and status 2. The files are still extracted.
TEST_F(PfhextractTest, StandardOutputThatCannotBeWritten) {
    const std::string a = named_file({item(38, "a")}, "first\n");
    const std::string b = named_file({item(38, "b")}, "second\n");
    put("A.PFH", a);
    put("B.PFH", b);
    program::Options full;
    full.stdout_path = "/dev/full";
    program::Result r = extract({"-O", "A.PFH", "B.PFH"}, full);
    EXPECT_EQ(r.err, "pfhextract: standard output: No space left on device\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(tree(), expected({{"A.PFH", a}, {"B.PFH", b}}, {}));

    r = extract({"-C", "out", "A.PFH", "B.PFH"}, full);
    EXPECT_EQ(r.err, "pfhextract: cannot write standard output: No space left on device\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(tree(), expected({{"A.PFH", a}, {"B.PFH", b}}, {{"a", "first\n"}, {"b", "second\n"}}));

    // A file size limit is a failed write too, not the end by SIGXFSZ: what
    // fits is written, and the message follows (first; a coverage build's
    // counters may add complaints behind it).
    const std::string big = named_file({item(38, "big")}, std::string(5000, 'x'));
    put("BIG.PFH", big);
    program::Options limited;
    limited.stdout_path = work() + "/o2";
    limited.file_size_limit = 2048;
    r = extract({"-O", "BIG.PFH"}, limited);
    const std::string message = "pfhextract: standard output: File too large\n";
    EXPECT_EQ(r.err.substr(0, message.size()), message);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(tree(), expected({{"A.PFH", a}, {"B.PFH", b}, {"BIG.PFH", big}, {"o2", std::string(2048, 'x')}},
                               {{"a", "first\n"}, {"b", "second\n"}}));
}

TEST_F(PfhextractTest, UsageErrors) {
    put("IN.PFH", named_file({}));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{}, "pfhextract: no FILE given\n"},
        {{"--name-from=title", "IN.PFH"},
         "pfhextract: bad value for --name-from: 'title': not user, header or number\n"},
        {{"--name-from=\x1b[2J", "IN.PFH"},
         "pfhextract: bad value for --name-from: '\\e[2J': not user, header or number\n"},
        {{"-O", "-C", "out", "IN.PFH"}, "pfhextract: --stdout and --directory contradict each other\n"},
        {{"-C", "", "IN.PFH"}, "pfhextract: --directory needs a folder's name\n"},
        {{"-C", "a", "--directory=b", "IN.PFH"}, "pfhextract: --directory=a and --directory=b contradict each other\n"},
        {{"--name=user", "--name-from=number", "IN.PFH"},
         "pfhextract: --name is an old spelling of --name-from, to go in the next release\n"
         "pfhextract: --name-from=user and --name-from=number contradict each other\n"},
        {{"--bogus", "IN.PFH"}, "pfhextract: unrecognized option '--bogus'\n"},
        {{"-C"}, "pfhextract: option requires an argument -- 'C'\n"},
        // Option errors as getopt words them, the option as typed escaped.
        {{"--x\x1b]52;c;ZXZpbA==\a", "IN.PFH"}, "pfhextract: unrecognized option '--x\\e]52;c;ZXZpbA==\\x07'\n"},
        {{"--d", "IN.PFH"}, "pfhextract: option '--d' is ambiguous; possibilities: '--directory' '--dry-run'\n"},
        {{"--force=\x1b[2J", "IN.PFH"}, "pfhextract: option '--force' doesn't allow an argument\n"},
        {{"--dir"}, "pfhextract: option '--directory' requires an argument\n"},
        {{"-q\x1b", "IN.PFH"}, "pfhextract: invalid option -- '\\e'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const program::Result r = extract(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err + "Try 'pfhextract --help'.\n");
        EXPECT_EQ(r.status, 2);
    }
    const program::Result missing = extract({"-C", "nowhere", "IN.PFH"});
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "pfhextract: nowhere: No such file or directory\n");
    EXPECT_EQ(missing.status, 2);
    // Invisible characters in a name: a letter mark, a soft hyphen, a vowel
    // separator, a filler, an annotation mark and a tag.
    const program::Result hidden = extract({"-C",
                                            "d"
                                            "\xd8\x9c"
                                            "\xc2\xad"
                                            "\xe1\xa0\x8e"
                                            "\xe3\x85\xa4"
                                            "\xef\xbf\xb9"
                                            "\xf3\xa0\x81\x81",
                                            "IN.PFH"});
    EXPECT_EQ(hidden.out, "");
    EXPECT_EQ(hidden.err,
              "pfhextract: d"
              "\\xd8\\x9c\\xc2\\xad\\xe1\\xa0\\x8e\\xe3\\x85\\xa4\\xef\\xbf\\xb9\\xf3\\xa0\\x81\\x81"
              ": No such file or directory\n");
    EXPECT_EQ(hidden.status, 2);
    EXPECT_EQ(tree(), expected({{"IN.PFH", named_file({})}}, {}));
}

TEST_F(PfhextractTest, HelpAndVersion) {
    const program::Result help = extract({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: pfhextract [OPTION]... FILE...\n", 0), 0u);
    EXPECT_EQ(help.err, "");
    const program::Result version = extract({"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("pfhextract ", 0), 0u);
    EXPECT_NE(version.out.find("\nLicense MIT"), std::string::npos);
    // Standard output that cannot be written: status 2 and a message.
    program::Options full;
    full.stdout_path = "/dev/full";
    const program::Result failed = extract({"--help"}, full);
    EXPECT_EQ(failed.err, "pfhextract: cannot write standard output: No space left on device\n");
    EXPECT_EQ(failed.status, 2);
}

// The manual's example is what a run over files like its own prints: the
// lines of the example after its command, with the roff escape "\-" read as
// "-", are the run's standard output and, for the "pfhextract: " lines, its
// standard error.
TEST_F(PfhextractTest, ManualExampleIsARealRun) {
    const std::string manual = program::read_file(PFHEXTRACT_MANUAL);
    const std::string command = "$ pfhextract \\-C downloads *.PFH\n";
    const std::size_t at = manual.find(command, manual.find(".SH EXAMPLES"));
    ASSERT_NE(at, std::string::npos);
    std::string want_out, want_err;
    for (std::size_t line = at + command.size(), end; line < manual.size(); line = end + 1) {
        end = manual.find('\n', line);
        std::string text = manual.substr(line, end - line);
        if (text.rfind("$ ", 0) == 0 || text.rfind(".", 0) == 0) break;
        for (std::size_t dash; (dash = text.find("\\-")) != std::string::npos;) text.erase(dash, 1);
        (text.rfind("pfhextract: ", 0) == 0 ? want_err : want_out) += text + "\n";
    }
    const std::vector<std::string> news_items = {kNumber, item(2, "NEWS"), item(3, "TXT")};
    const std::string news = pfh_file(news_items, std::string(8000 - pfh_file(news_items, "").size(), 'n'));
    put("LOG.PFH", pfh_file({kNumber, item(2, "WZ      "), item(3, "LOG")}, std::string(4108, 'w')));
    put("NEWS.PFH", news.substr(0, 4096));
    put("OLD.PFH", named_file({item(38, "report.txt")}));
    mkdir((work() + "/downloads").c_str(), 0755);
    put("downloads/report.txt", "mine\n");
    const program::Result r = extract({"-C", "downloads", "LOG.PFH", "NEWS.PFH", "OLD.PFH"});
    EXPECT_EQ(r.out, want_out);
    EXPECT_EQ(r.err, want_err);
    EXPECT_EQ(r.status, 1);
}

// The bash completion offers the options, the name sources, folders for -C
// and files otherwise.
TEST_F(PfhextractTest, BashCompletion) {
    put("IN.PFH", "");
    put("complete.sh",
        "source " PFHEXTRACT_COMPLETION
        "\n"
        "show() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _pfhextract;"
        " mapfile -t s < <(printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort); echo \"$*: ${s[*]}\"; }\n"
        "show pfhextract --d\n"
        "show pfhextract --i\n"
        "show pfhextract --m\n"
        "show pfhextract --name-from ''\n"
        "show pfhextract --name-from=n\n"
        "show pfhextract -C ''\n"
        "show pfhextract --directory=o\n"
        "show pfhextract -f I\n"
        // As bash splits the words by default: at an "=" too, which is then
        // the current word right after it.
        "show pfhextract --name-from =\n"
        "show pfhextract --name-from = h\n"
        "show pfhextract --directory =\n"
        "show pfhextract --directory = o\n"
        "show pfhextract -q --name-from = h I\n");
    const std::string command = "cd '" + work() + "' && bash ./complete.sh 2>&1";
    int status = -1;
    const std::string got = program::shell(command, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got,
              "pfhextract --d: --directory= --dry-run\n"
              "pfhextract --i: --ignore-checks\n"
              "pfhextract --m: --max-expanded= --max-input= --max-members= --max-ratio=\n"
              "pfhextract --name-from : header number user\n"
              "pfhextract --name-from=n: number\n"
              "pfhextract -C : out\n"
              "pfhextract --directory=o: out\n"
              "pfhextract -f I: IN.PFH\n"
              "pfhextract --name-from =: header number user\n"
              "pfhextract --name-from = h: header\n"
              "pfhextract --directory =: out\n"
              "pfhextract --directory = o: out\n"
              "pfhextract -q --name-from = h I: IN.PFH\n");
    // An option is inserted as it is ("--name-from=", not "--name-from\\="),
    // with no space behind an "="; a file name is quoted as a file name still.
    const std::string inserted = program::complete(work(), PFHEXTRACT_COMPLETION, "_pfhextract",
                                                   "show_options pfhextract --na\n"
                                                   "show_options pfhextract --fo\n"
                                                   "show_options pfhextract I\n",
                                                   &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(inserted,
              "pfhextract --na: --name-from= [+o filenames -o nospace]\n"
              "pfhextract --fo: --force [+o filenames]\n"
              "pfhextract I: IN.PFH []\n");
    // Every long option of --help is offered.
    const std::string help = extract({"--help"}).out;
    const std::string all = program::read_file(PFHEXTRACT_COMPLETION);
    for (std::size_t at = 0; (at = help.find("  --", at)) != std::string::npos;) {
        const std::size_t end = help.find_first_of(" =\n", at + 2);
        const std::string option = help.substr(at + 2, end - at - 2);
        EXPECT_NE(all.find(option), std::string::npos) << option;
        at = end;
    }
}

}  // namespace
