// Tests of the pfhdump program, run as built in a fresh folder.
#include <gtest/gtest.h>

#include <string>

#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"
#include "tests/program.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::item;
using pfh_bytes::le32;

std::string le16(unsigned v) { return bytes({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8)}); }

unsigned sum16(const std::string& s) {
    unsigned sum = 0;
    for (char c : s) sum = (sum + static_cast<unsigned char>(c)) & 0xFFFF;
    return sum;
}

// A complete PFH file: items 1, 2, 4, 9, 10, 11, 34 and an unknown 0x30, with
// the size, offset and checksums right.
std::string complete_file(const std::string& body) {
    std::string h = pfh_bytes::header({item(1, le32(0x1a2b)), item(2, "REPORT  "), item(4, le32(0)),
                                       item(9, le16(0)), item(10, le16(0)), item(11, le16(0)),
                                       item(34, "Station report"), item(0x30, bytes({1, 0xAB}))});
    auto* p = reinterpret_cast<std::uint8_t*>(h.data());
    const std::string size = le32(static_cast<std::uint32_t>(h.size() + body.size()));
    const std::string offset = le16(static_cast<unsigned>(h.size()));
    const std::string body_sum = le16(sum16(body));
    pfh_put_item(4, p, 4, size.data());
    pfh_put_item(11, p, 2, offset.data());
    pfh_put_item(9, p, 2, body_sum.data());
    const std::string header_sum = le16(sum16(h));
    pfh_put_item(10, p, 2, header_sum.data());
    return h + body;
}

class PfhdumpTest : public testing::Test {
  protected:
    program::Result dump(std::vector<std::string> args) { return program::run(PFHDUMP_PATH, args, dir_.path()); }
    void file(const std::string& name, const std::string& content) { program::write_file(dir_.file(name), content); }
    program::TempDir dir_;
};

std::string hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", v);
    return b;
}

