// Tests of the terminal escaping of text from files.
#include "cli/escape.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ucd.h"

namespace {

TEST(Escape, ShowsEveryByteThatCouldActOnATerminal) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"Satellite schedule 2027/1", "Satellite schedule 2027/1"},
        {"\x1b]2;pwned\a\x1b[2J", "\\e]2;pwned\\x07\\e[2J"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"back\\slash", "back\\\\slash"},
        {"\x7f", "\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},            // valid UTF-8 stays
        {"\xe2\x82\xac 5", "\xe2\x82\xac 5"},      // a three-byte sequence
        {"\xf0\x9f\x93\xa1", "\xf0\x9f\x93\xa1"},  // a four-byte sequence
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},  // C1 CSI in UTF-8
        {"\x9b"
         "2J",
         "\\x9b2J"},  // a lone C1 byte
        {"\xe2\x80\xae"
         "txt",
         "\\xe2\\x80\\xaetxt"},  // right-to-left override
        {"N0\xe2\x80\x8b"
         "CALL",
         "N0\\xe2\\x80\\x8bCALL"},  // zero-width space
        {"\xe2\x80\x8f"
         "A",
         "\\xe2\\x80\\x8fA"},  // right-to-left mark
        {"a\xe2\x80\xa8"
         "b",
         "a\\xe2\\x80\\xa8"
         "b"},  // line separator
        {"\xef\xbb\xbf"
         "T",
         "\\xef\\xbb\\xbfT"},                                           // byte order mark
        {"\xe2\x80\x94 \xe2\x80\xa9", "\xe2\x80\x94 \\xe2\\x80\\xa9"},  // a dash stays
        {"\xc0\xaf", "\\xc0\\xaf"},                                     // overlong form
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                            // a surrogate
        {"\xc3", "\\xc3"},                                              // cut off at the end
        {"\x82\x81", "\\x82\\x81"},                                     // CP437 text (DOS)
    };
    for (const Case& c : cases) EXPECT_EQ(cli::escape(c.in), c.out) << c.in;
}

// Every character of the table is escaped, whatever its length in UTF-8,
// and its neighbours outside the table are kept: each range checked at its
// ends and just beyond them.
TEST(Escape, EveryCharacterOfTheTableAndNoOther) {
    const auto utf8 = ucd::utf8;
    const auto hex = ucd::hex_escaped;
    for (const cli::CodeRange& r : cli::kEscapedCharacters) {
        for (const char32_t c : {r.first, r.last}) {
            SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<unsigned>(c));
            const std::string s = utf8(c);
            if (c >= 0x80) {
                EXPECT_EQ(cli::escape(s), hex(s));
            }
            EXPECT_NE(cli::escape(s), s);
        }
        for (const char32_t c : {r.first - 1, r.last + 1}) {
            if (c < 0x20 || c > 0x10FFFF || cli::is_escaped_character(c) || c == '\\') continue;
            SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<unsigned>(c));
            EXPECT_EQ(cli::escape(utf8(c)), utf8(c));
        }
    }
    // The characters a hostile title uses to hide or reorder text.
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"\xd8\x9c"
         "A",
         "\\xd8\\x9cA"},  // U+061C Arabic letter mark
        {"N0\xc2\xad"
         "CALL",
         "N0\\xc2\\xadCALL"},                                            // U+00AD soft hyphen
        {"\xe1\xa0\x8e", "\\xe1\\xa0\\x8e"},                             // U+180E Mongolian vowel separator
        {"\xe3\x85\xa4", "\\xe3\\x85\\xa4"},                             // U+3164 Hangul filler
        {"\xe1\x85\x9f\xe1\x85\xa0", "\\xe1\\x85\\x9f\\xe1\\x85\\xa0"},  // U+115F, U+1160
        {"\xef\xbe\xa0", "\\xef\\xbe\\xa0"},                             // U+FFA0 halfwidth Hangul filler
        {"\xef\xbf\xb9\xef\xbf\xbb", "\\xef\\xbf\\xb9\\xef\\xbf\\xbb"},  // U+FFF9, U+FFFB
        {"\xf3\xa0\x80\x80", "\\xf3\\xa0\\x80\\x80"},                    // U+E0000
        {"\xf3\xa0\x81\x81\xf3\xa0\x81\xbf", "\\xf3\\xa0\\x81\\x81\\xf3\\xa0\\x81\\xbf"},  // tags
        {"\xe2\x81\xaa", "\\xe2\\x81\\xaa"},           // U+206A inhibit symmetric swapping
        {"\xf3\xa0\x82\x80", "\\xf3\\xa0\\x82\\x80"},  // U+E0080 kept for more tags
        {"\xf3\xa1\x80\x80", "\xf3\xa1\x80\x80"},      // U+E1000 is a character shown
        // The variation selectors and other default-ignorable code points,
        // and what draws as a blank though it is no space.
        {"G9XAA\xcd\x8f", "G9XAA\\xcd\\x8f"},                            // U+034F combining grapheme joiner
        {"\xe1\x9e\xb4", "\\xe1\\x9e\\xb4"},                             // U+17B4 Khmer vowel inherent aq
        {"\xe1\xa0\x8b\xe1\xa0\x8f", "\\xe1\\xa0\\x8b\\xe1\\xa0\\x8f"},  // U+180B, U+180F
        {"\xef\xb8\x80\xef\xb8\x8f", "\\xef\\xb8\\x80\\xef\\xb8\\x8f"},  // U+FE00, U+FE0F
        {"\xf3\xa0\x84\x80\xf3\xa0\x87\xaf", "\\xf3\\xa0\\x84\\x80\\xf3\\xa0\\x87\\xaf"},  // U+E0100, U+E01EF
        {"\xe2\xa0\x80", "\\xe2\\xa0\\x80"},  // U+2800 Braille pattern blank
        {"\xe2\xa0\x81", "\xe2\xa0\x81"},     // U+2801 a Braille dot is shown
        {"\xc2\xa0", "\xc2\xa0"},             // U+00A0 a space is shown
        {"\xe3\x85\xa5", "\xe3\x85\xa5"},     // U+3165 a Hangul letter
    };
    for (const Case& c : cases) EXPECT_EQ(cli::escape(c.in), c.out) << c.in;
}

