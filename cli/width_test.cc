// Tests of the columns a terminal gives text: padding and cutting.
#include "cli/width.h"

#include <gtest/gtest.h>

namespace {

const std::string kKanji = "\xe6\xbc\xa2", kAccent = "e\xcc\x81";

TEST(Width, PaddedByTheColumnsShown) {
    struct Case {
        std::string in;
        std::size_t width;
        std::string out;
    };
    const Case cases[] = {
        {"N0CALL", 8, "N0CALL  "},
        {"", 3, "   "},
        {"caf\xc3\xa9", 6, "caf\xc3\xa9  "},  // a kept UTF-8 sequence is one character
        {"a\x1b", 4, "a\\e "},                // an escape is as wide as it shows
        {"a\x9b", 4, "a\\x9b"},               // at the width: no blank
        {"LONGCALL", 6, "LONGCALL"},          // longer: not cut
        {"\x07", 0, "\\x07"},
        {kKanji + kKanji, 6, kKanji + kKanji + "  "},  // two columns each
        {kAccent + "x", 4, kAccent + "x  "},           // a combining mark takes none
    };
    for (const Case& c : cases) {
        std::string out = "|";
        cli::append_escaped_padded(out, c.in, c.width);
        EXPECT_EQ(out, "|" + c.out) << c.in;
    }
}

TEST(Width, CutBetweenCharactersWithTheMark) {
    struct Case {
        std::string in;
        std::size_t width;  // of the line, which holds "ab" already
        std::string mark, out;
    };
    const Case cases[] = {
        {"cdef", 6, "", "cdef"},  // fits: whole, no mark
        {"cdef", 6, ">", "cdef"},
        {"cdefg", 6, "", "cdef"},
        {"cdefg", 6, ">", "cde>"},
        {"cdefg", 6, "\xe2\x80\xa6", "cde\xe2\x80\xa6"},
        {kKanji + kKanji + kKanji, 6, ">", kKanji + ">"},  // a wide character is not split
        {kKanji + kKanji + kKanji, 7, ">", kKanji + kKanji + ">"},
        {"c" + kAccent + "fgh", 5, ">", "c" + kAccent + ">"},  // the mark of no width stays
        {"\x1b\x1b\x1b", 6, ">", "\\e>"},                      // an escape whole or not at all
        {"\x07\x07", 6, ">", ">"},
        {"cdefg", 0, ">", "cdefg"},  // 0: never cut
        {"cdefg", 2, ">", ">"},      // no room even for the mark: shown past the width
        {"cdefg", 1, ">", ">"},
    };
    for (const Case& c : cases) {
        std::string out = "ab";
        cli::append_cut(out, 0, c.in, c.width, c.mark);
        EXPECT_EQ(out, "ab" + c.out) << c.in << " " << c.width;
    }
    // A line of columns ending in blanks with no room left: the mark takes
    // the place of blanks, but one that parts it from the columns.
    struct Full {
        std::string line;
        std::size_t width;
        std::string out;
    };
    const Full full[] = {
        {"ab    ", 6, "ab   >"},
        {"ab    ", 5, "ab  >"},
        {"ab    ", 3, "ab >"},
        {"ab    ", 1, "ab >"},
        {"ab ", 3, "ab >"},
        {"ab    ", 7, "ab    >"},  // room for the mark alone
        {"ab    ", 4, "ab \xe2\x80\xa6"},
    };
    for (const Full& c : full) {
        std::string out = "|" + c.line;
        cli::append_cut(out, 1, "cdefg", c.width, c.width == 4 ? "\xe2\x80\xa6" : ">");
        EXPECT_EQ(out, "|" + c.out) << c.line << " " << c.width;
    }
    EXPECT_EQ(cli::columns("a" + kKanji + kAccent + "\\x07"), 8u);
}

}  // namespace
