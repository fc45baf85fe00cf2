// Tests of the archive check: good bodies of both kinds, every way a body
// fails or is refused, the types given no verdict, and the verdict reaching
// the single-file check.
#include "reading/archive.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reading/check.h"
#include "tests/archive_bytes.h"
#include "tests/pfh_bytes.h"

namespace {

using archive_bytes::Member;
using reading::ArchiveVerdict;

// Builds small archives in memory, damages or limits some of them, and compares the verdict and
// the reason text that come back. check() passes the bytes straight to check_archive(), while the
// last test wraps them in a PFH file and goes through check_single(), where the verdict stands
// beside the checksums. Tests on the Archive fixture need a build that can read archives;
// ArchiveTypes runs in either build.
std::string varied_text() { return archive_bytes::letters(2000); }

// Gives no sink, so members are expanded and checked but handed to nobody. The length comes from
// body.size(), so zero bytes inside an archive do not cut it short.
reading::ArchiveCheck check(unsigned type, const std::string& body, const reading::ArchiveLimits& limits = {}) {
    return reading::check_archive(type, reinterpret_cast<const std::uint8_t*>(body.data()), body.size(), limits);
}

// Tests that read archives: skipped in a build without archive support.
class Archive : public testing::Test {
  protected:
    // A skip raised in SetUp() keeps the test body from running, so the tests below need not ask
    // about support themselves.
    void SetUp() override {
        if (!reading::archive_support()) GTEST_SKIP() << "built without archive support";
    }
};

TEST_F(Archive, GoodBodiesAreReadWholeWithTheirMembers) {
    for (const char* format : {"zip", "lha"}) {
        SCOPED_TRACE(format);
        // The third value repeats the text: 4 bytes 100 times make the 400 expected for A.TXT.
        // Both members together expand to 2400 bytes, far below the 1 MiB at which the ratio
        // starts to count.
        const std::string body = archive_bytes::make(format, {{"A.TXT", "73\r\n", 100}, {"B.TXT", varied_text()}});
        const reading::ArchiveCheck r = check(std::string(format) == "zip" ? reading::kPkzip : reading::kLha, body);
        EXPECT_EQ(r.verdict, ArchiveVerdict::ok) << r.reason;
        // An ASSERT rather than an EXPECT, as the lines after it index the members and must not
        // run when there are fewer than two.
        ASSERT_EQ(r.members.size(), 2u);
        EXPECT_EQ(r.members[0].name, "A.TXT");
        EXPECT_EQ(r.members[0].size, 400u);
        EXPECT_EQ(r.members[1].size, 2000u);
        EXPECT_EQ(r.members[1].kind, reading::Member::Kind::file);
    }
}

TEST_F(Archive, DamageAndRefusalsAreToldWithTheMember) {
    // Stored without compression, so swapped blocks reach the CRC as readable data in the wrong
    // order. In a deflated member the same damage may already stop the decompression, with another
    // reason.
    const std::string stored_zip = archive_bytes::make("zip", {{"A.TXT", varied_text(), 1, 0100644, false}});
    const std::string lha = archive_bytes::make("lha", {{"A.TXT", varied_text()}});
    const std::string deflated = archive_bytes::make("zip", {{"A.TXT", varied_text()}});
    // 4096 blanks 1024 times make 4194304 bytes. That is past the 1 MiB allowance but well below
    // the default total of 1 GiB, so only the ratio can refuse it: 4194304 / 200 is 20971, more
    // than the length of the archive.
    const std::string blanks = archive_bytes::make("zip", {{"BLANKS", std::string(4096, ' '), 1024}});
    reading::ArchiveLimits few;
    // The first member is read, since 0 is below 1. The second finds one member already held and
    // is refused.
    few.max_members = 1;
    reading::ArchiveLimits small;
    // Half of the 2000 letters in the deflated archive, so its one member is enough to pass the
    // total.
    small.max_expanded = 1000;
    // Each case pairs a body with the one verdict and reason it must give. The ZIP cut short loses
    // 30 bytes, which takes away the whole 22-byte end record and the last 8 bytes before it, so
    // the library has no directory to start from.
    const struct {
        const char* what;
        unsigned type;
        std::string body;
        reading::ArchiveLimits limits;
        ArchiveVerdict verdict;
        std::string reason;
    } cases[] = {
        {"stored ZIP, blocks swapped",
         reading::kPkzip,
         archive_bytes::swap_blocks(stored_zip, 256, 768),
         {},
         ArchiveVerdict::damaged,
         "member A.TXT: CRC differs"},
        {"LHA, blocks swapped",
         reading::kLha,
         archive_bytes::swap_blocks(lha, 256, 768),
         {},
         ArchiveVerdict::damaged,
         "member A.TXT: CRC differs"},
        // The frame that holds the central directory swapped with one of
        // data: the library finds no member, the directory's end still
        // counts one.
        {"ZIP, directory swapped",
         reading::kPkzip,
         archive_bytes::swap_blocks(stored_zip, 256, stored_zip.size() - 22 - 256),
         {},
         ArchiveVerdict::damaged,
         "central directory damaged (it lists 1, 0 found)"},
        {"an empty ZIP", reading::kPkzip, archive_bytes::make("zip", {}), {}, ArchiveVerdict::ok, ""},
        {"text said to be PKZIP",
         reading::kPkzip,
         "73 de N0CALL\r\n",
         {},
         ArchiveVerdict::damaged,
         "not a PKZIP archive"},
        {"a ZIP said to be LHA", reading::kLha, stored_zip, {}, ArchiveVerdict::damaged, "not an LHA archive"},
        {"an LHA archive said to be PKZIP", reading::kPkzip, lha, {}, ArchiveVerdict::damaged, "not a PKZIP archive"},
        {"ZIP cut short",
         reading::kPkzip,
         stored_zip.substr(0, stored_zip.size() - 30),
         {},
         ArchiveVerdict::damaged,
         "not a PKZIP archive"},
        {"more members than allowed", reading::kPkzip, archive_bytes::make("zip", {{"A", "a"}, {"B", "b"}}), few,
         ArchiveVerdict::refused, "more than 1 members"},
        {"expands past the total", reading::kPkzip, deflated, small, ArchiveVerdict::refused,
         "expands to more than 1000 bytes"},
        {"expands past the ratio",
         reading::kPkzip,
         blanks,
         {},
         ArchiveVerdict::refused,
         "expands to more than 200 times its size"},
        {"an encrypted member",
         reading::kPkzip,
         archive_bytes::make("zip", {{"A", "a"}, {"SECRET", "s", 1, 0100644, false, true}}),
         {},
         ArchiveVerdict::not_checked,
         "member SECRET: encrypted, its CRC not checked"},
    };
    // The reason is compared word for word, so rewording a message in the reader means changing
    // the table too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const reading::ArchiveCheck r = check(c.type, c.body, c.limits);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.reason, c.reason);
    }
    // A deflated member whose blocks are swapped fails too, whichever way
    // the library finds it.
    EXPECT_EQ(check(reading::kPkzip, archive_bytes::swap_blocks(deflated, 256, 768)).verdict, ArchiveVerdict::damaged);
}

