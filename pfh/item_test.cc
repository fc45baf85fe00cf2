// Tests of the item operations on headers held in memory.
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::header;
using pfh_bytes::item;
using pfh_bytes::le32;

// Runs the item operations on headers built in a std::string from the pfh_bytes helpers, and
// compares the whole string or the destination afterwards, so that a stray write shows. The get,
// put and number functions take the address of the magic bytes, while pfh_find_item takes the
// first item, two bytes later. Result variables start with a marker value, which must survive a
// failed call.
std::uint8_t* data_of(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }

// C++ keeps its const overloads: a const header gives const references.
static_assert(std::is_same_v<decltype(pfh_find_item(0, std::declval<const std::uint8_t*>())), const std::uint8_t*>);
// Inside decltype the call is only resolved, not made, so no header or node has to exist.
static_assert(std::is_same_v<decltype(pfh_find_item(0, std::declval<std::uint8_t*>())), std::uint8_t*>);
static_assert(std::is_same_v<decltype(pfh_list_find_place(std::declval<const pfh_node*>(), nullptr)), const pfh_node*>);
static_assert(std::is_same_v<decltype(pfh_list_find_place(std::declval<pfh_node*>(), nullptr)), pfh_node*>);

TEST(FindItem, ShortestHeader) {
    std::string h = bytes({0xAA, 0x55, 0, 0, 0});
    std::uint8_t* p = data_of(h);
    // The id of the first item is at offsets 2 and 3, so its length byte, the reference, is at 4.
    EXPECT_EQ(pfh_find_item(0, p + 2), p + 4);  // header length is 4 + 1
    EXPECT_EQ(pfh_find_item(1, p + 2), nullptr);
    std::uint32_t v = 7;
    EXPECT_EQ(pfh_file_number(p, &v), 140);
    EXPECT_EQ(pfh_upload_time(p, &v), 130);
    EXPECT_EQ(v, 7u);
    std::uint8_t buf[4] = {9, 9, 9, 9};
    EXPECT_EQ(pfh_get_item(1, p, 1, buf), -1);
    EXPECT_EQ(pfh_put_item(1, p, 1, buf), -1);
    // Item 0 exists but holds no data, so asking for one byte gives -2, not the -1 of a missing
    // item; asking for none succeeds.
    EXPECT_EQ(pfh_get_item(0, p, 1, buf), -2);
    EXPECT_EQ(pfh_put_item(0, p, 1, buf), -2);
    EXPECT_EQ(pfh_get_item(0, p, 0, buf), 0);
    EXPECT_EQ(h, bytes({0xAA, 0x55, 0, 0, 0}));
    EXPECT_EQ(buf[0], 9);
}

TEST(FindItem, FirstOccurrenceCountsForEveryOperation) {
    std::string h = header({item(1, le32(11)), item(18, le32(300)), item(1, le32(22)), item(18, le32(400)),
                            item(5, "ab"), item(5, "cdef")});
    std::uint8_t* p = data_of(h);
    std::uint32_t v = 0;
    EXPECT_EQ(pfh_file_number(p, &v), 0);
    EXPECT_EQ(v, 11u);
    EXPECT_EQ(pfh_upload_time(p, &v), 0);
    EXPECT_EQ(v, 300u);
    char got[4] = {};
    // The second item 5 has 4 bytes and could serve this request, so -2 shows that the search does
    // not go on to it.
    EXPECT_EQ(pfh_get_item(5, p, 3, got), -2);  // the first item 5 holds only 2 bytes
    EXPECT_EQ(pfh_put_item(5, p, 2, "XY"), 0);
    // The last 15 bytes are 5 for the first item 5, 7 for the second and 3 for the terminator.
    EXPECT_EQ(h.substr(h.size() - 15), item(5, "XY") + item(5, "cdef") + pfh_bytes::kTerminator);
}

TEST(FindItem, IdsCompareAsWhole16BitValues) {
    // Both ids have the low byte 0x01, which is stored first; a comparison of that byte alone
    // would stop at the item holding "a".
    std::string h = header({item(0x0101, "a"), item(0x0001, "b")});
    const std::uint8_t* ref = pfh_find_item(1, data_of(h) + 2);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref[1], 'b');
}

TEST(FindItem, ItemWithIdZeroEndsTheWalkWhateverItsLength) {
    // The item of id 0 has length 2, so it is not the terminator, yet item access stops there and
    // item 1 behind it counts as missing.
    std::string h = bytes({0xAA, 0x55}) + item(0, "zz") + item(1, le32(5)) + pfh_bytes::kTerminator;
    std::uint8_t* p = data_of(h);
    EXPECT_EQ(pfh_find_item(1, p + 2), nullptr);
    EXPECT_EQ(pfh_find_item(0, p + 2), p + 4);
    std::uint32_t v = 0;
    EXPECT_EQ(pfh_file_number(p, &v), 140);
}

