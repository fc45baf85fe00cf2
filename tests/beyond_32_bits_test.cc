// Program tests of what a 32-bit host gets wrong without 64-bit file offsets
// and times: files over 2 and 4 GiB (sparse, so they take no disk space)
// through every tool that reads or makes PFH files, and times past
// 2038-01-19 03:14:07 UTC, the last second of a 32-bit time_t, from a body's
// modification time into the header and back onto an extracted body. Every
// run must give the same bytes on every host.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pfh_bytes.h"
#include "tests/program.h"

namespace {

using pfh_bytes::item;
using pfh_bytes::le16;
using pfh_bytes::le32;
using pfh_bytes::sum16;

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// The header of a PFH file `length` bytes long, with its body offset and
// checksums right for a body of zeros and its size item holding the length
// in 32 bits, as a writer that let the number wrap would store it.
std::string header_for(std::uint32_t number, const std::string& name, std::int64_t length) {
    const std::string size = le32(static_cast<std::uint32_t>(length));
    std::string h = pfh_bytes::header(
        {item(1, le32(number)), item(2, name), item(4, size), item(9, le16(0)), item(10, le16(0)), item(11, le16(0))});
    h.replace(h.find(item(11, le16(0))) + 3, 2, le16(static_cast<unsigned>(h.size())));
    h.replace(h.find(item(10, le16(0))) + 3, 2, le16(sum16(h)));
    return h;
}

class Beyond32BitsTest : public testing::Test {
  protected:
    // Each run reads gigabytes, which takes minutes under an emulator: the
    // bound against a hang is longer than the usual one.
    program::Result run(const std::string& exe, const std::vector<std::string>& args) {
        program::Options options;
        options.time_limit_ms = 10 * 60 * 1000;
        return program::run(exe, args, dir_.path(), options);
    }
    program::TempDir dir_;
};

// A 3 GiB file's size item, read as the signed number it is, is negative; a
// 5 GiB file's, cut to 32 bits, would be 1 GiB: neither is the length, in
// any tool, and nothing is refused for a failed stat or seek.
TEST_F(Beyond32BitsTest, FilesOver2And4GiBAreJudgedByTheirWholeLength) {
    // The programs read 24 GiB here. A 64-bit host under an emulator (s390x,
    // arm64) holds these sizes as x86-64 does, which runs this natively:
    // there it would only cost minutes. The 32-bit hosts run it, emulated
    // or not.
    if (const char* emulator = std::getenv("PFH_TEST_EMULATOR");
        emulator != nullptr && *emulator != '\0' && sizeof(void*) == 8) {
        GTEST_SKIP() << "a 64-bit host under an emulator: run natively on x86-64";
    }
    const std::string h3 = header_for(3, "THREE   ", 3 * kGiB);
    const std::string h5 = header_for(5, "FIVE    ", 5 * kGiB);
    ASSERT_EQ(mkdir(dir_.file("have").c_str(), 0755), 0);
    program::write_file(dir_.file("have/THREE.PFH"), h3);
    program::write_file(dir_.file("have/FIVE.PFH"), h5);
    program::write_file(dir_.file("LIST.PFH"), h3 + h5);
    for (const auto& [name, length] : {std::pair{"have/THREE.PFH", 3 * kGiB}, std::pair{"have/FIVE.PFH", 5 * kGiB}}) {
        if (truncate(dir_.file(name).c_str(), length) != 0 && errno == EFBIG) {
            GTEST_SKIP() << "no room for a sparse file";
        }
        struct stat st {};
        ASSERT_EQ(stat(dir_.file(name).c_str(), &st), 0) << name;
        ASSERT_EQ(static_cast<std::int64_t>(st.st_size), length) << name;
    }
    const std::string three = "DAMAGED (file size: stored -1073741824, computed 3221225472)";
    const std::string five = "DAMAGED (file size: stored 1073741824, computed 5368709120)";

    const program::Result dump = run(PFHDUMP_PATH, {"--check", "have/THREE.PFH", "have/FIVE.PFH"});
    EXPECT_EQ(dump.out, "have/THREE.PFH: " + three + "\nhave/FIVE.PFH: " + five + "\n");
    EXPECT_EQ(dump.err, "");
    EXPECT_EQ(dump.status, 1);

    const program::Result extract = run(PFHEXTRACT_PATH, {"have/THREE.PFH", "have/FIVE.PFH"});
    EXPECT_EQ(extract.out, "");
    EXPECT_EQ(extract.err, "pfhextract: have/THREE.PFH: " + three +
                               ", not extracted\npfhextract: have/FIVE.PFH: " + five + ", not extracted\n");
    EXPECT_EQ(extract.status, 1);

    const program::Result have = run(PFHLS_PATH, {"--have=have", "LIST.PFH"});
    EXPECT_EQ(have.out,
              "    File State   Name               Size Upload (UTC)     Source    Destination Title\n"
              "       3 damaged THREE        -1073741824 -                -         -           -\n"
              "       5 damaged FIVE         1073741824 -                -         -           -\n");
    EXPECT_EQ(have.err, "");
    EXPECT_EQ(have.status, 0);

    for (const char* body : {"have/THREE.PFH", "have/FIVE.PFH"}) {
        const program::Result made = run(PFHMAKE_PATH, {body, "OUT.PFH"});
        EXPECT_EQ(made.out, "");
        EXPECT_EQ(made.err,
                  "pfhmake: " + std::string(body) + ": too long: a PFH file holds at most 2147483647 bytes\n");
        EXPECT_EQ(made.status, 1);
    }
    EXPECT_EQ(program::entries(dir_.path()), (std::set<std::string>{"have", "LIST.PFH"}));
    EXPECT_EQ(program::entries(dir_.file("have")), (std::set<std::string>{"THREE.PFH", "FIVE.PFH"}));
    EXPECT_EQ(program::read_file(dir_.file("LIST.PFH")), h3 + h5);
}

// A body modified after 2038 keeps its time: pfhmake stores it as the
// create date, pfhdump shows it, and pfhextract gives it back to the body.
TEST_F(Beyond32BitsTest, ABodyTimePast2038GoesIntoTheHeaderAndBack) {
    struct Case {
        std::int64_t mtime;
        const char* shown;
    };
    const Case cases[] = {
        {0x80000000, "Tue Jan 19 03:14:08 2038"},  // the first second a 32-bit time_t cannot hold
        {2208988800, "Sun Jan 01 00:00:00 2040"},
        {0xFFFFFFFF, "Sun Feb 07 06:28:15 2106"},  // the last second the header holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        program::write_file(dir_.file("log.txt"), "body");
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(c.mtime), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir_.file("log.txt").c_str(), times, 0), 0);

