// Tests of the item table and the text form of items.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pfh/item_text.h"
#include "pfh/pfh.h"

namespace {

// Checks the lookup from an id to its table row and the text written for an item's data. Expected
// texts come from three sources: literal strings, printf and strftime run on the same value, and
// reference_text, which takes the kind from searched_row and formats it with the C library. The
// helper text() runs pfh_item_text in a buffer with guard bytes behind it, and the random test
// holds both pfh_text::item_text and pfh_item_text against reference_text. Walks over
// pfh_item_table stop at the row with id 0xFFFF, so they need that end mark in place.
TEST(ItemName, KnownAndUnknownIds) {
    struct Case {
        std::uint16_t id;
        const char* name;
    };
    // 12 and 26 lie in gaps between known ids. 0xFFFF is the id of the end mark's own row and must
    // still give null, not that row's name.
    for (const Case& c : {Case{0, "end"}, Case{1, "file number"}, Case{19, "download count"}, Case{18, "upload time"},
                          Case{32, "mbl message type"}, Case{38, "user filename"}, Case{12, nullptr}, Case{26, nullptr},
                          Case{0x30, nullptr}, Case{0xFFFF, nullptr}}) {
        const char* name = pfh_item_name(c.id);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.id;
        } else {
            ASSERT_NE(name, nullptr) << c.id;
            EXPECT_STREQ(name, c.name);
        }
    }
}

TEST(ItemName, TableHas29UniqueRowsThenTheEndMark) {
    std::vector<std::uint16_t> ids;
    for (const pfh_item_row* row = pfh_item_table; row->id != 0xFFFF; ++row) {
        // Counted before the push, so a repeated id shows up as 1 at its second row.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), row->id), 0) << row->id;
        ids.push_back(row->id);
        EXPECT_STREQ(pfh_item_name(row->id), row->name);
    }
    EXPECT_EQ(ids.size(), 29u);
    EXPECT_EQ(ids[11], 19);  // "download count" stands ahead of 16 to 18
    // Id 0 is a real row, the last one before the end mark, so a walk that stopped at id 0 would
    // miss "end".
    EXPECT_EQ(ids.back(), 0);
}

// Each named id is the id of the row with its name, and every row has one.
TEST(ItemName, NamedIdsMatchTheTable) {
    struct Case {
        pfh_item_id id;
        const char* name;
    };
    const Case cases[] = {
        {PFH_ITEM_FILE_NUMBER, "file number"},
        {PFH_ITEM_FILE_NAME, "file name"},
        {PFH_ITEM_FILE_EXTENSION, "file extension"},
        {PFH_ITEM_FILE_SIZE, "file size"},
        {PFH_ITEM_CREATE_DATE, "create date"},
        {PFH_ITEM_LAST_MODIFIED, "last modified"},
        {PFH_ITEM_SEU_FLAG, "seu flag"},
        {PFH_ITEM_FILE_TYPE, "file type"},
        {PFH_ITEM_BODY_CHECKSUM, "body checksum"},
        {PFH_ITEM_HEADER_CHECKSUM, "header checksum"},
        {PFH_ITEM_BODY_OFFSET, "body offset"},
        {PFH_ITEM_DOWNLOAD_COUNT, "download count"},
        {PFH_ITEM_SOURCE, "source"},
        {PFH_ITEM_AX25_UPLOADER, "ax25 uploader"},
        {PFH_ITEM_UPLOAD_TIME, "upload time"},
        {PFH_ITEM_DESTINATION, "destination"},
        {PFH_ITEM_AX25_DOWNLOADER, "ax25 downloader"},
        {PFH_ITEM_DOWNLOAD_TIME, "download time"},
        {PFH_ITEM_EXPIRY_TIME, "expiry time"},
        {PFH_ITEM_PRIORITY, "priority"},
        {PFH_ITEM_COMPRESSION_TYPE, "compression type"},
        {PFH_ITEM_MBL_MESSAGE_TYPE, "mbl message type"},
        {PFH_ITEM_BID, "bid"},
        {PFH_ITEM_TITLE, "title"},
        {PFH_ITEM_KEYWORDS, "keywords"},
        {PFH_ITEM_BODY_DESCRIPTION, "body description"},
        {PFH_ITEM_COMPRESSION_INFO, "compression info"},
        {PFH_ITEM_USER_FILENAME, "user filename"},
        {PFH_ITEM_END, "end"},
    };
    // Pins one id to its number; the comparison with the table alone would still pass if
    // enumeration and table were shifted together.
    EXPECT_EQ(PFH_ITEM_TITLE, 34);
    std::size_t rows = 0;
    for (const pfh_item_row* row = pfh_item_table; row->id != 0xFFFF; ++row) {
        // Counts the cases that agree in both id and name: a row without a case gives 0, a case
        // entered twice gives 2.
        const auto named = std::count_if(std::begin(cases), std::end(cases), [&](const Case& c) {
            return c.id == row->id && std::strcmp(c.name, row->name) == 0;
        });
        EXPECT_EQ(named, 1) << row->name;
        ++rows;
    }
    // Each row has matched one case, so equal totals mean that no case is left without a row.
    EXPECT_EQ(rows, std::size(cases));
}

