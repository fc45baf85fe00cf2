// Tests of pfhextract on compressed bodies, run as built in a fresh folder:
// the archive checked by its members' CRCs, and --unpack writing only safe
// names inside its folder, all or nothing. Each test checks the whole tree
// of its temporary folder afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reading/archive.h"
#include "tests/archive_bytes.h"
#include "tests/program.h"

namespace {

using archive_bytes::Member;
using Tree = std::map<std::string, std::string>;

std::string compressed_file(unsigned type, const std::string& body) {
    return archive_bytes::compressed_pfh(type, body, "BUL01204.ZIP");
}

std::string varied_text() { return archive_bytes::letters(3000, 7); }

class UnpackTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!reading::archive_support()) GTEST_SKIP() << "built without archive support";
        mkdir(out().c_str(), 0755);
    }
    std::string out() const { return dir_.file("out"); }
    void put(const std::string& name, const std::string& content) { program::write_file(dir_.file(name), content); }
    program::Result extract(const std::vector<std::string>& args, const program::Options& options = {}) {
        return program::run(PFHEXTRACT_PATH, args, dir_.path(), options);
    }
    // The tree of the temporary folder, less the input IN.PFH.
    Tree tree() const {
        Tree t = program::tree(dir_.path());
        t.erase("IN.PFH");
        return t;
    }
    // What the tree holds when the run left `outputs` in out/BUL01204/ (none:
    // out/ alone).
    static Tree unpacked(const Tree& outputs) {
        Tree t = {{"out", "<dir>"}};
        if (!outputs.empty()) t["out/BUL01204"] = "<dir>";
        for (const auto& [name, content] : outputs) t["out/BUL01204/" + name] = content;
        return t;
    }
    program::TempDir dir_;
};

