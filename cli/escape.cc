// escape.cc: showing text from files on a terminal (see escape.h).
#include "cli/escape.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace cli {
namespace {

constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

void append_hex(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

// The length of the valid UTF-8 sequence at the start of `s` (2 to 4), and
// its code point; 0 when `s` does not begin with one.
std::size_t utf8_sequence(std::string_view s, char32_t* code) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t n = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, c = b0 & 0x1F, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, c = b0 & 0x0F, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, c = b0 & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        c = c << 6 | (b & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *code = c;
    return n;
}

static_assert(
    [] {
        for (std::size_t i = 0; i < kEscapedCharacters.size(); ++i) {
            if (kEscapedCharacters[i].first > kEscapedCharacters[i].last) return false;
            if (i > 0 && kEscapedCharacters[i].first <= kEscapedCharacters[i - 1].last + 1) return false;
        }
        return true;
    }(),
    "kEscapedCharacters: ranges in order, apart and not touching");

// True when one of the eight bytes of `word` is below 0x20, is 0x7F or
// above, or is one of the specials (each repeated in all eight bytes): the
// byte-wise tests of append_plain, eight bytes at a time.
constexpr bool word_has_special(std::uint64_t word, std::uint64_t special1, std::uint64_t special2,
                                std::uint64_t special3) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word & kHigh;
    return (below_space | (word & kHigh) | has_zero(word ^ (0x7F * kOnes)) | has_zero(word ^ special1) |
            has_zero(word ^ special2) | has_zero(word ^ special3)) != 0;
}

// Appends the run of printable ASCII at the start of `s` that holds none of
// the specials; returns its length.
std::size_t append_plain(std::string& out, std::string_view s, char special1, char special2, char special3 = '\\') {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t repeated1 = static_cast<unsigned char>(special1) * kOnes;
    const std::uint64_t repeated2 = static_cast<unsigned char>(special2) * kOnes;
    const std::uint64_t repeated3 = static_cast<unsigned char>(special3) * kOnes;
    std::size_t n = 0;
    for (std::uint64_t word = 0; n + sizeof word <= s.size(); n += sizeof word) {
        std::memcpy(&word, s.data() + n, sizeof word);
        if (word_has_special(word, repeated1, repeated2, repeated3)) break;
    }
    while (n < s.size()) {
        const auto c = static_cast<unsigned char>(s[n]);
        if (c < 0x20 || c >= 0x7F || c == static_cast<unsigned char>(special1) ||
            c == static_cast<unsigned char>(special2) || c == static_cast<unsigned char>(special3)) {
            break;
        }
        ++n;
    }
    out.append(s.data(), n);
    return n;
}

// The escape that both forms give a tab, a line feed and a return, or
// nothing for another byte.
const char* line_escape(unsigned char c) {
    switch (c) {
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\r': return "\\r";
        default: return nullptr;
    }
}

}  // namespace

namespace {

// append_escaped, and with `csv` the CSV field: a comma or a quote (which
// no escape holds) makes the field quoted, its quotes doubled, in the same
// pass.
void escape_into(std::string& out, std::string_view bytes, bool csv, Escaping how, bool guard = false) {
    const std::size_t start = out.size();
    if (guard && !bytes.empty() && kFormulaStarts.find(bytes.front()) != std::string_view::npos) out += '\'';
    bool quoted = false;
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t run =
                csv ? append_plain(out, bytes.substr(i), ',', '"') : append_plain(out, bytes.substr(i), '\\', '\\');
            run > 0) {
            i += run;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        if (csv && (c == ',' || c == '"')) {
            if (c == '"') out += '"';
            out += static_cast<char>(c);
            quoted = true;
            ++i;
            continue;
        }
        if (const char* e = c == 0x1B ? "\\e" : line_escape(c)) {
            out += e;
            ++i;
            continue;
        }
        char32_t code = 0;
        const std::size_t n = c >= 0x80 && how == Escaping::text ? utf8_sequence(bytes.substr(i), &code) : 0;
        if (n == 0 || is_escaped_character(code)) {
            const std::size_t end = n == 0 ? i + 1 : i + n;
            for (; i < end; ++i) append_hex(out, static_cast<unsigned char>(bytes[i]));
            continue;
        }
        out.append(bytes.substr(i, n));
        i += n;
    }
    if (quoted) {
        out.insert(start, 1, '"');
        out += '"';
    }
}

}  // namespace

void append_escaped(std::string& out, std::string_view bytes, Escaping how) { escape_into(out, bytes, false, how); }

void append_csv(std::string& out, std::string_view bytes, bool guard, Escaping how) {
    escape_into(out, bytes, true, how, guard);
}

void append_json(std::string& out, std::string_view bytes, Escaping how) {
    const auto code_escape = [&out](char32_t c) {
        out += "\\u00";
        out += kHex[c >> 4 & 0x0F];
        out += kHex[c & 0x0F];
    };
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t run = append_plain(out, bytes.substr(i), '"', '\\'); run > 0) {
            i += run;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (const char* e = line_escape(c)) {
            out += e;
            ++i;
            continue;
        }
        char32_t code = 0;
        const std::size_t n = c >= 0x80 && how == Escaping::text ? utf8_sequence(bytes.substr(i), &code) : 0;
        if (n == 0) {
            code_escape(c);  // a byte that is not UTF-8: the code point of its value
            ++i;
        } else if (is_escaped_character(code)) {
            const auto unit = [&out](char32_t u) {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4) out += kHex[u >> shift & 0x0F];
            };
            if (code > 0xFFFF) {
                unit(0xD800 + ((code - 0x10000) >> 10));
                unit(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                unit(code);
            }
            i += n;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
}

std::string escape(std::string_view bytes, Escaping how) {
    std::string out;
    out.reserve(bytes.size());
    append_escaped(out, bytes, how);
    return out;
}

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

std::string escape_for(std::FILE* stream, std::string_view text) {
    return is_terminal(stream) ? escape(text) : std::string(text);
}

}  // namespace cli
