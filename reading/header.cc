// header.cc: the values of a header's items (see header.h).
#include "reading/header.h"

#include <array>

#include "pfh/format.h"
#include "pfh/item_text.h"
#include "pfh/pfh.h"

namespace reading {

// The walk has no length to stop at, so `header` must be complete up to its terminator. The view
// points into the header and is good only as long as those bytes are. An item without data gives
// an empty view, which is not the same as nothing.
std::optional<std::string_view> item_data(const std::uint8_t* header, std::uint16_t id) {
    // for_each_item's walk, ended at the first item found.
    for (std::size_t p = pfh_format::kFirstItem; !pfh_format::is_terminator(header + p);
         p = pfh_format::next_item(header, p)) {
        if (pfh_format::item_id(header + p) == id) {
            return std::string_view(reinterpret_cast<const char*>(header + p + pfh_format::kItemHead),
                                    pfh_format::item_length(header + p));
        }
    }
    return std::nullopt;
}

// An absent item stays absent here, so callers can tell it from a stored 0.
std::optional<std::uint32_t> item_u32(const std::uint8_t* header, std::uint16_t id) {
    return u32_of(item_data(header, id));
}

std::string_view trim_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Text of blanks alone must leave here, as the arithmetic below needs a position. For "
    // report.txt " the first is 2 and the last 11, which gives 11 - 2 + 1 = 10 bytes.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::optional<std::string> name_ext(const std::uint8_t* header) {
    return name_ext(item_data(header, PFH_ITEM_FILE_NAME), item_data(header, PFH_ITEM_FILE_EXTENSION));
}

// An absent item counts the same as a blank one. A name alone gets no dot, while an extension
// alone gives ".TXT", whose leading dot safe_name later replaces.
std::optional<std::string> name_ext(std::optional<std::string_view> name_item,
                                    std::optional<std::string_view> ext_item) {
    const std::string_view name = trim_blanks(name_item.value_or(""));
    const std::string_view ext = trim_blanks(ext_item.value_or(""));
    if (name.empty() && ext.empty()) return std::nullopt;
    std::string whole(name);
    if (!ext.empty()) whole.append(".").append(ext);
    return whole;
}

namespace {

// Four zero bytes are not taken as a date, nor is a time item of another length. The null test
// comes first, as an unknown id has no row.
bool is_date(const pfh_item_row* row, const Item& item) {
    return row != nullptr && row->kind == PFH_KIND_TIME && item.data.size() == 4 &&
           item.data.find_first_not_of('\0') != std::string_view::npos;
}

// The names of pfh_item_table's rows with their lengths, measured once.
constexpr std::size_t kMostRows = 64;
// Filled on the first call, which the language makes safe between threads. The views refer to the
// table's own strings, and entry i belongs to row i.
const std::array<std::string_view, kMostRows>& row_names() {
    static const std::array<std::string_view, kMostRows> names = [] {
        std::array<std::string_view, kMostRows> n{};
        // The row with id 0xFFFF ends the table. Rows past kMostRows are left out, and known_item
        // measures their names itself.
        for (std::size_t i = 0; i < n.size() && pfh_item_table[i].id != 0xFFFF; ++i) {
            n[i] = pfh_item_table[i].name;
        }
        return n;
    }();
    return names;
}

}  // namespace

bool shows_date(const Item& item) { return is_date(pfh_text::item_row(item.id), item); }

Known known_item(const Item& item) {
    const pfh_item_row* row = pfh_text::item_row(item.id);
    if (row == nullptr) return {{}, false, false};
    // The subtraction holds only because item_row returns a pointer into pfh_item_table itself; a
    // pointer to a copy of the row would give a meaningless index.
    const auto index = static_cast<std::size_t>(row - pfh_item_table);
    const std::string_view name = index < kMostRows ? row_names()[index] : std::string_view(row->name);
    return {name, true, is_date(row, item)};
}

// Returns the length of the text, which the overload below uses as the string's size. Its buffer
// of PFH_TEXT_SIZE bytes is the room to provide in `out`.
std::size_t item_text(const Item& item, char* out) {
    return pfh_text::item_text(item.id, static_cast<unsigned>(item.data.size()),
                               reinterpret_cast<const std::uint8_t*>(item.data.data()), out);
}

std::string item_text(const Item& item) {
    char text[PFH_TEXT_SIZE];
    // Both arguments are evaluated before the string is built, so `text` is filled by the time its
    // bytes are copied.
    return std::string(text, item_text(item, text));
}

}  // namespace reading
