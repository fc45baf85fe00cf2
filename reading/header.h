// header.h: the values of a header's items, as the modern tools show them.
//
// `header` is a whole header held in memory (magic first, terminator item
// last), as the readers and the Walker hand it out. The first item with a
// given id is the one that counts.
#ifndef READING_HEADER_H_
#define READING_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pfh/format.h"

namespace reading {

struct Item {
    std::uint16_t id;
    std::string_view data;
};

// Calls `visit(Item)` for each item in header order, up to the terminator.
template <typename Visit>
void for_each_item(const std::uint8_t* header, Visit visit) {
    for (std::size_t p = pfh_format::kFirstItem; !pfh_format::is_terminator(header + p);
         p = pfh_format::next_item(header, p)) {
        visit(Item{pfh_format::item_id(header + p),
                   std::string_view(reinterpret_cast<const char*>(header + p + pfh_format::kItemHead),
                                    pfh_format::item_length(header + p))});
    }
}

// The data of the first item `id`, or nothing.
std::optional<std::string_view> item_data(const std::uint8_t* header, std::uint16_t id);

// The first item `id` as a 32-bit little-endian number: nothing when it is
// missing or holds fewer than 4 bytes (further bytes are ignored).
std::optional<std::uint32_t> item_u32(const std::uint8_t* header, std::uint16_t id);
inline std::optional<std::uint32_t> u32_of(std::optional<std::string_view> data) {
    if (!data || data->size() < 4) return std::nullopt;
    return pfh_coding::decode32(reinterpret_cast<const std::uint8_t*>(data->data()));
}

// "NAME.EXT" from items 2 and 3 with their blanks trimmed ("NAME" when the
// extension is empty or missing, ".EXT" when the name is), or nothing when
// both are missing or blank.
std::optional<std::string> name_ext(const std::uint8_t* header);
std::optional<std::string> name_ext(std::optional<std::string_view> name, std::optional<std::string_view> ext);

// `text` without blanks at either end.
std::string_view trim_blanks(std::string_view text);

// The text of one item as pfh_item_text gives it, except that a text item
// is taken whole, with every byte (pfh_item_text's C string ends at a zero
// byte). Not escaped.
std::string item_text(const Item& item);

// The same text written at `out` (room for PFH_TEXT_SIZE characters, no
// terminating zero); returns its length.
std::size_t item_text(const Item& item, char* out);

// What the item table says of an id, found in one lookup: its name (empty
// for an unknown id), whether it is known, and whether item_text() shows
// `item` as a date and time.
struct Known {
    std::string_view name;
    bool known;
    bool shows_date;
};
Known known_item(const Item& item);

// True when item_text() shows a date and time for `item` (a time item of
// exactly 4 bytes, not 0), which is in UTC.
bool shows_date(const Item& item);

}  // namespace reading

#endif  // READING_HEADER_H_