std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(UnpackTest, GoodBodiesAreCheckedAndUnpacked) {
    for (const auto& [format, type] : {std::pair{"zip", reading::kPkzip}, std::pair{"lha", reading::kLha}}) {
        SCOPED_TRACE(format);
        std::filesystem::remove_all(out() + "/BUL01204");
        const std::string body = archive_bytes::make(format, {{"A.TXT", "73\r\n", 100}, {"docs/B.TXT", "b"}});
        put("IN.PFH", compressed_file(type, body));
        const std::string kind = type == reading::kPkzip ? "PKZIP" : "LHA";
        program::Result r = extract({"-C", "out", "IN.PFH"});
        EXPECT_EQ(r.out, "IN.PFH -> out/BUL01204.ZIP (" + std::to_string(body.size()) + " bytes), compressed (" + kind +
                             ", 2 members checked)\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(tree(), (Tree{{"out", "<dir>"}, {"out/BUL01204.ZIP", body}}));
        unlink((out() + "/BUL01204.ZIP").c_str());

        r = extract({"--unpack", "-C", "out", "IN.PFH"});
        EXPECT_EQ(r.out, "IN.PFH -> out/BUL01204/A.TXT (400 bytes)\nIN.PFH -> out/BUL01204/docs/B.TXT (1 byte)\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(tree(), unpacked({{"A.TXT", times("73\r\n", 100)}, {"docs", "<dir>"}, {"docs/B.TXT", "b"}}));
    }
}

// Two 256-byte frames swapped: the byte sum is the same, the CRC is not.
// Nothing is written, with or without --unpack.
TEST_F(UnpackTest, SwappedFramesAreFoundByTheMembersCrc) {
    for (const auto& [format, type] : {std::pair{"zip", reading::kPkzip}, std::pair{"lha", reading::kLha}}) {
        SCOPED_TRACE(format);
        const std::string body = archive_bytes::make(format, {{"A.TXT", varied_text(), 1, 0100644, false}});
        put("IN.PFH", compressed_file(type, archive_bytes::swap_blocks(body, 256, 1024)));
        for (const char* unpack : {"--dry-run", "--unpack"}) {
            const program::Result r = extract({unpack, "-C", "out", "IN.PFH"});
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("pfhextract: IN.PFH: DAMAGED (archive: member A.TXT: CRC differs), not ") +
                                 (unpack == std::string("--unpack") ? "unpacked\n" : "extracted\n"));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(tree(), unpacked({}));
        }
    }
    // A body that says PKZIP and is text is no archive.
    put("IN.PFH", compressed_file(reading::kPkzip, "73 de N0CALL\r\n"));
    const program::Result r = extract({"-C", "out", "IN.PFH"});
    EXPECT_EQ(r.err, "pfhextract: IN.PFH: DAMAGED (archive: not a PKZIP archive), not extracted\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), unpacked({}));
}

// Hostile members beside a good one: each unsafe one told and not made, the
// others written inside the folder.
TEST_F(UnpackTest, OnlySafeNamesInsideTheFolderAreWritten) {
    const struct {
        Member member;
        std::string err;      // after "pfhextract: IN.PFH: "
        std::string written;  // the member's path in BUL01204/, or ""
    } cases[] = {
        {{"../x", "x"}, "member ../x: climbs out of its folder, not unpacked", ""},
        {{"a/../../x", "x"}, "member a/../../x: climbs out of its folder, not unpacked", ""},
        {{"../\x1b[2J", "x"}, "member ../\\e[2J: climbs out of its folder, not unpacked", ""},
        {{"/etc/x", "x"}, "", "etc/x"},
        {{"a\x1b[2Jb", "x"}, "", "a__2Jb"},
        {{".hidden", "x"}, "", "_hidden"},
        {{"ln", "/etc/passwd", 1, 0120777}, "member ln: a symbolic link, not made", ""},
        {{"dev", "", 1, 0020644}, "member dev: a device, not made", ""},
        {{"OK.TXT", "again"}, "member OK.TXT: its name out/BUL01204/OK.TXT is an earlier member's, not unpacked", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member.name);
        std::filesystem::remove_all(out() + "/BUL01204");
        put("IN.PFH", compressed_file(reading::kPkzip, archive_bytes::make("zip", {{"OK.TXT", "ok"}, c.member})));
        const program::Result r = extract({"--unpack", "-C", "out", "IN.PFH"});
        std::string report = "IN.PFH -> out/BUL01204/OK.TXT (2 bytes)\n";
        Tree want = unpacked({{"OK.TXT", "ok"}});
        if (!c.written.empty()) {
            report += "IN.PFH -> out/BUL01204/" + c.written + " (1 byte)\n";
            want["out/BUL01204/" + c.written] = "x";
            if (c.written == "etc/x") want["out/BUL01204/etc"] = "<dir>";
        }
        EXPECT_EQ(r.out, report);
        EXPECT_EQ(r.err, c.err.empty() ? "" : "pfhextract: IN.PFH: " + c.err + "\n");
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(tree(), want);
    }
}

// Refusals of the whole body: nothing is written at all.
TEST_F(UnpackTest, RefusedBodiesLeaveNothing) {
    const std::string blanks = archive_bytes::make("zip", {{"BLANKS", std::string(4096, ' '), 1024}});
    const std::string three = archive_bytes::make("zip", {{"A", varied_text()}, {"B", "b"}, {"C", "c"}});
    const struct {
        std::string what;
        std::string body;
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {"encrypted",
         archive_bytes::make("zip", {{"A", "a"}, {"SECRET", "s", 1, 0100644, false, true}}),
         {},
         "archive not checked (member SECRET: encrypted, its CRC not checked), not unpacked"},
        {"past the ratio", blanks, {}, "REFUSED (archive: expands to more than 200 times its size), not unpacked"},
        {"past the total",
         three,
         {"--max-expanded=3000"},
         "REFUSED (archive: expands to more than 3000 bytes), not unpacked"},
        {"past the members", three, {"--max-members=2"}, "REFUSED (archive: more than 2 members), not unpacked"},
        {"past a ratio set", three, {"--max-ratio=1"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("IN.PFH", compressed_file(reading::kPkzip, c.body));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--unpack", "-C", "out", "IN.PFH"});
        const program::Result r = extract(args);
        if (c.err.empty()) {
            // Below the ratio's allowance of 1 MiB the ratio does not count.
            EXPECT_EQ(r.status, 0) << r.err;
            std::filesystem::remove_all(out() + "/BUL01204");
            continue;
        }
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "pfhextract: IN.PFH: " + c.err + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(tree(), unpacked({}));
    }
    // The limit holds without --unpack too: the check reads no further.
    put("IN.PFH", compressed_file(reading::kPkzip, blanks));
    const program::Result r = extract({"-C", "out", "IN.PFH"});
    EXPECT_EQ(r.err, "pfhextract: IN.PFH: REFUSED (archive: expands to more than 200 times its size), not extracted\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), unpacked({}));
}

// A member at an existing name: the whole body waits for --force.
TEST_F(UnpackTest, ExistingMembersAreReplacedOnlyWithForce) {
    put("IN.PFH", compressed_file(reading::kPkzip, archive_bytes::make("zip", {{"A.TXT", "new"}, {"B.TXT", "b"}})));
    mkdir((out() + "/BUL01204").c_str(), 0755);
    put("out/BUL01204/A.TXT", "old");
    program::Result r = extract({"--unpack", "-C", "out", "IN.PFH"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "pfhextract: IN.PFH: out/BUL01204/A.TXT exists, not replaced (--force replaces it), nothing unpacked\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), unpacked({{"A.TXT", "old"}}));

    r = extract({"--unpack", "--force", "-C", "out", "IN.PFH"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree(), unpacked({{"A.TXT", "new"}, {"B.TXT", "b"}}));

    // A symlink on the way is never followed: the folder is refused.
    std::filesystem::remove_all(out() + "/BUL01204");
    mkdir(dir_.file("elsewhere").c_str(), 0755);
    ASSERT_EQ(symlink("../elsewhere", (out() + "/BUL01204").c_str()), 0);
    r = extract({"--unpack", "--force", "-C", "out", "IN.PFH"});
    EXPECT_EQ(r.err, "pfhextract: IN.PFH: out/BUL01204 is not a folder, nothing unpacked\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), (Tree{{"elsewhere", "<dir>"}, {"out", "<dir>"}, {"out/BUL01204", "-> ../elsewhere"}}));
}

// A disk that fills while the members are written: no member, no folder is
// left behind.
TEST_F(UnpackTest, AFullDiskLeavesNothing) {
    put("IN.PFH", compressed_file(reading::kPkzip,
                                  archive_bytes::make("zip", {{"A.TXT", "small"}, {"d/BIG", std::string(9000, 'x')}})));
    program::Options limited;
    limited.file_size_limit = 4096;
    const program::Result r = extract({"--unpack", "-C", "out", "IN.PFH"}, limited);
    EXPECT_EQ(r.out, "");
    // A coverage build's counters may add their complaints behind the message.
    const std::string message = "pfhextract: IN.PFH: out/BUL01204/d/BIG: File too large\n";
    EXPECT_EQ(r.err.substr(0, message.size()), message);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(tree(), unpacked({}));
}

// --dry-run tells what --unpack would write, and writes nothing.
TEST_F(UnpackTest, DryRunWritesNothing) {
    put("IN.PFH", compressed_file(reading::kLha, archive_bytes::make("lha", {{"A.TXT", "a"}, {"../B", "b"}})));
    const program::Result r = extract({"--unpack", "--dry-run", "IN.PFH"});
    EXPECT_EQ(r.out, "would write IN.PFH -> BUL01204/A.TXT (1 byte)\n");
    EXPECT_EQ(r.err, "pfhextract: IN.PFH: member ../B: climbs out of its folder, not unpacked\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree(), unpacked({}));
}

TEST_F(UnpackTest, UsageErrors) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--unpack", "-O", "IN.PFH"}, "pfhextract: --unpack and --stdout contradict each other\n"},
        {{"--max-members=0", "IN.PFH"},
         "pfhextract: bad value for --max-members: '0': not a number from 1 to 4611686018427387904\n"},
        {{"--max-ratio=5", "--max-ratio=6", "IN.PFH"},
         "pfhextract: --max-ratio=5 and --max-ratio=6 contradict each other\n"},
    };
    for (const auto& c : cases) {
        const program::Result r = extract(c.args);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(r.status, 2);
    }
}

}  // namespace
