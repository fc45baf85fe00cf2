// archive_bytes.cc: archives made for the tests (see archive_bytes.h).
#include "tests/archive_bytes.h"

#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

#include "tests/pfh_bytes.h"
#include "tests/program.h"

namespace archive_bytes {
namespace {

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string make(const std::string& format, const std::vector<Member>& members) {
    std::string recipe = "{\"format\": " + json_text(format) + ", \"members\": [";
    for (const Member& m : members) {
        // Only a finished member ends in a brace; before the first one the recipe ends in "[", so
        // no comma is put there.
        if (recipe.back() == '}') recipe += ", ";
        recipe += "{\"name\": " + json_text(m.name) + ", \"data\": " + json_text(m.data) +
                  ", \"repeat\": " + std::to_string(m.repeat) + ", \"mode\": " + std::to_string(m.mode) +
                  ", \"deflate\": " + (m.deflate ? "true" : "false") +
                  ", \"encrypted\": " + (m.encrypted ? "true" : "false") + "}";
    }
    recipe += "]}";
    const program::TempDir dir;
    program::write_file(dir.file("recipe.json"), recipe);
    int status = 0;
    std::string made = program::shell("python3 '" PFH_MAKE_ARCHIVE "' < '" + dir.file("recipe.json") + "'", &status);
    // A script killed by a signal has no exit status to read, hence WIFEXITED first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("make_archive.py failed");
    return made;
}

std::string letters(std::size_t size, std::uint32_t seed) {
    std::string s;
    for (std::uint32_t x = seed; s.size() < size;) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same letters on every host.
        // The low bits of such a generator repeat quickly, so the upper 16 choose the letter: seed
        // 1 gives 1103527590, then 16838, and 16838 % 26 = 16 is 'q'.
        x = x * 1103515245u + 12345u;
        s += static_cast<char>('a' + (x >> 16) % 26);
    }
    return s;
}

std::string compressed_pfh(unsigned type, const std::string& body, const std::string& user_name) {
    using pfh_bytes::item;
    std::string h =
        pfh_bytes::kMagic + item(1, pfh_bytes::le32(0x2b00)) + item(25, std::string(1, static_cast<char>(type)));
    if (!user_name.empty()) h += item(38, user_name);
    // These items go in as zeros at their full width, so filling in values later moves no offset.
    h += item(4, pfh_bytes::le32(0)) + item(9, pfh_bytes::le16(0)) + item(10, pfh_bytes::le16(0)) +
         item(11, pfh_bytes::le16(0)) + pfh_bytes::kTerminator;
    return pfh_bytes::completed(h, body);
}

// Both blocks must lie whole within the bytes and not overlap: a short block would change the
// length between the two replacements and shift what follows.
std::string swap_blocks(std::string bytes, std::size_t first, std::size_t second) {
    constexpr std::size_t kBlock = 256;
    const std::string a = bytes.substr(first, kBlock);
    bytes.replace(first, kBlock, bytes.substr(second, kBlock));
    bytes.replace(second, kBlock, a);
    return bytes;
}

}  // namespace archive_bytes
