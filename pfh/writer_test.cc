// Tests of the header writer: the exact bytes written for each kind of record.
#include <string>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::item;
using pfh_bytes::le16;
using pfh_bytes::le32;

// Writes the header to an empty temporary file and reads it back, so the position after writing is
// the header's length. The pointers in f must still be valid here, since the record holds no copy
// of the texts.
std::string written(const pfh_fields& f) {
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(pfh_write_header(&f, out), 0);
    std::string s(static_cast<std::size_t>(std::ftell(out)), '\0');
    // A stream open for both needs a reposition between writing and reading; this also flushes the
    // header to the file.
    std::rewind(out);
    EXPECT_EQ(std::fread(s.data(), 1, s.size(), out), s.size());
    std::fclose(out);
    return s;
}

pfh_fields cleared() {
    pfh_fields f;
    f.file_number = 77;  // made sure to be overwritten
    // Were this pointer to survive the clearing, the header would gain the extended group and a
    // title item.
    f.title = "x";
    EXPECT_EQ(pfh_clear_fields(&f), 0);
    return f;
}

// The first group as the writer lays it down.
std::string first_group(std::uint32_t number, const std::string& name, const std::string& ext, std::uint32_t size,
                        std::uint32_t create, std::uint32_t modified, std::uint32_t upload, int type, unsigned body_sum,
                        unsigned header_sum, unsigned offset) {
    // Item 18 stands between 6 and 7, as in the writer. The name and extension are taken as they
    // are, so callers pass them already padded to 8 and 3 characters.
    return item(1, le32(number)) + item(2, name) + item(3, ext) + item(4, le32(size)) + item(5, le32(create)) +
           item(6, le32(modified)) + item(18, le32(upload)) + item(7, bytes({0})) + item(8, bytes({type})) +
           item(9, le16(body_sum)) + item(10, le16(header_sum)) + item(11, le16(offset));
}

// Only four values vary; the two callsign items are always six blanks, and the download count and
// time are 0. With empty strings the group is 46 bytes long.
std::string extended_group(const std::string& source, const std::string& destination, std::uint32_t expiry,
                           int priority) {
    return item(16, source) + item(17, "      ") + item(19, bytes({0})) + item(20, destination) + item(21, "      ") +
           item(22, le32(0)) + item(23, le32(expiry)) + item(24, bytes({priority}));
}

// The first group of a cleared record, 75 bytes; the two magic bytes and the three of the
// terminator make it 80.
const std::string kBlankFirstGroup = first_group(0, "        ", "   ", 0, 0, 0, 0, 0, 0, 0, 0);

TEST(WriteHeader, ClearedRecordGivesThe80ByteHeader) {
    // Spelled out byte by byte rather than through item(), so an error in the helpers shared by
    // the other tests cannot hide one in the writer.
    const std::string expected =
        bytes({0xAA, 0x55, 1, 0, 4, 0, 0, 0, 0, 2, 0, 8, 32, 32,   32, 32, 32, 32, 32,   32, 3,    0, 3, 32, 32, 32, 4,
               0,    4,    0, 0, 0, 0, 5, 0, 4, 0, 0, 0, 0,  6,    0,  4,  0,  0,  0,    0,  0x12, 0, 4, 0,  0,  0,  0,
               7,    0,    1, 0, 8, 0, 1, 0, 9, 0, 2, 0, 0,  0x0A, 0,  2,  0,  0,  0x0B, 0,  2,    0, 0, 0,  0,  0});
    // Guards the literal itself, before it is compared with the writer's output.
    ASSERT_EQ(expected.size(), 80u);
    EXPECT_EQ(written(cleared()), expected);
}

TEST(WriteHeader, TitleAloneBringsTheWholeExtendedGroup) {
    pfh_fields f = cleared();
    f.title = "Hi";
    const std::string h = written(f);
    // 80 bytes of the cleared header, 46 of the extended group and 5 for the title: two of id, one
    // of length, two of text.
    EXPECT_EQ(h.size(), 131u);
    EXPECT_EQ(h,
              "\xAA\x55" + kBlankFirstGroup + extended_group("", "", 0, 0) + item(34, "Hi") + pfh_bytes::kTerminator);
}

TEST(WriteHeader, PriorityAloneGivesNoOptionalItems) {
    pfh_fields f = cleared();
    const std::uint8_t priority = 3;
    // The record keeps the address, so the local must outlive the call to written().
    f.priority = &priority;
    EXPECT_EQ(written(f), "\xAA\x55" + kBlankFirstGroup + extended_group("", "", 0, 3) + pfh_bytes::kTerminator);
}

TEST(WriteHeader, NamesAreCutAndPadded) {
    struct Case {
        const char* name;
        const char* ext;
        std::string item2, item3;
    };
    // In turn: both texts too long, both too short, both empty, both null. The last two give the
    // same blanks.
    for (const Case& c : {Case{"ABCDEFGHIJ", "TEXT", "ABCDEFGH", "TEX"}, Case{"AB", "C", "AB      ", "C  "},
                          Case{"", "", "        ", "   "}, Case{nullptr, nullptr, "        ", "   "}}) {
        pfh_fields f = cleared();
        f.file_name = c.name;
        f.file_extension = c.ext;
        // Two magic bytes and the seven of item 1 put item 2 at offset 9; items 2 and 3 take 11
        // and 6 bytes, 17 together.
        EXPECT_EQ(written(f).substr(9, 17), item(2, c.item2) + item(3, c.item3));
    }
}

