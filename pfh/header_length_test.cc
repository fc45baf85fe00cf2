// Tests of pfh_header_length on blocks from malloc of exactly the size given,
// so that a read past the end is caught by AddressSanitizer: every cut of a
// header, the end rule and the limit that it shares with pfh_next_header,
// and the item functions on a block of exactly the length it gave.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pfh/format.h"
#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::header;
using pfh_bytes::header_of_length;
using pfh_bytes::item;
using pfh_bytes::le32;

struct FreeBlock {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<std::uint8_t, FreeBlock>;

// The bytes in a heap block of exactly their size (one byte for none, which
// must not be read).
Block exact(const std::string& s) {
    Block b(static_cast<std::uint8_t*>(std::calloc(s.empty() ? 1 : s.size(), 1)));
    if (!s.empty()) std::memcpy(b.get(), s.data(), s.size());
    return b;
}

std::int32_t length_of(const std::string& s) { return pfh_header_length(exact(s).get(), s.size()); }

// What pfh_next_header makes of the same bytes: the header's length, or -1.
std::int32_t next_header_length(const std::string& s) {
    std::FILE* f = pfh_bytes::file_with(s);
    std::int16_t length = -1;
    std::uint8_t* h = pfh_next_header(f, &length);
    std::free(h);
    std::fclose(f);
    return h != nullptr ? length : -1;
}

const std::string kHeader = header(
    {item(PFH_ITEM_FILE_NUMBER, le32(7)), item(PFH_ITEM_TITLE, "title"), item(PFH_ITEM_KEYWORDS, "")});  // 23 bytes

TEST(HeaderLength, Cuts) {
    struct Case {
        const char* what;
        std::string bytes;
        std::int32_t length;
    };
    const Case cases[] = {
        {"nothing", "", -1},
        {"cut inside the magic", bytes({0xAA}), -1},
        {"the magic alone", bytes({0xAA, 0x55}), -1},
        {"cut inside the first item's head", kHeader.substr(0, 4), -1},
        {"cut inside an item's head", kHeader.substr(0, 10), -1},
        {"cut inside item data", kHeader.substr(0, 15), -1},
        {"cut inside the terminator", kHeader.substr(0, 22), -1},
        {"right before the terminator", kHeader.substr(0, 20), -1},
        {"a whole header", kHeader, 23},
        {"trailing bytes after it", kHeader + "body", 23},
        {"a header after it", kHeader + kHeader, 23},
        {"the shortest header", header({}), 5},
        {"four bytes", bytes({0xAA, 0x55, 0, 0}), -1},
        {"magic reversed", bytes({0x55, 0xAA, 0, 0, 0}), -1},
        {"an item's length runs past the end", bytes({0xAA, 0x55, 1, 0, 200, 0, 0, 0}), -1},
        {"an id-0 item with data is stepped over", bytes({0xAA, 0x55}) + item(0, "zz") + pfh_bytes::kTerminator, 10},
        {"ids with a zero low byte", header({item(0x0100, "a"), item(0x0200, "")}), 12},
        {"the longest header", header_of_length(PFH_MAX_HEADER) + "x", static_cast<std::int32_t>(PFH_MAX_HEADER)},
        {"one byte longer", header_of_length(PFH_MAX_HEADER + 1), -1},
        {"no terminator in a large block", header_of_length(40000), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(length_of(c.bytes), c.length);
        EXPECT_EQ(next_header_length(c.bytes), c.length);  // the reader's judgement on the same bytes
    }
}

TEST(HeaderLength, EveryCutOfAStreamOfHeaders) {
    const std::string first = header_of_length(300, 'a');
    const std::string all = first + header({}) + kHeader;
    for (std::size_t size = 0; size <= all.size(); ++size) {
        EXPECT_EQ(length_of(all.substr(0, size)), size >= first.size() ? 300 : -1) << size;
    }
}

// The promise to callers: after a length L, the item functions stay within
// the first L bytes. The block here is exactly L bytes, the last item before
// the terminator an empty item 18 whose four "data bytes" would lie past it.
TEST(HeaderLength, ItemFunctionsStayInsideTheHeader) {
    const std::string h =
        header({item(PFH_ITEM_FILE_NUMBER, bytes({1, 2})), item(0, "zero"), item(PFH_ITEM_UPLOAD_TIME, "")});
    Block b = exact(h);
    ASSERT_EQ(pfh_header_length(b.get(), h.size()), static_cast<std::int32_t>(h.size()));
    std::uint32_t value = 99;
    EXPECT_EQ(pfh_file_number(b.get(), &value), 140);  // two data bytes only
    EXPECT_EQ(pfh_upload_time(b.get(), &value), 130);  // behind the id-0 item
    EXPECT_EQ(value, 99u);
    std::uint8_t data[255];
    EXPECT_EQ(pfh_find_item(PFH_ITEM_TITLE, b.get() + 2), nullptr);  // ends at the id-0 item
    EXPECT_EQ(pfh_find_item(PFH_ITEM_END, b.get() + 2), b.get() + 9);
    EXPECT_EQ(pfh_get_item(0, b.get(), 4, data), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), "zero");
    EXPECT_EQ(pfh_get_item(0, b.get(), 5, data), -2);
    EXPECT_EQ(pfh_put_item(PFH_ITEM_FILE_NUMBER, b.get(), 2, "xy"), 0);
    char text[PFH_TEXT_SIZE];
    const std::uint8_t* ref = pfh_find_item(PFH_ITEM_FILE_NUMBER, b.get() + 2);
    pfh_item_text(PFH_ITEM_FILE_NUMBER, *ref, ref + 1, text);
    EXPECT_STREQ(text, "data length error.");
}

// The item 0 with data in front of the terminator, found once for the
// library, the checks and the walk: its offset, or 0 for the terminator,
// and never a byte read past the n given (an exact block).
TEST(StrayEndItem, TheFirstItemZeroWhenItHoldsData) {
    const std::string number = item(PFH_ITEM_FILE_NUMBER, bytes({1, 2}));
    const std::string stray = header({number, item(0, "zero"), item(0, "again")});
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t offset;
    };
    const Case cases[] = {
        {"terminator only", header({}), 0},
        {"items, then the terminator", header({number, item(PFH_ITEM_TITLE, "t")}), 0},
        {"at the first item", header({item(0, "z")}), 2},
        {"behind an item, the first of two", stray, 7},
        {"cut inside its id and length", stray.substr(0, 9), 0},
        {"cut inside its data", stray.substr(0, 11), 7},
        {"an item of id 0x100 is not one", header({item(0x100, "z")}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Block b = exact(c.bytes);
        EXPECT_EQ(pfh_format::stray_end_item(b.get(), c.bytes.size()), c.offset);
    }
}

}  // namespace
