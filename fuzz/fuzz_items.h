// fuzz_items.h: runs every item operation on a header that a reader
// returned, and checks what must hold of any such header.
#ifndef FUZZ_FUZZ_ITEMS_H_
#define FUZZ_FUZZ_ITEMS_H_

#include <cstdlib>
#include <cstring>

#include "pfh/format.h"
#include "pfh/pfh.h"

namespace fuzz_items {

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// `h` holds a header of `length` bytes as a reader returned it.
inline void exercise(std::uint8_t* h, std::size_t length) {
    using namespace pfh_format;
    if (length < kSmallestHeader || !has_magic(h)) broken("a returned header lacks the magic");
    if (!is_terminator(h + length - kItemHead)) broken("a returned header lacks its terminator");
    std::uint32_t value = 0;
    pfh_file_number(h, &value);
    pfh_upload_time(h, &value);
    // Every item in the header, as the walk of item access sees them.
    std::uint8_t buffer[256];
    for (const std::uint8_t* p = h + kFirstItem;; p += kItemHead + item_length(p)) {
        const std::uint16_t id = item_id(p);
        const std::uint8_t* ref = pfh_find_item(id, h + kFirstItem);
        if (ref == nullptr || ref > p + 2) broken("an item cannot be found");
        char text[PFH_TEXT_SIZE];
        pfh_item_text(id, *ref, ref + 1, text);
        if (std::strlen(text) >= PFH_TEXT_SIZE) broken("an item text is too long");
        pfh_item_name(id);
        if (pfh_get_item(id, h, *ref, buffer) != 0) broken("an item cannot be read whole");
        if (pfh_put_item(id, h, *ref, buffer) != 0) broken("an item cannot be written whole");
        if (*ref < 255 && pfh_get_item(id, h, *ref + 1u, buffer) != -2) broken("a too long read succeeds");
        if (id == 0) break;
    }
}

}  // namespace fuzz_items

#endif  // FUZZ_FUZZ_ITEMS_H_
