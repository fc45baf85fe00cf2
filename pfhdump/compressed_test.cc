// Tests of pfhdump on compressed bodies, run as built in a fresh folder:
// the archive's verdict in --check and the full view, and --list-members.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reading/archive.h"
#include "tests/archive_bytes.h"
#include "tests/program.h"

namespace {

using archive_bytes::Member;

// The type is passed apart from the body so that the two can disagree, as when plain text is
// stored as PKZIP or a body gets the unknown type 9.
std::string compressed_file(unsigned type, const std::string& body) {
    return archive_bytes::compressed_pfh(type, body);
}

// The swapped-frames cases pass 256 and 1024 to swap_blocks, so the packed text must not shrink
// too far: a run of one letter would pack into far fewer bytes.
std::string varied_text() { return archive_bytes::letters(3000, 3); }

class CompressedTest : public testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running, so a build that cannot read archives
    // reports skipped tests instead of wrong verdicts.
    void SetUp() override {
        if (!reading::archive_support()) GTEST_SKIP() << "built without archive support";
    }
    // Running inside dir_ lets the tests pass bare names, and the expected output begins with
    // "F.PFH: " rather than a temporary path.
    program::Result dump(const std::vector<std::string>& args) { return program::run(PFHDUMP_PATH, args, dir_.path()); }
    void file(const std::string& name, const std::string& content) { program::write_file(dir_.file(name), content); }
    program::TempDir dir_;
};

TEST_F(CompressedTest, CheckGivesTheArchivesVerdict) {
    const std::string zip = archive_bytes::make("zip", {{"A.TXT", varied_text()}});
    const std::string lha = archive_bytes::make("lha", {{"A.TXT", varied_text()}});
    // The PFH's own checks hold in each row, so the archive alone decides. An archive that cannot
    // be checked leaves the file intact with status 0; a damaged or refused one gives 1. The bomb
    // is 65536 zero bytes repeated 64 times, 4194304 bytes unpacked.
    const struct {
        std::string what;
        std::string file;
        std::string line;  // after "F.PFH: "
        int status;
    } cases[] = {
        {"ZIP", compressed_file(reading::kPkzip, zip), "intact", 0},
        {"LHA", compressed_file(reading::kLha, lha), "intact", 0},
        {"ZIP, frames swapped", compressed_file(reading::kPkzip, archive_bytes::swap_blocks(zip, 256, 1024)),
         "DAMAGED (archive: member A.TXT: unreadable (ZIP decompression failed (-3)))", 1},
        {"LHA, frames swapped", compressed_file(reading::kLha, archive_bytes::swap_blocks(lha, 256, 1024)),
         "DAMAGED (archive: member A.TXT: CRC differs)", 1},
        {"text said to be PKZIP", compressed_file(reading::kPkzip, "73 de N0CALL\r\n"),
         "DAMAGED (archive: not a PKZIP archive)", 1},
        {"PKARC", compressed_file(reading::kPkarc, "anything"),
         "intact (archive not checked: PKARC, which these tools cannot read)", 0},
        {"unknown", compressed_file(9, "anything"), "intact (archive not checked: compression type 9, unknown)", 0},
        {"a bomb", compressed_file(reading::kPkzip, archive_bytes::make("zip", {{"Z", std::string(65536, 0), 64}})),
         "REFUSED (archive: expands to more than 200 times its size)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        file("F.PFH", c.file);
        const program::Result r = dump({"--check", "F.PFH"});
        EXPECT_EQ(r.out, "F.PFH: " + c.line + "\n");
        // A bad archive is a verdict on standard output; standard error is for files that could
        // not be read.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_F(CompressedTest, FullViewNamesTheTypeAndShowsTheArchiveCheck) {
    file("F.PFH", compressed_file(reading::kPkzip, archive_bytes::make("zip", {{"A", "a"}, {"B", "b"}})));
    const program::Result r = dump({"F.PFH"});
    EXPECT_NE(r.out.find("\n  compression type  0x02 (PKZIP)\n"), std::string::npos) << r.out;
    // The archive line comes last among the checks, directly before the verdict, and the match
    // spans both to pin that order.
    EXPECT_NE(r.out.find("\n  archive           ok (PKZIP, 2 members)\nF.PFH: intact\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
    file("F.PFH", compressed_file(reading::kPkzip, "73\r\n"));
    const program::Result bad = dump({"F.PFH"});
    // Here the reason stands in the archive line without the "archive: " prefix that --check gives
    // it, and the closing verdict is the bare word.
    EXPECT_NE(bad.out.find("\n  archive           BAD (not a PKZIP archive)\nF.PFH: DAMAGED\n"), std::string::npos);
    EXPECT_EQ(bad.status, 1);
}

TEST_F(CompressedTest, ListMembers) {
    // The first member is 4 bytes repeated 1000 times, hence 4000. The others cover a control byte
    // in a name, a symbolic link and an encrypted member, which leaves the archive unchecked but
    // the file intact.
    file("F.PFH",
         compressed_file(reading::kPkzip, archive_bytes::make("zip", {{"A.TXT", "73\r\n", 1000},
                                                                      {"docs/\x1b[2J", "b"},
                                                                      {"ln", "A.TXT", 1, 0120777},
                                                                      {"SECRET", "s", 1, 0100644, false, true}})));
    file("PLAIN.PFH", compressed_file(reading::kNotCompressed, "73\r\n"));
    const program::Result r = dump({"--list-members", "F.PFH", "PLAIN.PFH"});
    EXPECT_EQ(r.out,
              "F.PFH: PKZIP, 4 members\n"
              "          4000  A.TXT\n"
              "             1  docs/\\e[2J\n"
              "             0  ln (a symbolic link)\n"
              "             1  SECRET (encrypted)\n"
              "F.PFH: intact (archive not checked: member SECRET: encrypted, its CRC not checked)\n"
              "PLAIN.PFH: body not compressed\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Listing must not unpack anything: neither docs/ nor the link may appear beside the two
    // inputs.
    EXPECT_EQ(program::entries(dir_.path()), (std::set<std::string>{"F.PFH", "PLAIN.PFH"}));
}

}  // namespace