// Every default-ignorable code point of the database the system holds,
// shown \xNN per byte, and in JSON by its code point.
TEST(Escape, EveryDefaultIgnorableCodePoint) {
    const std::vector<char32_t> points = ucd::default_ignorable();
    if (points.empty()) GTEST_SKIP() << "no " << ucd::kDerivedCoreProperties;
    EXPECT_GT(points.size(), 4000u);
    for (const char32_t c : points) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<unsigned>(c));
        const std::string s = ucd::utf8(c);
        EXPECT_TRUE(cli::is_escaped_character(c));
        EXPECT_EQ(cli::escape(s), ucd::hex_escaped(s));
        std::string json;
        cli::append_json(json, s);
        EXPECT_EQ(json, ucd::json_escaped(c));
    }
}

// A call sign is printable ASCII: any other byte is shown as its \xNN, so
// a look-alike letter differs; JSON takes each such byte by its value.
TEST(Escape, CallSignsShowEveryByteOutsidePrintableAscii) {
    const struct {
        std::string in, shown, json;
    } cases[] = {
        {"G9XAA", "G9XAA", "G9XAA"},
        {"G9X\xd0\x90"
         "A",
         "G9X\\xd0\\x90A", "G9X\\u00d0\\u0090A"},  // a Cyrillic A
        {"G9XAA\xcd\x8f", "G9XAA\\xcd\\x8f", "G9XAA\\u00cd\\u008f"},
        {"G0\\K\t\x1b\xff", "G0\\\\K\\t\\e\\xff", "G0\\\\K\\t\\u001b\\u00ff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::escape(c.in, cli::Escaping::call), c.shown) << c.in;
        std::string csv, json;
        cli::append_csv(csv, c.in, false, cli::Escaping::call);
        EXPECT_EQ(csv, c.shown) << c.in;
        cli::append_json(json, c.in, cli::Escaping::call);
        EXPECT_EQ(json, c.json) << c.in;
    }
    EXPECT_EQ(cli::escaping_of_item(PFH_ITEM_AX25_DOWNLOADER), cli::Escaping::call);
    EXPECT_EQ(cli::escaping_of_item(PFH_ITEM_TITLE), cli::Escaping::text);
}

TEST(Escape, AppendsToWhatIsThere) {
    std::string out = "title: ";
    cli::append_escaped(out, "\x1b[31m");
    EXPECT_EQ(out, "title: \\e[31m");
}

TEST(Escape, JsonStringsFromBytes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"say \"hi\" \\ bye", "say \\\"hi\\\" \\\\ bye"},
        {"\x1b[2J\a\t\n\r", "\\u001b[2J\\u0007\\t\\n\\r"},
        {std::string("\0", 1), "\\u0000"},
        {"\x7f", "\\u007f"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // valid UTF-8 stays
        {"caf\xe9", "caf\\u00e9"},                                 // Latin-1 is not UTF-8
        {"\xc2\x9b", "\\u009b"},                                   // C1 control, by code point
        {"\xe2\x80\xae", "\\u202e"},                               // bidirectional control
        {"\xd8\x9c", "\\u061c"},                                   // Arabic letter mark
        {"\xf3\xa0\x80\x81", "\\udb40\\udc01"},                    // a tag: two surrogates
        {"\xc0\xaf", "\\u00c0\\u00af"},                            // overlong form
    };
    for (const Case& c : cases) {
        std::string out;
        cli::append_json(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

// Plain text is taken several bytes at a time: every byte value, at every
// place of a run of plain text longer than two such steps, is escaped as it
// is alone, and the plain text around it stays.
TEST(Escape, EveryByteAnywhereInPlainText) {
    const std::string plain = "ABCDEFGHIJKLMNOPQRSTUVW";
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        std::string json_alone;
        cli::append_json(json_alone, byte);
        for (std::size_t at = 0; at <= plain.size(); ++at) {
            SCOPED_TRACE(testing::Message() << "byte " << value << " at " << at);
            const std::string in = plain.substr(0, at) + byte + plain.substr(at);
            EXPECT_EQ(cli::escape(in), plain.substr(0, at) + cli::escape(byte) + plain.substr(at));
            std::string json;
            cli::append_json(json, in);
            EXPECT_EQ(json, plain.substr(0, at) + json_alone + plain.substr(at));
        }
    }
}

// The CSV field of one pass against the plain one: the text escaped, with
// the guard a ' in front when the text begins with = + - @, a tab or a
// return, then quoted, its quotes doubled, when the escaped text holds a
// comma or a quote; on edge cases and on random bytes drawn mostly from
// those that matter (commas, quotes, backslashes, controls, parts of UTF-8,
// the starts of formulas), with and without the guard.
TEST(Escape, CsvFieldsAsEscapingThenQuotingGivesThem) {
    const auto reference = [](std::string_view s, bool guard) {
        std::string e = cli::escape(s);
        if (guard && !s.empty() && std::string_view("=+-@\t\r").find(s[0]) != std::string_view::npos) e = "'" + e;
        if (e.find_first_of(",\"") == std::string::npos) return e;
        std::string out = "\"";
        for (char c : e) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    const auto field = [](std::string_view s, bool guard) {
        std::string out = "before|";
        cli::append_csv(out, s, guard);
        return out;
    };
    const char* const kEdges[] = {"",
                                  ",",
                                  "\"",
                                  "\"\"",
                                  "a,b",
                                  "plain text",
                                  "\\",
                                  "\\,",
                                  "\x1b[2J,",
                                  "caf\xc3\xa9,",
                                  "\xe2\x80\x8b\"",
                                  "\xff,\xfe",
                                  "12345678,12345678\"",
                                  "\r\n",
                                  "12345678901234567890",
                                  "=1+1",
                                  "+1",
                                  "-1",
                                  "@SUM(A1)",
                                  "\tx",
                                  "\rx",
                                  "=HYPERLINK(\"http://x.example/\",\"x\")",
                                  "a=b",
                                  " =1",
                                  "'=1"};
    for (const bool guard : {true, false}) {
        for (const char* edge : kEdges) EXPECT_EQ(field(edge, guard), "before|" + reference(edge, guard)) << edge;
        std::string zero("a\0,", 3);
        EXPECT_EQ(field(zero, guard), "before|" + reference(zero, guard));
    }
    EXPECT_EQ(field("=1+1", true), "before|'=1+1");
    EXPECT_EQ(field("=HYPERLINK(\"a\",\"b\")", true), "before|\"'=HYPERLINK(\"\"a\"\",\"\"b\"\")\"");
    EXPECT_EQ(field("\tx", true), "before|'\\tx");
    std::mt19937 random(29);
    const std::string kBytes = std::string(",\"\\\t\r\n\x1b\x7f\xc3\xa9\xe2\x80\x8b\xf0\x9f\x98\x80\xff", 19) +
                               std::string(1, '\0') + "abcXYZ 09=+-@";
    for (int i = 0; i < 20000; ++i) {
        std::string s(random() % 40, ' ');
        for (char& c : s) c = random() % 4 == 0 ? static_cast<char>(random()) : kBytes[random() % kBytes.size()];
        const bool guard = i % 2 == 0;
        ASSERT_EQ(field(s, guard), "before|" + reference(s, guard)) << testing::PrintToString(s);
    }
}

}  // namespace