        const program::Result made = run(PFHMAKE_PATH, {"--source=N0CALL", "--destination=ALL", "log.txt", "LOG.PFH"});
        EXPECT_EQ(made.err, "");
        EXPECT_EQ(made.status, 0);
        const program::Result dump = run(PFHDUMP_PATH, {"LOG.PFH"});
        const std::string create = "\n  create date       " + std::string(c.shown) + " UTC\n";
        EXPECT_NE(dump.out.find(create), std::string::npos) << dump.out;
        EXPECT_EQ(dump.status, 0);

        ASSERT_EQ(mkdir(dir_.file("out").c_str(), 0755), 0);
        const program::Result extract = run(PFHEXTRACT_PATH, {"-C", "out", "LOG.PFH"});
        EXPECT_EQ(extract.out, "LOG.PFH -> out/log.txt (4 bytes)\n");
        EXPECT_EQ(extract.err, "");
        EXPECT_EQ(extract.status, 0);
        EXPECT_EQ(program::entries(dir_.path()), (std::set<std::string>{"log.txt", "LOG.PFH", "out"}));
        EXPECT_EQ(program::files(dir_.file("out")), (std::map<std::string, std::string>{{"log.txt", "body"}}));
        struct stat st {};
        ASSERT_EQ(stat(dir_.file("out/log.txt").c_str(), &st), 0);
        EXPECT_EQ(static_cast<std::int64_t>(st.st_mtim.tv_sec), c.mtime);

        ASSERT_EQ(unlink(dir_.file("out/log.txt").c_str()), 0);
        ASSERT_EQ(rmdir(dir_.file("out").c_str()), 0);
        ASSERT_EQ(unlink(dir_.file("LOG.PFH").c_str()), 0);
    }
}

}  // namespace
