// Tests of the readers of option values.
#include "cli/values.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of texts through the four readers and compares the value or the exact reason. Where
// a table has an ok column, values are compared only for accepted texts, so the zeros beside
// refused ones are fillers. The tables gather around the limits: the largest value and one beyond
// it, empty text, stray signs and blanks, and calendar edges. The expectations do not stop a test,
// so one run shows each failing text.
TEST(Values, Numbers) {
    struct Case {
        std::string_view text;
        std::uint64_t max;
        bool ok;
        std::uint64_t value;
    };
    // 255 passes because 25 is not above (255 - 5) / 10 = 25, and 256 fails because 25 is above
    // (255 - 6) / 10 = 24. The last three texts try the same edge at 64 bits, where the two
    // refused ones would wrap to 0 if their digits were simply added up.
    const Case cases[] = {
        {"0", 255, true, 0},
        {"255", 255, true, 255},
        {"256", 255, false, 0},
        {"0x0c", 255, true, 12},
        {"0XfF", 255, true, 255},
        {"0x100", 255, false, 0},
        {"007", 255, true, 7},
        {"", 255, false, 0},
        {"0x", 255, false, 0},
        {"+1", 255, false, 0},
        {"-1", 255, false, 0},
        {" 1", 255, false, 0},
        {"1 ", 255, false, 0},
        {"12x", 255, false, 0},
        {"1a", 255, false, 0},
        {"4294967295", 0xFFFFFFFF, true, 0xFFFFFFFF},
        {"4294967296", 0xFFFFFFFF, false, 0},
        {"18446744073709551615", ~std::uint64_t{0}, true, ~std::uint64_t{0}},
        {"18446744073709551616", ~std::uint64_t{0}, false, 0},
        {"0x10000000000000000", ~std::uint64_t{0}, false, 0},
    };
    for (const Case& c : cases) {
        const auto v = cli::parse_number(c.text, c.max);
        EXPECT_EQ(static_cast<bool>(v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.value, c.value) << c.text;
        }
    }
    EXPECT_EQ(cli::parse_number("300", 255).error, "not a number from 0 to 255");
}

TEST(Values, FileNumbersAreHexadecimal) {
    struct Case {
        std::string_view text;
        bool ok;
        std::uint32_t value;
    };
    // Here 10 means 16, prefix or not. 0000000000ff has twelve digits and still passes, because
    // leading zeros leave the value at 0. In 0x-1 the prefix is taken off first, and the minus is
    // then no digit.
    const Case cases[] = {
        {"2b00", true, 0x2b00},
        {"0x2b00", true, 0x2b00},
        {"0X2B00", true, 0x2b00},
        {"10", true, 0x10},
        {"ffffffff", true, 0xFFFFFFFF},
        {"100000000", false, 0},
        {"0000000000ff", true, 0xff},
        {"", false, 0},
        {"0x", false, 0},
        {"g", false, 0},
        {"-1", false, 0},
        {"0x-1", false, 0},
        {"12 ", false, 0},
    };
    for (const Case& c : cases) {
        const auto v = cli::parse_file_number(c.text);
        EXPECT_EQ(static_cast<bool>(v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.value, c.value) << c.text;
        }
    }
    EXPECT_EQ(cli::parse_file_number("12x").error, "not a hexadecimal file number from 0 to ffffffff");
}

