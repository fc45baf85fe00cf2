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
//                                except the C1 controls U+0080-U+009F and the
//                                invisible format characters (zero-width
//                                U+200B-U+200F, separators and bidirectional
//                                controls U+2028-U+202E, U+2060-U+2064,
//                                U+2066-U+2069, U+FEFF), which are shown as
//                                \xNN per byte, as is every byte not in valid
//                                UTF-8
//
// The result is unambiguous: the original bytes can be read back from it.
#ifndef CLI_ESCAPE_H_
#define CLI_ESCAPE_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace cli {

// Appends `bytes`, escaped, to `out`.
void append_escaped(std::string& out, std::string_view bytes);

// `bytes`, escaped.
std::string escape(std::string_view bytes);

// Appends `bytes` as the inside of a JSON string: quote and backslash
// escaped, tab, line feed and return as \t \n \r, valid UTF-8 kept,
// and as \uXXXX every other control character (C0, DEL, C1 and the
// bidirectional controls, by code point) and every byte that is not part of
// valid UTF-8 (by its value: 0xE9 alone becomes \u00e9).
void append_json(std::string& out, std::string_view bytes);

// True when `stream` is a terminal.
bool is_terminal(std::FILE* stream);

// `text` for `stream`: escaped when the stream is a terminal, as it is
// otherwise.
std::string escape_for(std::FILE* stream, std::string_view text);

}  // namespace cli

#endif  // CLI_ESCAPE_H_
