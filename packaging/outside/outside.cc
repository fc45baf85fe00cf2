// A program outside the project that uses the installed PFH library: writes
// a header to a temporary file, reads it back and prints its title.
#include <pfh/pfh.h>

#include <cstdio>
#include <cstdlib>

int main() {
    std::FILE* f = std::tmpfile();
    pfh_fields fields;
    pfh_clear_fields(&fields);
    fields.title = "from outside";
    if (f == nullptr || pfh_write_header(&fields, f) != 0) return 1;
    std::rewind(f);
    std::int16_t length = 0;
    std::uint8_t* h = pfh_read_header(f, &length);
    if (h == nullptr) return 1;
    const std::uint8_t* title = pfh_find_item(34, h + 2);
    char text[PFH_TEXT_SIZE];
    pfh_item_text(34, *title, title + 1, text);
    std::printf("%s (%d bytes)\n", text, length);
    std::free(h);
    std::fclose(f);
    return 0;
}