TEST_F(PfhdumpTest, SinglePfhFileIntact) {
    std::string f = complete_file("hello, world\n");
    file("REPORT.PFH", f);
    std::uint8_t stored[2];
    ASSERT_EQ(pfh_get_item(10, reinterpret_cast<std::uint8_t*>(f.data()), 2, stored), 0);
    const std::string header_sum = hex(stored[0] | stored[1] << 8u);
    const std::string body_sum = hex(sum16("hello, world\n"));
    const program::Result r = dump({"REPORT.PFH"});
    EXPECT_EQ(r.out,
              "REPORT.PFH: PFH file, header 67 bytes, body 13 bytes\n"
              "  file number       0x1a2b\n"
              "  file name         REPORT  \n"
              "  file size         80\n"
              "  body checksum     " + body_sum + "\n"
              "  header checksum   " + header_sum + "\n"
              "  body offset       67\n"
              "  title             Station report\n"
              "  item 0x0030       01 ab \n"
              "  checks:\n"
              "  file size         ok (stored 80, computed 80)\n"
              "  body offset       ok (stored 67, computed 67)\n"
              "  body checksum     ok (stored " + body_sum + ", computed " + body_sum + ")\n"
              "  header checksum   ok (stored " + header_sum + ", computed " + header_sum + ")\n"
              "REPORT.PFH: intact\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(PfhdumpTest, DamageIsFoundAndTold) {
    std::string bad_body = complete_file("hello, world\n");
    bad_body.back() = 'X';
    std::string bad_size = complete_file("abc");
    bad_size += "more";
    file("BODY.PFH", bad_body);
    file("SIZE.PFH", bad_size);
    file("NOTPFH.TXT", "just text");
    const program::Result r = dump({"BODY.PFH", "SIZE.PFH", "NOTPFH.TXT"});
    EXPECT_NE(r.out.find("  body checksum     BAD"), std::string::npos);
    EXPECT_NE(r.out.find("BODY.PFH: DAMAGED\n"), std::string::npos);
    EXPECT_NE(r.out.find("  file size         BAD (stored 70, computed 74)\n"), std::string::npos);
    EXPECT_NE(r.out.find("  body checksum     BAD"), std::string::npos);
    EXPECT_NE(r.out.find("SIZE.PFH: DAMAGED\n"), std::string::npos);
    EXPECT_NE(r.out.find("NOTPFH.TXT: directory of PFH headers\nNOTPFH.TXT: offset 0: 9 bytes that are not a header, skipped\n"
                         "NOTPFH.TXT: 0 headers, DAMAGED\n"),
              std::string::npos);
    EXPECT_EQ(r.status, 1);
}

TEST_F(PfhdumpTest, DirectoryOfHeaders) {
    const std::string a = pfh_bytes::header({item(1, le32(1)), item(34, "first")});
    const std::string b = pfh_bytes::header({item(1, le32(2)), item(5, le32(0))});
    file("PFHDIR.PFH", a + b + std::string(300, '\x07') + a + bytes({0xAA, 0x55, 0x30, 0}));
    const program::Result r = dump({"PFHDIR.PFH"});
    EXPECT_EQ(r.out,
              "PFHDIR.PFH: directory of PFH headers\n"
              "header 1 at offset 0, 20 bytes\n"
              "  file number       0x1\n"
              "  title             first\n"
              "header 2 at offset 20, 19 bytes\n"
              "  file number       0x2\n"
              "  create date       uninitialized\n"
              "PFHDIR.PFH: offset 39: 324 bytes that are not a header, skipped\n"
              "PFHDIR.PFH: 2 headers, DAMAGED\n");
    EXPECT_EQ(r.status, 1);

    file("CLEAN.PFH", a + b + a);
    const program::Result clean = dump({"CLEAN.PFH"});
    EXPECT_EQ(clean.out.substr(clean.out.size() - 29), "CLEAN.PFH: 3 headers, intact\n");
    EXPECT_EQ(clean.status, 0);
    const program::Result forced = dump({"--single", "CLEAN.PFH"});
    EXPECT_NE(forced.out.find("CLEAN.PFH: PFH file, header 20 bytes, body 39 bytes\n"), std::string::npos);
    EXPECT_EQ(forced.status, 1);
    const program::Result as_directory = dump({"-d", "CLEAN.PFH"});
    EXPECT_EQ(as_directory.out, clean.out);
}

TEST_F(PfhdumpTest, HeadersThatCannotBeRead) {
    file("TEXT.TXT", "just some text, not a header");
    const program::Result single = dump({"--single", "TEXT.TXT"});
    EXPECT_EQ(single.out, "TEXT.TXT: not a PFH file (no header at its start)\n");
    EXPECT_EQ(single.status, 1);
    const std::string a = pfh_bytes::header({item(1, le32(1))});
    file("CUT.PFH", a + a + bytes({0xAA, 0x55, 0x30, 0x00, 0x09, 1, 2}));
    const program::Result cut = dump({"-d", "CUT.PFH"});
    EXPECT_EQ(cut.out.substr(cut.out.find("CUT.PFH: offset")),
              "CUT.PFH: offset 24: header cut off or longer than 32512 bytes\nCUT.PFH: 2 headers, DAMAGED\n");
    EXPECT_EQ(cut.status, 1);
}

TEST_F(PfhdumpTest, UsageAndTrouble) {
    const program::Result none = dump({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err.rfind("usage: pfhdump", 0), 0u);
    EXPECT_EQ(dump({"--bogus", "x"}).status, 2);
    const program::Result help = dump({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: pfhdump [OPTION]... FILE...\n", 0), 0u);
    EXPECT_EQ(dump({"--version"}).out, "pfhdump 1.0\n");
    const program::Result missing = dump({"nothing.pfh"});
    EXPECT_EQ(missing.err, "pfhdump: nothing.pfh: No such file or directory\n");
    EXPECT_EQ(missing.status, 2);
}

}  // namespace
