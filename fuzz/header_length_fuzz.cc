// Fuzzes pfh_header_length on the input copied to a heap block of exactly its
// size: the result is -1 or a length L <= size, the same judgement that
// pfh_next_header makes of the same bytes in a file, and every item
// operation on a heap block of exactly L bytes stays inside it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_items.h"
#include "pfh/pfh.h"

namespace {

struct FreeBlock {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<std::uint8_t, FreeBlock>;

Block copy(const std::uint8_t* data, std::size_t size) {
    Block b(static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size)));
    if (b && size > 0) std::memcpy(b.get(), data, size);
    return b;
}

// What pfh_next_header makes of the bytes: the header's length, or -1.
long next_header_length(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return -2;
    std::fwrite(data, 1, size, f);
    std::rewind(f);
    std::int16_t length = 0;
    std::uint8_t* h = pfh_next_header(f, &length);
    std::fclose(f);
    std::free(h);
    return h != nullptr ? length : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Block input = copy(data, size);
    if (!input) return 0;
    const std::int32_t length = pfh_header_length(input.get(), size);
    if (length != -1 && (length < 5 || static_cast<std::size_t>(length) > size)) {
        fuzz_items::broken("a length outside the block");
    }
    const long reader = next_header_length(data, size);
    if (reader != -2 && reader != length) fuzz_items::broken("pfh_next_header judges the bytes otherwise");
    if (length > 0) {
        const auto l = static_cast<std::size_t>(length);
        Block h = copy(data, l);
        if (!h) return 0;
        fuzz_items::exercise(h.get(), l);
        if (pfh_header_length(h.get(), l) != length) fuzz_items::broken("the header alone gives another length");
        // Looking up ids that may be missing walks up to the first id-0 item.
        for (std::size_t i = 0; i + 1 < size && i < 16; i += 2) {
            pfh_find_item(static_cast<std::uint16_t>(data[i] | data[i + 1] << 8), h.get() + 2);
        }
    }
    return 0;
}
