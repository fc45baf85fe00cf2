// width.cc: the columns a terminal gives text (see width.h).
#include "cli/width.h"

#include <algorithm>
#include <array>

#include "cli/escape.h"

namespace cli {
namespace {

struct Range {
    char32_t first, last;
};
constexpr std::array<Range, 19> kZeroWidth = {{
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2060, 0x2064}, {0x20D0, 0x20FF},
    {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
}};
constexpr std::array<Range, 15> kWide = {{
    {0x1100, 0x115F},
    {0x2E80, 0x3029},
    {0x302E, 0x303E},
    {0x3041, 0x3098},
    {0x309B, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x1F300, 0x1FAFF},
    {0x20000, 0x3FFFD},
}};

constexpr bool in(const auto& ranges, char32_t c) {
    return std::any_of(ranges.begin(), ranges.end(), [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// One unit of escaped text at `s[i]`: an escape (\\, \e, \xNN) or a whole
// UTF-8 character, which escaped text holds only when valid. Returns its
// length in bytes and sets `width` to its columns.
std::size_t unit(std::string_view s, std::size_t i, std::size_t& width) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (b == '\\') {
        n = i + 1 < s.size() && s[i + 1] == 'x' ? 4 : 2;
    } else if (b >= 0xC0) {
        n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    }
    n = std::min(n, s.size() - i);
    if (b < 0x80 || b == '\\') {
        width = n;
        return n;
    }
    char32_t c = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    width = char_columns(c);
    return n;
}

}  // namespace

std::size_t char_columns(char32_t c) {
    if (c == 0xFEFF || in(kZeroWidth, c)) return 0;
    return in(kWide, c) ? 2 : 1;
}

std::size_t columns(std::string_view s) {
    // Every byte of ASCII, an escape's too, is one column.
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++n, ++i;
            continue;
        }
        std::size_t w = 0;
        i += unit(s, i, w);
        n += w;
    }
    return n;
}

void append_escaped_padded(std::string& out, std::string_view bytes, std::size_t width, Escaping how) {
    const std::size_t start = out.size();
    append_escaped(out, bytes, how);
    const std::size_t used = columns(std::string_view(out).substr(start));
    if (used < width) out.append(width - used, ' ');
}

void append_cut(std::string& out, std::size_t line_start, std::string_view bytes, std::size_t width,
                std::string_view mark, Escaping how) {
    const std::size_t before = out.size();
    append_escaped(out, bytes, how);
    cut_escaped(out, line_start, before, width, mark);
}

void cut_escaped(std::string& out, std::size_t line_start, std::size_t before, std::size_t width,
                 std::string_view mark) {
    if (width == 0) return;
    const std::size_t used = columns(std::string_view(out).substr(line_start, before - line_start));
    const std::size_t text = columns(std::string_view(out).substr(before));
    if (used + text <= width) return;
    // Cut: the characters that leave room for the mark.
    const std::size_t mark_width = columns(mark);
    const std::size_t room = width > used + mark_width ? width - used - mark_width : 0;
    std::size_t i = before, taken = 0;
    while (i < out.size()) {
        std::size_t w = 0;
        const std::size_t n = unit(out, i, w);
        if (taken + w > room) break;
        taken += w;
        i += n;
    }
    out.resize(i);
    if (used + taken + mark_width > width && !mark.empty()) {
        // No room for even the mark: the text goes, and the mark takes the
        // place of blanks the line ends with, all but the one that parts it
        // from the columns before; where those are too few it runs past the
        // width, as those columns do already.
        out.resize(before);
        std::size_t over = used + mark_width - width;
        while (over > 0 && out.size() >= line_start + 2 && out.ends_with("  ")) out.pop_back(), --over;
    }
    out += mark;
}

}  // namespace cli
