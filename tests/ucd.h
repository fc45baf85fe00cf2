// ucd.h: the code points of the Unicode Character Database that Debian's
// unicode-data installs, for tests that check every one of them, and the
// forms the tools show them in.
#ifndef TESTS_UCD_H_
#define TESTS_UCD_H_

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace ucd {

inline constexpr const char* kDerivedCoreProperties = "/usr/share/unicode/DerivedCoreProperties.txt";

// Every Default_Ignorable_Code_Point, in order; none when the file is not
// there.
inline std::vector<char32_t> default_ignorable() {
    std::vector<char32_t> points;
    std::ifstream f(kDerivedCoreProperties);
    for (std::string line; std::getline(f, line);) {
        const std::string data = line.substr(0, line.find('#'));
        const std::size_t semicolon = data.find(';');
        if (semicolon == std::string::npos || data.find("Default_Ignorable_Code_Point") == std::string::npos) continue;
        const std::string range = data.substr(0, semicolon);
        const std::size_t dots = range.find("..");
        const auto first = static_cast<char32_t>(std::stoul(range.substr(0, dots), nullptr, 16));
        const auto last =
            dots == std::string::npos ? first : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
        for (char32_t c = first; c <= last; ++c) points.push_back(c);
    }
    return points;
}

inline std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// "\xNN" for each byte, as escaping shows a character it never shows.
inline std::string hex_escaped(std::string_view bytes) {
    std::string out;
    for (const char b : bytes) {
        char e[5];
        std::snprintf(e, sizeof e, "\\x%02x", static_cast<unsigned char>(b));
        out += e;
    }
    return out;
}

// "\uXXXX", or its two surrogates beyond U+FFFF, as JSON shows it.
inline std::string json_escaped(char32_t c) {
    char e[16];
    if (c > 0xFFFF) {
        std::snprintf(e, sizeof e, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + ((c - 0x10000) >> 10)),
                      static_cast<unsigned>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        std::snprintf(e, sizeof e, "\\u%04x", static_cast<unsigned>(c));
    }
    return e;
}

// The code points of `points` that `out` does not show as the tests put
// them, each between brackets, escaped: "[\xNN...]".
inline std::vector<char32_t> not_shown_escaped(std::string_view out, const std::vector<char32_t>& points) {
    std::vector<char32_t> missing;
    for (const char32_t c : points) {
        if (out.find("[" + hex_escaped(utf8(c)) + "]") == std::string_view::npos) missing.push_back(c);
    }
    return missing;
}

}  // namespace ucd

#endif  // TESTS_UCD_H_
