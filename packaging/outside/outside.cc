// A C++ program outside the project that uses the installed PFH library:
// writes a header to a temporary file and reads it back, then reads a
// directory file of headers back to back with pfh_next_header, and prints the
// titles and the number of headers.
// Usage: outside_cc FILE
#include <pfh/pfh.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
struct FreeBlock {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<std::uint8_t, FreeBlock>;

std::array<char, PFH_TEXT_SIZE> title_of(const std::uint8_t* header) {
    std::array<char, PFH_TEXT_SIZE> text{};
    if (const std::uint8_t* title = pfh_find_item(PFH_ITEM_TITLE, header + 2)) {
        pfh_item_text(PFH_ITEM_TITLE, *title, title + 1, text.data());
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    File made(std::tmpfile());
    pfh_fields fields;
    pfh_clear_fields(&fields);
    fields.title = "from outside";
    if (!made || pfh_write_header(&fields, made.get()) != 0) return 1;
    std::rewind(made.get());
    std::int16_t length = 0;
    Block h(pfh_read_header(made.get(), &length));
    if (!h) return 1;
    std::printf("%s (%d bytes)\n", title_of(h.get()).data(), length);

    File directory(std::fopen(argv[1], "rb"));
    if (!directory) return 2;
    long headers = 0;
    std::array<char, PFH_TEXT_SIZE> first{};
    while (Block next{pfh_next_header(directory.get(), &length)}) {
        if (headers++ == 0) first = title_of(next.get());
    }
    std::printf("%ld headers; the first: %s\n", headers, first.data());
    return 0;
}
