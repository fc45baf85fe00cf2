// Fuzzes the splitter's reading loop: pfh_next_header until the end of a
// stream of arbitrary bytes, every item operation on each header returned.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_items.h"
#include "pfh/pfh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::rewind(f);
    while (std::feof(f) == 0) {
        const long before = std::ftell(f);
        std::int16_t length = 0;
        std::uint8_t* h = pfh_next_header(f, &length);
        const long after = std::ftell(f);
        if (h != nullptr) {
            if (after != before + length) fuzz_items::broken("the stream is not right behind the header");
            if (std::memcmp(h, data + before, static_cast<std::size_t>(length)) != 0) {
                fuzz_items::broken("the header differs from the stream's bytes");
            }
            fuzz_items::exercise(h, static_cast<std::size_t>(length));
            std::free(h);
        } else if (after == before && std::feof(f) == 0) {
            break;  // a header that cannot be read: the splitter stops here
        } else if (after - before > 256) {
            fuzz_items::broken("more than 256 bytes consumed without a header");
        }
    }
    std::fclose(f);
    return 0;
}
