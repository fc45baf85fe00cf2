// escape.h: showing text from files on a terminal.
//
// Titles, call signs and file names in PFH files come from strangers over
// the air. Shown as they are, their control bytes would act on the
// terminal (set its title, clear the screen, move the cursor), so every
// text from a file is shown through escape(), which keeps printable text as
// it is and shows every other byte as a visible escape:
//
//   backslash                    \\ (two backslashes)
//   tab, line feed, return, ESC  \t \n \r \e
//   other bytes 0x00-0x1F, 0x7F  \xNN (two lower-case hexadecimal digits)
//   bytes 0x80-0xFF              kept where they form valid UTF-8 (shortest
//                                form, no surrogates, at most U+10FFFF),
//                                except the characters of kEscapedCharacters
//                                below, which are shown as \xNN per byte, as
//                                is every byte not in valid UTF-8
//
// The result is unambiguous: the original bytes can be read back from it.
#ifndef CLI_ESCAPE_H_
#define CLI_ESCAPE_H_

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace cli {

struct CodeRange {
    char32_t first;
    char32_t last;  // inclusive
};

// The characters that are never shown as they are, in order: the controls
// (class Cc), the format characters (class Cf: the soft hyphen, the
// directional marks, embeddings, overrides and isolates, the zero-width
// spaces and joiners, the invisible operators, the byte order mark, the
// interlinear annotation marks, the tag characters and the other invisible
// formatting of the scripts), the line and paragraph separators (Zl, Zp),
// and the fillers that show as nothing (U+115F, U+1160, U+3164, U+FFA0).
// Shown, they would act on the terminal, or let one call sign or name pass
// for another. The manual pages describe this table.
inline constexpr std::array<CodeRange, 25> kEscapedCharacters = {{
    {0x0000, 0x001F},    // C0 controls
    {0x007F, 0x009F},    // DEL, C1 controls
    {0x00AD, 0x00AD},    // soft hyphen
    {0x0600, 0x0605},    // Arabic number signs
    {0x061C, 0x061C},    // Arabic letter mark
    {0x06DD, 0x06DD},    // Arabic end of ayah
    {0x070F, 0x070F},    // Syriac abbreviation mark
    {0x0890, 0x0891},    // Arabic pound and piastre marks above
    {0x08E2, 0x08E2},    // Arabic disputed end of ayah
    {0x115F, 0x1160},    // Hangul choseong and jungseong fillers
    {0x180E, 0x180E},    // Mongolian vowel separator
    {0x200B, 0x200F},    // zero-width space, non-joiner, joiner; LRM, RLM
    {0x2028, 0x202E},    // line and paragraph separators; embeddings, overrides
    {0x2060, 0x2064},    // word joiner, invisible operators
    {0x2066, 0x206F},    // isolates; deprecated format characters
    {0x3164, 0x3164},    // Hangul filler
    {0xFEFF, 0xFEFF},    // zero-width no-break space (byte order mark)
    {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
    {0xFFF9, 0xFFFB},    // interlinear annotation marks
    {0x110BD, 0x110BD},  // Kaithi number sign
    {0x110CD, 0x110CD},  // Kaithi number sign above
    {0x13430, 0x1343F},  // Egyptian hieroglyph format controls
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical symbol format controls
    {0xE0000, 0xE007F},  // tags
}};

// True when `c` is in kEscapedCharacters.
constexpr bool is_escaped_character(char32_t c) {
    std::size_t low = 0, high = kEscapedCharacters.size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (c < kEscapedCharacters[mid].first) {
            high = mid;
        } else if (c > kEscapedCharacters[mid].last) {
            low = mid + 1;
        } else {
            return true;
        }
    }
    return false;
}

// Appends `bytes`, escaped, to `out`.
void append_escaped(std::string& out, std::string_view bytes);

// `bytes`, escaped.
std::string escape(std::string_view bytes);

// Appends `bytes` as one CSV field: escaped (so no line break remains), and
// in quotes, each quote doubled, when it holds a comma or a quote. With
// `guard`, a field that begins with one of kFormulaStarts gets a leading '
// (inside the quotes), so that a spreadsheet shows it as text and never
// runs it as a formula; without, a script reads back the text as it is.
inline constexpr std::string_view kFormulaStarts = "=+-@\t\r";
void append_csv(std::string& out, std::string_view bytes, bool guard);

// Appends `bytes` as the inside of a JSON string: quote and backslash
// escaped, tab, line feed and return as \t \n \r, valid UTF-8 kept,
// and as \uXXXX every other character of kEscapedCharacters (by code point;
// one beyond U+FFFF as its two surrogates, \udb40\udc01 for U+E0001) and
// every byte that is not part of valid UTF-8 (by its value: 0xE9 alone
// becomes \u00e9).
void append_json(std::string& out, std::string_view bytes);

// True when `stream` is a terminal.
bool is_terminal(std::FILE* stream);

// `text` for `stream`: escaped when the stream is a terminal, as it is
// otherwise.
std::string escape_for(std::FILE* stream, std::string_view text);

}  // namespace cli

#endif  // CLI_ESCAPE_H_