TEST(PutItem, ShorterLengthReplacesLeadingBytesOnly) {
    std::string h = header({item(4, bytes({1, 2, 3, 4}))});
    EXPECT_EQ(pfh_put_item(4, data_of(h), 2, "\xEE\xFF"), 0);
    EXPECT_EQ(h, header({item(4, bytes({0xEE, 0xFF, 3, 4}))}));
}

TEST(PutGetItem, LengthChecks) {
    // Item 4's data start at offset 5: two magic bytes, two id bytes and the length byte. The
    // substr and replace calls below rely on this; item 7 is empty and copies nothing, so the
    // offset need not fit it.
    const std::string original = header({item(4, bytes({1, 2, 3, 4})), item(7, "")});
    struct Case {
        std::uint16_t id;
        unsigned length;
        std::int16_t status;
    };
    for (const Case c : {Case{4, 5, -2}, Case{4, 4, 0}, Case{4, 260, 0} /* 260 acts as 4 */, Case{4, 0, 0},
                         Case{7, 0, 0}, Case{7, 1, -2}, Case{9, 1, -1}}) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " length " << c.length);
        std::string h = original;
        std::string dest(8, '#');
        EXPECT_EQ(pfh_get_item(c.id, data_of(h), c.length, dest.data()), c.status);
        // A failed call counts as 0 bytes copied, so the checks below then demand an untouched
        // destination and an unchanged header.
        const unsigned copied = c.status == 0 ? (c.length & 0xFF) : 0;
        EXPECT_EQ(dest.substr(0, copied), original.substr(5, copied));
        EXPECT_EQ(dest.substr(copied), std::string(8 - copied, '#'));

        const std::string source = "ABCDEFGH";
        EXPECT_EQ(pfh_put_item(c.id, data_of(h), c.length, source.data()), c.status);
        std::string expected = original;
        expected.replace(5, copied, source.substr(0, copied));
        EXPECT_EQ(h, expected);
    }
}

TEST(NumberItems, LittleEndianValues) {
    // 0x2C 0x01 is 0x012C, which is 300, and a 1 in the third byte is 65536. Item 18 stands ahead
    // of item 1, so neither lookup depends on ascending ids.
    std::string h = header({item(18, bytes({0x2C, 0x01, 0, 0})), item(1, bytes({0, 0, 1, 0}))});
    std::uint32_t v = 0;
    EXPECT_EQ(pfh_upload_time(data_of(h), &v), 0);
    EXPECT_EQ(v, 300u);
    EXPECT_EQ(pfh_file_number(data_of(h), &v), 0);
    EXPECT_EQ(v, 65536u);
    // Longer data are accepted: the first four bytes form the value, with 0xFC on top, and the
    // fifth is ignored.
    std::string big = header({item(1, bytes({0xFF, 0xFE, 0xFD, 0xFC, 0x99}))});
    EXPECT_EQ(pfh_file_number(data_of(big), &v), 0);
    EXPECT_EQ(v, 0xFCFDFEFFu);
}

TEST(NumberItems, ItemShorterThanFourBytesCountsAsMissing) {
    // An empty item 1 right before the terminator: its four bytes would lie
    // partly behind the header.
    for (const std::string& data : {std::string(), std::string("\x01"), std::string("\x01\x02\x03")}) {
        std::string h = header({item(18, data), item(1, data)});
        std::uint32_t v = 99;
        EXPECT_EQ(pfh_upload_time(data_of(h), &v), 130);
        EXPECT_EQ(pfh_file_number(data_of(h), &v), 140);
        EXPECT_EQ(v, 99u);
    }
}

TEST(ConstOverloads, ReadOnlyOperationsTakeConstHeaders) {
    const std::string h = header({item(1, le32(42)), item(18, le32(43))});
    const auto* p = reinterpret_cast<const std::uint8_t*>(h.data());
    std::uint32_t v = 0;
    EXPECT_EQ(pfh_file_number(p, &v), 0);
    EXPECT_EQ(v, 42u);
    EXPECT_EQ(pfh_upload_time(p, &v), 0);
    EXPECT_EQ(v, 43u);
    // pfh_get_item copies bytes without converting them, so the number in raw depends on the
    // machine's byte order and only the status is checked.
    std::uint32_t raw = 0;
    EXPECT_EQ(pfh_get_item(1, p, 4, &raw), 0);
    // The terminator's length byte is the last byte of the header: 2 + 7 + 7 + 3 makes 19 bytes,
    // so the reference is p + 18.
    EXPECT_EQ(pfh_find_item(0, p + 2), p + h.size() - 1);
}

}  // namespace
