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
// A call sign (an AX.25 call: the items source, destination, uploader and
// downloader) is printable ASCII alone, so escaping a call (Escaping::call)
// shows every byte from 0x80 up as \xNN too, valid UTF-8 or not: two calls
// that look alike are alike.
//
// The result is unambiguous: the original bytes can be read back from it.
#ifndef CLI_ESCAPE_H_
#define CLI_ESCAPE_H_

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/escape_table.h"
#include "pfh/pfh.h"

namespace cli {

enum class Escaping { text, call };

// How the text of item `id` is escaped: the call signs as calls.
constexpr Escaping escaping_of_item(unsigned id) {
    return id == PFH_ITEM_SOURCE || id == PFH_ITEM_DESTINATION || id == PFH_ITEM_AX25_UPLOADER ||
                   id == PFH_ITEM_AX25_DOWNLOADER
               ? Escaping::call
               : Escaping::text;
}

// The characters that are never shown as they are (kEscapedCharacters, in
// cli/escape_table.h, made from the Unicode Character Database by
// cli/escape_table.py): the controls (class Cc), the format characters
// (class Cf: the soft hyphen, the directional marks, embeddings, overrides
// and isolates, the zero-width spaces and joiners, the invisible operators,
// the byte order mark, the tag characters and the rest), the line and
// paragraph separators (Zl, Zp), every default-ignorable code point (the
// variation selectors, the combining grapheme joiner, the Hangul fillers,
// the Khmer inherent vowels, the code points kept for more of them), and
// the characters that draw as a blank or as nothing though they are no
// spaces (the Braille blank, U+2800, and the like). Shown, they would act
// on the terminal, or let one call sign or name pass for another. The
// manual pages describe this table.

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
void append_escaped(std::string& out, std::string_view bytes, Escaping how = Escaping::text);

// `bytes`, escaped.
std::string escape(std::string_view bytes, Escaping how = Escaping::text);

// Appends `bytes` as one CSV field: escaped (so no line break remains), and
// in quotes, each quote doubled, when it holds a comma or a quote. With
// `guard`, a field that begins with one of kFormulaStarts gets a leading '
// (inside the quotes), so that a spreadsheet shows it as text and never
// runs it as a formula; without, a script reads back the text as it is.
inline constexpr std::string_view kFormulaStarts = "=+-@\t\r";
void append_csv(std::string& out, std::string_view bytes, bool guard, Escaping how = Escaping::text);

// Appends `bytes` as the inside of a JSON string: quote and backslash
// escaped, tab, line feed and return as \t \n \r, valid UTF-8 kept,
// and as \uXXXX every other character of kEscapedCharacters (by code point;
// one beyond U+FFFF as its two surrogates, \udb40\udc01 for U+E0001) and
// every byte that is not part of valid UTF-8 (by its value: 0xE9 alone
// becomes \u00e9), as is, in a call, every byte from 0x80 up.
void append_json(std::string& out, std::string_view bytes, Escaping how = Escaping::text);

// True when `stream` is a terminal.
bool is_terminal(std::FILE* stream);

// `text` for `stream`: escaped when the stream is a terminal, as it is
// otherwise.
std::string escape_for(std::FILE* stream, std::string_view text);

}  // namespace cli

#endif  // CLI_ESCAPE_H_
