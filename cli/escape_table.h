// escape_table.h: the characters that escaping never shows as they are
// (see escape.h). Made by escape_table.py from the Unicode Character
// Database 15.0.0; do not edit, run the script again.
#ifndef CLI_ESCAPE_TABLE_H_
#define CLI_ESCAPE_TABLE_H_

#include <array>

namespace cli {

inline constexpr const char* kUnicodeVersion = "15.0.0";

struct CodeRange {
    char32_t first;
    char32_t last;  // inclusive
};

inline constexpr std::array<CodeRange, 32> kEscapedCharacters = {{
    {0x0000, 0x001F},    // control .. control
    {0x007F, 0x009F},    // control .. control
    {0x00AD, 0x00AD},    // soft hyphen
    {0x034F, 0x034F},    // combining grapheme joiner
    {0x0600, 0x0605},    // arabic number sign .. arabic number mark above
    {0x061C, 0x061C},    // arabic letter mark
    {0x06DD, 0x06DD},    // arabic end of ayah
    {0x070F, 0x070F},    // syriac abbreviation mark
    {0x0890, 0x0891},    // arabic pound mark above .. arabic piastre mark above
    {0x08E2, 0x08E2},    // arabic disputed end of ayah
    {0x115F, 0x1160},    // hangul choseong filler .. hangul jungseong filler
    {0x17B4, 0x17B5},    // khmer vowel inherent aq .. khmer vowel inherent aa
    {0x180B, 0x180F},    // mongolian free variation selector one .. mongolian free variation selector four
    {0x200B, 0x200F},    // zero width space .. right-to-left mark
    {0x2028, 0x202E},    // line separator .. right-to-left override
    {0x2060, 0x206F},    // word joiner .. nominal digit shapes
    {0x2800, 0x2800},    // braille pattern blank
    {0x303F, 0x303F},    // ideographic half fill space
    {0x3164, 0x3164},    // hangul filler
    {0xFE00, 0xFE0F},    // variation selector-1 .. variation selector-16
    {0xFEFF, 0xFEFF},    // zero width no-break space
    {0xFFA0, 0xFFA0},    // halfwidth hangul filler
    {0xFFF0, 0xFFFB},    // unassigned .. interlinear annotation terminator
    {0x110BD, 0x110BD},  // kaithi number sign
    {0x110CD, 0x110CD},  // kaithi number sign above
    {0x13430, 0x1343F},  // egyptian hieroglyph vertical joiner .. egyptian hieroglyph end walled enclosure
    {0x13441, 0x13442},  // egyptian hieroglyph full blank .. egyptian hieroglyph half blank
    {0x16FE4, 0x16FE4},  // khitan small script filler
    {0x1BCA0, 0x1BCA3},  // shorthand format letter overlap .. shorthand format up step
    {0x1D159, 0x1D159},  // musical symbol null notehead
    {0x1D173, 0x1D17A},  // musical symbol begin beam .. musical symbol end phrase
    {0xE0000, 0xE0FFF},  // unassigned .. unassigned
}};

}  // namespace cli

#endif  // CLI_ESCAPE_TABLE_H_
