// Fuzzes pfh_finish_header on an arbitrary file: it either completes the
// header (the body unchanged, the checksums right) or leaves the file
// exactly as it was.
#include <cstdio>
#include <string>

#include "fuzz/fuzz_items.h"
#include "pfh/pfh.h"

namespace {

// Writes the input to a temporary file, lets pfh_finish_header work on it in place, then reads it
// all back through contents and compares. A nonzero status demands identical bytes; zero demands
// the same length and body, and a header whose length and checksum agree with what is worked out
// here. The first broken property ends the run.
std::string contents(std::FILE* f) {
    std::fseek(f, 0, SEEK_END);
    std::string s(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    if (std::fread(s.data(), 1, s.size(), f) != s.size()) fuzz_items::broken("cannot read the file back");
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    const std::string before(reinterpret_cast<const char*>(data), size);
    const std::int16_t status = pfh_finish_header(f);
    std::string after = contents(f);
    std::fclose(f);
    if (status != 0) {
        if (after != before) fuzz_items::broken("a failed completion changed the file");
        return 0;
    }
    if (after.size() != before.size()) fuzz_items::broken("completion changed the file's length");
    auto* h = reinterpret_cast<std::uint8_t*>(after.data());
    // The pointer found is at the terminator's length byte, so one more byte reaches the body:
    // with no other items it is at offset 4 and the length is 5.
    const std::size_t length = static_cast<std::size_t>(pfh_find_item(0, h + 2) - h) + 1;
    if (after.compare(length, std::string::npos, before, length, std::string::npos) != 0) {
        fuzz_items::broken("completion changed the body");
    }
    if (length <= PFH_MAX_HEADER && pfh_header_length(h, after.size()) != static_cast<std::int32_t>(length)) {
        fuzz_items::broken("the readers end the completed header elsewhere than its body offset");
    }
    std::uint8_t stored[2];
    pfh_get_item(10, h, 2, stored);
    const std::uint8_t zero[2] = {0, 0};
    // The checksum counts its own two bytes as zero, so they are saved in stored first and blanked
    // before the sum.
    pfh_put_item(10, h, 2, zero);
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += h[i];
    if ((sum & 0xFFFF) != (stored[0] | stored[1] << 8u)) fuzz_items::broken("the header checksum is wrong");
    return 0;
}
