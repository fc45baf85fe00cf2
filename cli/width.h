// width.h: the columns a terminal gives text, for padding and cutting it.
//
// A terminal gives a character no column (combining marks, zero-width
// characters), two (the wide characters of East Asian scripts, emoji) or
// one (the rest). The ranges here are the common blocks, not every code
// point's width: close enough that a padded column lines up and a cut line
// fits its terminal.
//
// The text measured is escaped text (see escape.h): valid UTF-8 and the
// escapes \\, \e, \t, \n, \r and \xNN, each escape as wide as it shows. A
// cut falls between characters, never inside an escape or a UTF-8 sequence.
#ifndef CLI_WIDTH_H_
#define CLI_WIDTH_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/escape.h"

namespace cli {

// The columns a terminal gives the code point `c`.
std::size_t char_columns(char32_t c);

// The columns of escaped text.
std::size_t columns(std::string_view escaped);

// Appends `bytes`, escaped, and then blanks up to `width` columns; longer
// text is not cut.
void append_escaped_padded(std::string& out, std::string_view bytes, std::size_t width, Escaping how = Escaping::text);

// Appends `bytes`, escaped, to the line in `out` that began at `line_start`,
// cut so that the line holds at most `width` columns (0: never cut). A cut
// text ends with `mark` (escaped text, as a rule one column: "…" or ">"),
// which counts in the width; text that fits is never marked. A mark of no
// width after the last character kept stays with it. A cut text always
// shows its mark: where the line leaves no room for it, all of the text
// goes and the mark takes the place of blanks the line ends with (keeping
// one before it), or, where there are too few, runs past the width.
void append_cut(std::string& out, std::size_t line_start, std::string_view bytes, std::size_t width,
                std::string_view mark = {}, Escaping how = Escaping::text);

// The same for escaped text already in `out`, from `text_start` to its end.
void cut_escaped(std::string& out, std::size_t line_start, std::size_t text_start, std::size_t width,
                 std::string_view mark = {});

}  // namespace cli

#endif  // CLI_WIDTH_H_
