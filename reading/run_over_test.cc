// The run-over decision, a row a rule: each fixture, built in code, names
// the rule that must decide it and the headers it runs over.
#include "reading/run_over.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pfh/format.h"
#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::header;
using pfh_bytes::item;
using pfh_bytes::le32;

struct Case {
    const char* what;
    std::string input;  // the header at offset 0, and what follows it
    reading::RunOverRule rule;
    std::vector<std::size_t> over;
};

// Eight directory entries of 42 bytes, the first's terminator byte `at`
// (39, 40 or 41) changed to `to`.
std::string hit(std::size_t at, char to) {
    std::string d;
    for (unsigned n = 1; n <= 8; ++n) {
        std::string title(20, ' ');
        title.replace(0, 13, "entry number ");
        title.back() = static_cast<char>('0' + n);
        d += header({item(PFH_ITEM_FILE_NUMBER, le32(n)), item(34, title), item(5, le32(0))});
    }
    d[at] = to;
    return d;
}

TEST(RunOver, EachRuleDecidesItsCase) {
    const std::string a = header({item(PFH_ITEM_FILE_NUMBER, le32(1)), item(34, "damaged")});
    const std::string b = header({item(PFH_ITEM_FILE_NUMBER, le32(2)), item(34, "run over")});
    const std::string inner = header({item(PFH_ITEM_FILE_NUMBER, le32(9))});
    const std::string open = a.substr(0, a.size() - 3);  // a without its terminator
    const Case cases[] = {
        {"an intact header, another behind it", a + b, reading::RunOverRule::none, {}},
        // Item data ending in three zero bytes and a magic, then the
        // header's own next item: its own items, not a header of its own.
        {"a magic in item data, then its own items",
         header({item(0x30, std::string("ab\0\0\0\xAA\x55", 7)), item(PFH_ITEM_FILE_NUMBER, le32(7))}) + b,
         reading::RunOverRule::own_items,
         {}},
        // A terminator's length byte hit: an item 0 of 2 bytes (b's magic),
        // and the walk goes on through b.
        {"an item 0 with data", open + bytes({0, 0, 2}) + b + a, reading::RunOverRule::after_damage, {open.size() + 3}},
        {"an item 0 with data, into the next entries", hit(41, '\x22'), reading::RunOverRule::after_damage, {42}},
        // A terminator's id byte hit: an item of no data, and the next
        // entry's magic is read as an item.
        {"an item whose id is the magic", hit(39, '\x22'), reading::RunOverRule::after_damage, {42, 84}},
        // Three zero bytes, then a whole header that ends inside the item.
        {"a header stored in item data",
         header({item(34, std::string(3, '\0') + inner + "tail")}) + b,
         reading::RunOverRule::after_terminator,
         {5 + 3}},
        // Behind three zero bytes in its title begins a header whose item
        // reads over its terminator and the whole header behind it: taken
        // as salvage takes one, the first header it ran over is that one,
        // which begins at its end.
        {"the first run over at its end",
         header({item(34, std::string("\0\0\0\xAA\x55\x30\x00\x0F", 8))}) + inner + std::string(3, '\0'),
         reading::RunOverRule::nothing_left,
         {}},
        // No header behind it, and the header at its inner magic reads on
        // over its terminator into the byte behind it.
        {"a header inside it ending behind it",
         header({item(0x30, std::string("ab\xAA\x55\x07\x00", 6))}) + std::string("\0junk", 5),
         reading::RunOverRule::into_next,
         {7}},
        // A header right behind it: it did not run into the next one.
        {"the same, a header right behind it",
         header({item(0x30, std::string("ab\xAA\x55\x07\x00", 6))}) + b,
         reading::RunOverRule::none,
         {}},
    };
    for (const Case& c : cases) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(c.input.data());
        const std::int32_t h = pfh_header_length(p, c.input.size());
        ASSERT_GT(h, 0) << c.what;
        reading::HeaderFinder finder;
        const reading::RunOver r =
            reading::run_over(p, c.input.size(), static_cast<std::size_t>(h),
                              pfh_format::stray_end_item(p, static_cast<std::size_t>(h)), 0, finder);
        EXPECT_STREQ(reading::rule_name(r.rule), reading::rule_name(c.rule)) << c.what;
        EXPECT_EQ(r.over, c.over) << c.what;
        EXPECT_EQ(r.first, c.over.empty() ? 0 : c.over[0]) << c.what;
    }
}

}  // namespace
