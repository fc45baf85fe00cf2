// Tests of the item values the modern tools show (reading/header.h).
#include "reading/header.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pfh/item_text.h"
#include "pfh/pfh.h"

namespace {

// One lookup gives what pfh_item_name and shows_date give, for every id
// and for time items of each shape (a date, a time of 0, a wrong length);
// the text into a buffer is pfh_item_text's, whole for text items.
TEST(Header, KnownItemAndTextAsTheLibraryGivesThemForEveryId) {
    const std::string kData[] = {std::string("\x01\x02\x03\x04", 4), std::string(4, '\0'), "abc", "A,B\"C"};
    for (unsigned id = 0; id <= 0xFFFF; ++id) {
        for (const std::string& data : kData) {
            const reading::Item item{static_cast<std::uint16_t>(id), data};
            const reading::Known known = reading::known_item(item);
            const char* name = pfh_item_name(item.id);
            ASSERT_EQ(known.known, name != nullptr) << id;
            ASSERT_EQ(known.name, name != nullptr ? std::string_view(name) : std::string_view()) << id;
            ASSERT_EQ(known.shows_date, reading::shows_date(item)) << id;
            char text[PFH_TEXT_SIZE];
            char reference[PFH_TEXT_SIZE];
            pfh_item_text(item.id, static_cast<unsigned>(data.size()),
                          reinterpret_cast<const std::uint8_t*>(data.data()), reference);
            const pfh_item_row* row = pfh_text::item_row(item.id);
            const std::string_view expected =
                row != nullptr && row->kind == PFH_KIND_TEXT ? std::string_view(data) : std::string_view(reference);
            ASSERT_EQ(std::string_view(text, reading::item_text(item, text)), expected) << id;
        }
    }
}

}  // namespace