TEST(Values, FileNumberRanges) {
    struct Case {
        std::string_view text;
        bool ok;
        std::uint32_t first, last;
    };
    // The text is cut at its first dash, so 1--2 leaves -2 and 1-2-3 leaves 2-3 as the last
    // number, and neither is hexadecimal. An open end becomes 0 or ffffffff, but a dash with
    // nothing on either side is refused.
    const Case cases[] = {
        {"2b00-2bff", true, 0x2b00, 0x2bff},
        {"0x10-0x20", true, 0x10, 0x20},
        {"10-10", true, 0x10, 0x10},
        {"2b00", true, 0x2b00, 0x2b00},
        {"2b00-", true, 0x2b00, 0xFFFFFFFF},
        {"-ff", true, 0, 0xff},
        {"20-10", false, 0, 0},
        {"-", false, 0, 0},
        {"", false, 0, 0},
        {"1--2", false, 0, 0},
        {"1-2-3", false, 0, 0},
        {"x-2", false, 0, 0},
        {"1-100000000", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto v = cli::parse_file_number_range(c.text);
        EXPECT_EQ(static_cast<bool>(v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.value.first, c.first) << c.text;
            EXPECT_EQ(v.value.last, c.last) << c.text;
        }
    }
    EXPECT_EQ(cli::parse_file_number_range("20-10").error, "the first file number is greater than the last");
    // The letters are all hexadecimal digits; the second dash is what spoils this text.
    EXPECT_EQ(cli::parse_file_number_range("a-b-c").error, "not a range N-M, N-, -M or N of hexadecimal file numbers");
}

// In a range, hexadecimal digits beyond 32 bits are a number out of range,
// not a malformed range; with other trouble in the text the form is at fault.
TEST(Values, FileNumbersOutOfRange) {
    const std::string out_of_range = "file number out of range (at most ffffffff)";
    const std::string not_a_range = "not a range N-M, N-, -M or N of hexadecimal file numbers";
    struct Case {
        std::string_view text;
        // Refers to one of the two strings above, which outlive the cases.
        const std::string& error;
    };
    // 100000000-1-2 raises both flags, too large for the first part and malformed for 1-2, and
    // malformed wins. The blank behind 9999999999 is no hexadecimal digit, so that text is
    // malformed alone.
    for (const Case& c :
         {Case{"9999999999", out_of_range}, Case{"0x100000000", out_of_range}, Case{"1-100000000", out_of_range},
          Case{"100000000-", out_of_range}, Case{"-FFFFFFFFF", out_of_range}, Case{"100000000-x", not_a_range},
          Case{"100000000-1-2", not_a_range}, Case{"9999999999 ", not_a_range}}) {
        EXPECT_EQ(cli::parse_file_number_range(c.text).error, c.error) << c.text;
    }
}

TEST(Values, Times) {
    struct Case {
        std::string_view text;
        std::uint32_t value;
    };
    // 1798761600 is the start of 2027-01-01. One day of 86400 and 3 * 3600 + 4 * 60 + 5 = 11045
    // seconds more give 1798859045 for 2027-01-02T03:04:05; without the 5 seconds it is
    // 1798859040.
    const Case cases[] = {
        {"0", 0},
        {"1798761600", 1798761600},
        {"4294967295", 0xFFFFFFFF},
        {"1970-01-01", 0},
        {"1970-01-01 00:00:01", 1},
        {"2000-02-29", 951782400},
        {"2027-01-02T03:04:05", 1798859045},
        {"2027-01-02T03:04:05Z", 1798859045},
        {"2027-01-02 03:04:05Z", 1798859045},
        {"2027-01-02T03:04", 1798859040},  // the table's own form, and with a T
        {"2027-01-02 03:04", 1798859040},
        {"2027-01-02 03:04Z", 1798859040},
        {"2104-02-29", 4233686400},
        {"2106-02-07T06:28:15", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        const auto v = cli::parse_time(c.text);
        EXPECT_TRUE(v) << c.text << ": " << v.error;
        EXPECT_EQ(v.value, c.value) << c.text;
    }
}

TEST(Values, TimeErrorsSayWhatIsWrong) {
    const std::string form = "not a number of seconds or a UTC date YYYY-MM-DD[THH:MM[:SS]]";
    const std::string none = "no such date or time";
    const std::string outside = "outside 1970-01-01 00:00:00 to 2106-02-07 06:28:15 UTC";
    struct Case {
        std::string_view text;
        const std::string& error;
    };
    // The form is judged before the calendar. After the date, T03:04: and T03:04:5 have 7 and 8
    // characters, neither 6 nor 9, and only one Z is taken off, so ZZ leaves one too many. Digits
    // alone are out of range rather than malformed, however many there are. 2106-02-07T06:28:16 is
    // 4294967296, one second past the limit.
    const Case cases[] = {
        {"soon", form},
        {"", form},
        {"2027-1-2", form},
        {"2027-01-02T3:04:05", form},
        {"2027-01-02T03:4", form},
        {"2027-01-02T03:04:", form},
        {"2027-01-02T03:04:5", form},
        {"2027-01-02T0304", form},
        {"2027-01-02T", form},
        {"2027-01-02T03:04ZZ", form},
        {"2027-01-02Z", form},
        {"2027-01-02x03:04:05", form},
        {"2027-01-02T03:04:05ZZ", form},
        {" 2027-01-02", form},
        {"+2027-01-02", form},
        {"0x10", form},
        {"-1", form},
        {"2027-02-29", none},
        {"2100-02-29", none},
        {"2027-13-01", none},
        {"2027-00-10", none},
        {"2027-04-31", none},
        {"2027-01-00", none},
        {"2027-01-01T24:00:00", none},
        {"2027-01-01T23:60:00", none},
        {"2027-01-01T23:59:60", none},
        {"4294967296", outside},
        {"99999999999999999999999", outside},
        {"1969-12-31T23:59:59", outside},
        {"2106-02-07T06:28:16", outside},
        {"2107-01-01", outside},
    };
    for (const Case& c : cases) EXPECT_EQ(cli::parse_time(c.text).error, c.error) << c.text;
}

}  // namespace
