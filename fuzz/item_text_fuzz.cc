// Fuzzes pfh_item_text with an arbitrary id, length and data: the text fits
// the buffer and no byte past the data is read (the sanitizer sees to that).
#include <cstring>
#include <vector>

#include "fuzz/fuzz_items.h"
#include "pfh/pfh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const auto id = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const unsigned length = data[2];
    if (size - 3 < length) return 0;
    const std::vector<std::uint8_t> item(data + 3, data + 3 + length);  // exactly the item's data
    std::vector<char> out(PFH_TEXT_SIZE + 1, '#');
    pfh_item_text(id, length, item.empty() ? nullptr : item.data(), out.data());
    if (out[PFH_TEXT_SIZE] != '#') fuzz_items::broken("the text ran past the buffer");
    if (std::memchr(out.data(), '\0', PFH_TEXT_SIZE) == nullptr) fuzz_items::broken("the text is not terminated");
    pfh_item_name(id);
    return 0;
}