// Returns what pfh_item_text writes, as a C string. An empty vector is passed as a null pointer,
// so length 0 also checks that no data are read. The 16 extra characters hold '#' and must keep
// it.
std::string text(std::uint16_t id, std::vector<std::uint8_t> data) {
    char out[PFH_TEXT_SIZE + 16];
    std::memset(out, '#', sizeof out);
    pfh_item_text(id, static_cast<unsigned>(data.size()), data.empty() ? nullptr : data.data(), out);
    for (std::size_t i = PFH_TEXT_SIZE; i < sizeof out; ++i) EXPECT_EQ(out[i], '#') << "written past the buffer";
    // The conversion to std::string stops at the first zero byte: item 34 with the data 'a', 0,
    // 'b' comes back as "a".
    return out;
}

TEST(ItemText, EveryKindAndLengthCheck) {
    struct Case {
        std::uint16_t id;
        std::vector<std::uint8_t> data;
        std::string text;
    };
    const std::string error = "data length error.";
    // Data are little-endian: 0x40 0x42 0x0F 0 is 0x000F4240, which is 1000000. The same two bytes
    // 0xFF 0xFF read as -1 for the signed item 11 and as 0xffff for the unsigned item 10. Kinds
    // that show one byte accept longer data and use the first byte. Times are unsigned, so
    // 0x80000000 is the second after 0x7FFFFFFF and not a date before 1970.
    const Case cases[] = {
        {1, {0x01, 0, 0, 0}, "0x1"},
        {1, {0xEF, 0xBE, 0xAD, 0xDE}, "0xdeadbeef"},
        {1, {1, 0}, error},
        {4, {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {4, {0x40, 0x42, 0x0F, 0}, "1000000"},
        {4, {1, 2, 3, 4, 5}, error},
        {11, {0xFF, 0xFF}, "-1"},
        {11, {0x50, 0}, "80"},
        {11, {1}, error},
        {9, {0x34, 0x12}, "0x1234"},
        {10, {0, 0}, "0x0"},
        {10, {0xFF, 0xFF}, "0xffff"},
        {10, {0, 0, 0}, error},
        {19, {7}, "007"},
        {24, {0xFF}, "255"},
        {24, {}, error},
        {8, {0x0A}, "0x0a"},
        {7, {1, 2}, "0x01"},
        {0, {}, error},
        {0, {0}, "0x00"},
        {32, {0x50}, "P"},
        {32, {0x50, 0x51}, "P"},
        {32, {}, error},
        {5, {0, 0, 0, 0}, "uninitialized"},
        {5, {1, 2, 3}, error},
        {5, {0x00, 0xA6, 0xCE, 0x12}, "Tue Jan 01 00:00:00 1980"},  // 315532800
        {22, {1, 0, 0, 0}, "Thu Jan 01 00:00:01 1970"},
        {18, {0xFF, 0xFF, 0xFF, 0x7F}, "Tue Jan 19 03:14:07 2038"},
        {18, {0x00, 0x00, 0x00, 0x80}, "Tue Jan 19 03:14:08 2038"},
        {23, {0xFF, 0xFF, 0xFF, 0xFF}, "Sun Feb 07 06:28:15 2106"},
        {6, {0x00, 0x0C, 0xBB, 0x38}, "Tue Feb 29 00:00:00 2000"},  // 951782400
        {6, {0x80, 0xED, 0x58, 0xFC}, "Fri Feb 29 00:00:00 2104"},  // 4233686400
        {2, {'A', 'B', ' ', ' ', ' ', ' ', ' ', ' '}, "AB      "},
        {2, {}, ""},
        {34, {'a', 0, 'b'}, "a"},
        {0x30, {0x01, 0xAB, 0xFF}, "01 ab ff "},
        {0x30, {0x80}, "80 "},
        {0x30, {}, ""},
        {0xFFFF, {0x10}, "10 "},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.id, c.data), c.text) << "id " << c.id;
}

// The numbers and times are written as these printf conversions write them,
// for values at every digit count and at the ends of each type's range.
TEST(ItemText, NumbersAndTimesAsPrintfWritesThem) {
    // The value goes through a variable argument list unconverted, so each caller must pass the
    // exact type its format names, such as unsigned long for "%lx".
    const auto printed = [](const char* format, auto value) {
        char b[64];
        std::snprintf(b, sizeof b, format, value);
        return std::string(b);
    };
    // Lowest byte first: le(0x1234, 2) gives 0x34, 0x12. With n below 4 the upper bytes are
    // dropped, which matches the casts to u16 and u8 below.
    const auto le = [](std::uint32_t v, std::size_t n) {
        std::vector<std::uint8_t> d;
        for (std::size_t i = 0; i < n; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return d;
    };
    std::vector<std::uint32_t> values = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
    // After the last round the product wraps to 1410065408, which is above the limit, so the loop
    // ends.
    for (std::uint32_t power = 1; power <= 1000000000u; power *= 10) {
        // Power 1000 adds 999 and 1000 and the bit patterns of -1000 and -999, so signed and
        // unsigned texts are both tried on each side of a change in digit count.
        values.insert(values.end(), {power - 1, power, 0u - power, 0u - power + 1});
    }
    // Four bits are one hex digit: shift 8 adds 0x100 and 0xff, the shortest three-digit and the
    // longest two-digit value.
    for (int shift = 0; shift < 32; shift += 4) values.insert(values.end(), {1u << shift, (1u << shift) - 1});
    for (std::uint32_t v : values) {
        SCOPED_TRACE(testing::Message() << "value " << v);
        const auto u16 = static_cast<std::uint16_t>(v);
        const auto u8 = static_cast<std::uint8_t>(v);
        EXPECT_EQ(text(PFH_ITEM_FILE_NUMBER, le(v, 4)), printed("0x%lx", static_cast<unsigned long>(v)));
        // The sign must be taken at 32 bits first. Where long has 64 bits, casting 0xFFFFFFFF
        // straight to long would print 4294967295 instead of -1.
        EXPECT_EQ(text(PFH_ITEM_FILE_SIZE, le(v, 4)), printed("%ld", static_cast<long>(static_cast<std::int32_t>(v))));
        EXPECT_EQ(text(PFH_ITEM_HEADER_CHECKSUM, le(v, 2)), printed("0x%x", unsigned{u16}));
        EXPECT_EQ(text(PFH_ITEM_BODY_OFFSET, le(v, 2)), printed("%d", int{static_cast<std::int16_t>(u16)}));
        EXPECT_EQ(text(PFH_ITEM_FILE_TYPE, le(v, 1)), printed("0x%02x", unsigned{u8}));
        EXPECT_EQ(text(PFH_ITEM_DOWNLOAD_COUNT, le(v, 1)), printed("%03d", int{u8}));
        // Time 0 is written as "uninitialized", which strftime cannot confirm; the literal cases
        // above cover it.
        if (v != 0) {
            const std::time_t t = v;
            std::tm tm{};
            ASSERT_NE(gmtime_r(&t, &tm), nullptr);
            char b[64];
            std::strftime(b, sizeof b, "%a %b %d %H:%M:%S %Y", &tm);
            EXPECT_EQ(text(PFH_ITEM_UPLOAD_TIME, le(v, 4)), b);
        }
    }
}

// 255 is the largest value a length byte can hold. With the ending zero the text takes all 256
// characters, and one more would hit the guard bytes in text().
TEST(ItemText, TextOf255BytesFillsTheBuffer) {
    const std::vector<std::uint8_t> data(255, 'z');
    EXPECT_EQ(text(34, data), std::string(255, 'z'));
}

// Each byte takes three characters, so 85 bytes give 255 and the ending zero fills the buffer. The
// last 15 of the 100 data bytes must not appear.
TEST(ItemText, DumpShowsAtMost85Bytes) {
    std::vector<std::uint8_t> data(100);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    std::string expected;
    for (std::size_t i = 0; i < PFH_DUMP_LIMIT; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x ", static_cast<unsigned>(i));
        expected += b;
    }
    const std::string got = text(0x30, data);
    EXPECT_EQ(got.size(), 255u);
    EXPECT_EQ(got, expected);
}

TEST(ItemText, LengthZeroReadsNoData) {
    char out[PFH_TEXT_SIZE];
    // Item 2 is shown as text and 0x30 is unknown and dumped; both accept length 0 and give an
    // empty string instead of the length error.
    for (std::uint16_t id : {2, 0x30}) {
        pfh_item_text(id, 0, nullptr, out);
        EXPECT_STREQ(out, "");
    }
}

// The row of an id as a search of the table finds it.
const pfh_item_row* searched_row(std::uint16_t id) {
    // The walk ends before the end mark is compared, so looking up 0xFFFF gives null.
    for (const pfh_item_row* row = pfh_item_table; row->id != 0xFFFF; ++row) {
        if (row->id == id) return row;
    }
    return nullptr;
}

TEST(ItemRow, DirectIndexFindsWhatASearchFinds) {
    // The counter is wider than an id: a 16-bit one would wrap from 0xFFFF to 0 and the loop would
    // not end.
    for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
        // Compares addresses, so the index must give the very row in the table and not a copy with
        // equal contents.
        ASSERT_EQ(pfh_text::item_row(static_cast<std::uint16_t>(id)), searched_row(static_cast<std::uint16_t>(id)))
            << id;
    }
}

// The text of an item as printf and strftime write it, from the kind a
// search of the table finds: the reference for the formatting from digit
// tables. A text item gives all its bytes; every other text is a C string.
std::string reference_text(std::uint16_t id, const std::vector<std::uint8_t>& d) {
    char b[PFH_TEXT_SIZE + 8] = "";
    // Reads d[0] to d[3], so the length must be checked before the call. d[3] is made unsigned
    // before the shift because a promoted int would have its sign bit reached by values from 0x80
    // on.
    const auto u32 = [&] { return d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24; };
    const auto u16 = [&] { return static_cast<unsigned>(d[0] | d[1] << 8); };
    const std::string error = "data length error.";
    const pfh_item_row* row = searched_row(id);
    if (row == nullptr) {
        std::string dump;
        for (std::size_t i = 0; i < d.size() && i < PFH_DUMP_LIMIT; ++i) {
            std::snprintf(b, sizeof b, "%02x ", unsigned{d[i]});
            dump += b;
        }
        return dump;
    }
    switch (row->kind) {
        case PFH_KIND_TEXT: return std::string(d.begin(), d.end());
        case PFH_KIND_HEX32:
            if (d.size() != 4) return error;
            std::snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(u32()));
            return b;
        case PFH_KIND_DEC32:
            if (d.size() != 4) return error;
            std::snprintf(b, sizeof b, "%ld", static_cast<long>(static_cast<std::int32_t>(u32())));
            return b;
        case PFH_KIND_TIME: {
            if (d.size() != 4) return error;
            // Tested before gmtime_r, which would turn 0 into a valid date in 1970.
            if (u32() == 0) return "uninitialized";
            const std::time_t t = u32();
            std::tm tm{};
            if (gmtime_r(&t, &tm) == nullptr) return "gmtime failed";
            std::strftime(b, sizeof b, "%a %b %d %H:%M:%S %Y", &tm);
            return b;
        }
        case PFH_KIND_HEX16:
            if (d.size() != 2) return error;
            std::snprintf(b, sizeof b, "0x%x", u16());
            return b;
        case PFH_KIND_DEC16:
            if (d.size() != 2) return error;
            std::snprintf(b, sizeof b, "%d", int{static_cast<std::int16_t>(u16())});
            return b;
        case PFH_KIND_HEX8:
            if (d.empty()) return error;
            std::snprintf(b, sizeof b, "0x%02x", unsigned{d[0]});
            return b;
        case PFH_KIND_CHAR:
            if (d.empty()) return error;
            return d[0] == 0 ? "" : std::string(1, static_cast<char>(d[0]));  // the C string
        case PFH_KIND_DEC8:
            if (d.empty()) return error;
            std::snprintf(b, sizeof b, "%03u", unsigned{d[0]});
            return b;
    }
    // Reached only when a row's kind has no case above; a kind added to the enumeration needs its
    // case here too.
    return "no kind";
}

