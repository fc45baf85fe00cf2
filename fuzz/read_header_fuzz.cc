// Fuzzes pfh_read_header on an arbitrary file, then every item operation on
// the header it returns.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_items.h"
#include "pfh/pfh.h"

// Puts the input in a temporary file, has the library read a header from it, and compares that
// with the input's first bytes before trying the item operations.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::rewind(f);
    pfh_is_header(f);
    std::rewind(f);
    std::int16_t length = 0;
    if (std::uint8_t* h = pfh_read_header(f, &length)) {
        // A negative length becomes a huge size_t and fails the first test, so memcmp stays inside
        // the input.
        if (static_cast<std::size_t>(length) > size || std::memcmp(h, data, static_cast<std::size_t>(length)) != 0) {
            fuzz_items::broken("the header differs from the file's bytes");
        }
        fuzz_items::exercise(h, static_cast<std::size_t>(length));
        std::free(h);
    }
    std::fclose(f);
    return 0;
}