TEST(WriteHeader, StringsAreCutTo255Bytes) {
    const std::string long_text(300, 's');
    pfh_fields f = cleared();
    f.source = long_text.c_str();
    f.title = long_text.c_str();
    // Empty but not null, so item 35 is still expected, with length 0.
    f.keywords = "";
    EXPECT_EQ(written(f), "\xAA\x55" + kBlankFirstGroup + extended_group(long_text.substr(0, 255), "", 0, 0) +
                              item(34, long_text.substr(0, 255)) + item(35, "") + pfh_bytes::kTerminator);
}

TEST(WriteHeader, EveryFieldInItsPlaceLowByteFirst) {
    pfh_fields f = cleared();
    // The four bytes all differ, so a swapped byte order would show.
    f.file_number = 0x12345678;
    f.file_name = "REPORT";
    f.file_extension = "TXT";
    // Negative values check the conversion to unsigned: -2 is expected as 0xFFFFFFFE in four
    // bytes, and the body offset of -3 below as 0xFFFD in two.
    f.file_size = -2;
    f.create_date = 0x01020304;
    f.last_modified = 0xA0B0C0D0;
    f.upload_time = 0xFFFFFFFE;
    f.file_type = 0x0C;
    f.body_checksum = 0xBEEF;
    f.header_checksum = 0x1234;
    f.body_offset = -3;
    const std::uint32_t expiry = 0x5F5E1000;
    const std::uint8_t priority = 2, compression = 1;
    const char message_type = 'P';
    f.source = "G0ABC";
    f.destination = "ALL";
    f.expiry_time = &expiry;
    f.priority = &priority;
    f.compression_type = &compression;
    f.mbl_message_type = &message_type;
    f.bid = "BID1";
    f.title = "Title";
    f.keywords = "keys";
    f.body_description = "desc";
    f.compression_info = "info";
    f.user_filename = "report.txt";
    // The optional items are expected in the writer's order, with 36, 37 and 38 ahead of the title
    // and keywords.
    EXPECT_EQ(written(f), "\xAA\x55" +
                              first_group(0x12345678, "REPORT  ", "TXT", 0xFFFFFFFE, 0x01020304, 0xA0B0C0D0, 0xFFFFFFFE,
                                          0x0C, 0xBEEF, 0x1234, 0xFFFD) +
                              extended_group("G0ABC", "ALL", expiry, 2) + item(25, bytes({1})) + item(32, "P") +
                              item(33, "BID1") + item(36, "desc") + item(37, "info") + item(38, "report.txt") +
                              item(34, "Title") + item(35, "keys") + pfh_bytes::kTerminator);
}

TEST(WriteHeader, AnyPointerFieldBringsTheExtendedGroup) {
    const std::uint32_t time = 1;
    const std::uint8_t byte = 1;
    const char character = 'c';
    using Set = void (*)(pfh_fields&, const std::uint32_t*, const std::uint8_t*, const char*);
    // One setter for each pointer that pfh_has_extended and pfh_has_optional test. The lambdas
    // capture nothing, as conversion to a plain function pointer requires, so the values come in
    // as arguments. Strings are set to "" to show that being non-null is what counts.
    const Set setters[] = {
        [](pfh_fields& f, const std::uint32_t*, const std::uint8_t*, const char*) { f.source = ""; },
        [](pfh_fields& f, const std::uint32_t*, const std::uint8_t*, const char*) { f.destination = ""; },
        [](pfh_fields& f, const std::uint32_t* t, const std::uint8_t*, const char*) { f.expiry_time = t; },
        [](pfh_fields& f, const std::uint32_t*, const std::uint8_t* b, const char*) { f.priority = b; },
        [](pfh_fields& f, const std::uint32_t*, const std::uint8_t* b, const char*) { f.compression_type = b; },
        [](pfh_fields& f, const std::uint32_t*, const std::uint8_t*, const char* c) { f.mbl_message_type = c; },
        [](pfh_fields& f, const std::uint32_t*, const std::uint8_t*, const char*) { f.bid = ""; },
        [](pfh_fields& f, const std::uint32_t*, const std::uint8_t*, const char*) { f.title = ""; },
        [](pfh_fields& f, const std::uint32_t*, const std::uint8_t*, const char*) { f.keywords = ""; },
        [](pfh_fields& f, const std::uint32_t*, const std::uint8_t*, const char*) { f.body_description = ""; },
        [](pfh_fields& f, const std::uint32_t*, const std::uint8_t*, const char*) { f.compression_info = ""; },
        [](pfh_fields& f, const std::uint32_t*, const std::uint8_t*, const char*) { f.user_filename = ""; },
    };
    for (std::size_t i = 0; i < std::size(setters); ++i) {
        // A fresh record each time, so that exactly one pointer is set.
        pfh_fields f = cleared();
        setters[i](f, &time, &byte, &character);
        const std::string h = written(f);
        // Offset 77 is where a cleared header has its terminator. Source is null or empty in every
        // case, so item 16 is always expected with length 0.
        EXPECT_EQ(h.substr(80 - 3, 3), item(16, "")) << "field " << i;  // the extended group starts after item 11
    }
}

TEST(WriteHeader, NullStreamAndFailedLastByte) {
    pfh_fields f = cleared();
    EXPECT_EQ(pfh_write_header(&f, nullptr), -1);
    // A device on which each write fails for lack of space.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without a buffer the last fputc reaches the device and fails at once; with one it would
    // succeed and the error would come only at the flush. The call has to come before any other
    // operation on the stream.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(pfh_write_header(&f, full), -1);
    std::fclose(full);
}

}  // namespace