// Random items of every known id and some unknown ones, mostly of the length
// their kind takes: the text into a caller's buffer with its length, and
// pfh_item_text's C string, against the reference.
TEST(ItemText, RandomItemsAsTheReferenceWritesThem) {
    // The fixed seed gives the same items on each run, so a failure can be repeated.
    std::mt19937 random(29);
    // Ids without a row. 0x100 shares its low byte with id 0, so a lookup that dropped the high
    // byte would wrongly find "end".
    std::vector<std::uint16_t> ids = {0x0C, 0x1A, 0x30, 0x3F, 0x40, 0x100, 0xFFFF};
    for (const pfh_item_row* row = pfh_item_table; row->id != 0xFFFF; ++row) ids.push_back(row->id);
    for (int round = 0; round < 20000; ++round) {
        const std::uint16_t id = ids[random() % ids.size()];
        const pfh_item_row* row = searched_row(id);
        std::size_t length = random() % 256;
        // Seven in eight items of a known kind other than text get a length the kind accepts; the
        // others keep a random one from 0 to 255, which mostly leads to the length error for kinds
        // of fixed size.
        if (row != nullptr && row->kind != PFH_KIND_TEXT && random() % 8 != 0) {
            length = row->kind == PFH_KIND_HEX32 || row->kind == PFH_KIND_DEC32 || row->kind == PFH_KIND_TIME ? 4
                     : row->kind == PFH_KIND_HEX16 || row->kind == PFH_KIND_DEC16                             ? 2
                                                                                                              : 1;
        }
        std::vector<std::uint8_t> data(length);
        // The extra zeros make rare cases common: four zero bytes, the "uninitialized" time, come
        // about once in 250 time items, and texts get zero bytes inside.
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random());
        const std::string expected = reference_text(id, data);
        SCOPED_TRACE(testing::Message() << "id " << id << ", length " << length);

        char out[PFH_TEXT_SIZE + 16];
        std::memset(out, '#', sizeof out);
        const std::size_t n = pfh_text::item_text(id, static_cast<unsigned>(length), data.data(), out);
        // Must stop the test on failure, since the next line reads n characters from out.
        ASSERT_LT(n, PFH_TEXT_SIZE);
        EXPECT_EQ(std::string(out, n), expected);
        for (std::size_t i = PFH_TEXT_SIZE; i < sizeof out; ++i) ASSERT_EQ(out[i], '#') << "written past the buffer";
        // pfh_item_text returns no length, so the reference is cut at its first zero byte before
        // the comparison.
        EXPECT_EQ(text(id, data), std::string(expected.c_str()));  // up to the first zero byte
    }
}

}  // namespace