// Uses no fixture, because these types are decided before archive support is asked for. The body
// is never looked at, so any text will do.
TEST(ArchiveTypes, TheToolsCannotReadGetNoVerdict) {
    const struct {
        unsigned type;
        ArchiveVerdict verdict;
        std::string reason;
    } cases[] = {
        {reading::kNotCompressed, ArchiveVerdict::none, ""},
        {reading::kPkarc, ArchiveVerdict::not_checked, "PKARC, which these tools cannot read"},
        {7, ArchiveVerdict::not_checked, "compression type 7, unknown"},
    };
    for (const auto& c : cases) {
        const reading::ArchiveCheck r = check(c.type, "not an archive");
        EXPECT_EQ(r.verdict, c.verdict) << c.type;
        EXPECT_EQ(r.reason, c.reason);
    }
    EXPECT_EQ(reading::compression_name(2), "PKZIP");
    EXPECT_EQ(reading::compression_name(200), "unknown");
    // Only a build without support reaches this answer; with support, the same two bytes would be
    // read and found damaged.
    if (!reading::archive_support()) {
        EXPECT_EQ(check(reading::kPkzip, "PK").reason, "this build has no archive support");
    }
}

// Swapped blocks leave the byte sum as it was: only the archive check sees them.
TEST_F(Archive, TheSingleFileCheckGivesTheArchiveVerdict) {
    const std::string body = archive_bytes::make("zip", {{"A.TXT", varied_text(), 1, 0100644, false}});
    const auto file = [](unsigned type, const std::string& b) { return archive_bytes::compressed_pfh(type, b); };
    // The file is closed before the result is examined, so the expectations rest on what
    // check_single() returned and not on the open file.
    const auto single = [](const std::string& content) {
        std::FILE* f = pfh_bytes::file_with(content);
        reading::SingleFile r = reading::check_single(f);
        std::fclose(f);
        return r;
    };
    // Swapped before it is wrapped, so the damage lies within the archive and the PFH header
    // around it stays whole.
    const std::string swapped = archive_bytes::swap_blocks(body, 256, 768);
    EXPECT_TRUE(single(file(reading::kPkzip, body)).intact());
    const reading::SingleFile bad = single(file(reading::kPkzip, swapped));
    // The body checksum passes while the file as a whole does not, which shows that the failure
    // comes from the archive check alone.
    EXPECT_TRUE(bad.checks[reading::SingleFile::kBodyChecksum].ok());
    EXPECT_FALSE(bad.intact());
    EXPECT_EQ(bad.first_failure(), "archive: member A.TXT: CRC differs");
    // Not said to be compressed: the same bytes are only summed.
    EXPECT_TRUE(single(file(reading::kNotCompressed, swapped)).intact());
    // The member expands to 2000 bytes, so a total of 10 refuses a body that was found intact
    // above. The file is opened by hand here because single() has no way to pass limits.
    reading::ArchiveLimits one;
    one.max_expanded = 10;
    std::FILE* f = pfh_bytes::file_with(file(reading::kPkzip, body));
    const reading::SingleFile refused = reading::check_single(f, nullptr, one);
    EXPECT_EQ(refused.first_failure(), "archive: expands to more than 10 bytes");
    // A refusal is told apart from damage: the file past its limit reports refused(), the one with
    // a wrong CRC does not.
    EXPECT_TRUE(refused.refused());
    EXPECT_FALSE(bad.refused());
    std::fclose(f);
}

}  // namespace
