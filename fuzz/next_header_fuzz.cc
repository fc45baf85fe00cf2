// Fuzzes the splitter's reading loop: pfh_next_header until the end of a
// stream of arbitrary bytes, every item operation on each header returned;
// and the same loop with the stream's buffer ending anywhere, which must give
// what an unbuffered stream gives.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_items.h"
#include "pfh/pfh.h"

namespace {

// What one call left: the header's length (-1 for none) and the position.
struct Step {
    int length;
    long after;
    bool operator==(const Step&) const = default;
};

// The loop's steps on `data` through a stream with a buffer of `buffer`
// bytes (0: unbuffered).
std::vector<Step> steps(const std::uint8_t* data, std::size_t size, std::size_t buffer) {
    std::vector<Step> out;
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return out;
    std::fwrite(data, 1, size, f);
    std::rewind(f);
    if (buffer == 0)
        std::setvbuf(f, nullptr, _IONBF, 0);
    else
        std::setvbuf(f, nullptr, _IOFBF, buffer);
    while (std::feof(f) == 0) {
        std::int16_t length = 0;
        std::uint8_t* h = pfh_next_header(f, &length);
        out.push_back({h != nullptr ? length : -1, std::ftell(f)});
        std::free(h);
        if (out.size() > 1 && out.back().length < 0 && out.back().after == out[out.size() - 2].after) break;
        if (out.size() == 1 && out.back().length < 0 && out.back().after == 0 && std::feof(f) == 0) break;
    }
    std::fclose(f);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && steps(data, size, 0) != steps(data, size, 1 + data[0] % 300)) {
        fuzz_items::broken("a buffered stream reads otherwise than an unbuffered one");
    }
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
