// values.h: reading the values of command-line options.
//
// Every reader takes the whole text of one value and either gives the
// value or says why the text is not one; the tool prints
// "prog: bad value for --OPTION: 'TEXT': REASON" (cli::bad_value of
// conventions.h). Nothing is skipped: no blanks, signs or trailing bytes are
// accepted anywhere.
//
//   number       decimal digits, or hexadecimal digits after 0x or 0X
//   file number  hexadecimal digits, with or without 0x or 0X, as wzlist and
//                pfhdump show file numbers: 2b00 and 0x2b00 are the same
//   file range   N-M (N at most M), N (just N), N- (N and up), -M (up to M),
//                each a file number as above
//   time         seconds since 1970-01-01 00:00:00 UTC (decimal digits), or
//                a UTC date YYYY-MM-DD, optionally followed by THH:MM:SS,
//                " HH:MM:SS", THH:MM or " HH:MM" (the seconds then 0) and then
//                optionally by Z; the value must fit the
//                header's unsigned 32 bits (up to 2106-02-07 06:28:15 UTC)
#ifndef CLI_VALUES_H_
#define CLI_VALUES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// A value read from an option's text, or the reason why the text is none.
template <typename T>
struct Value {
    T value{};
    std::string error;  // empty when the value was read
    explicit operator bool() const { return error.empty(); }
};

// A number from 0 to `max`. The reason on failure: "not a number from 0 to
// MAX" (MAX in decimal).
Value<std::uint64_t> parse_number(std::string_view text, std::uint64_t max);

// A 32-bit file number in hexadecimal.
Value<std::uint32_t> parse_file_number(std::string_view text);

// An inclusive range of file numbers.
struct FileNumberRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};
// Hexadecimal digits too many for 32 bits in a range that is well formed
// otherwise say "file number out of range (at most ffffffff)".
Value<FileNumberRange> parse_file_number_range(std::string_view text);

// A time as the header stores it: seconds since 1970-01-01 00:00:00 UTC.
Value<std::uint32_t> parse_time(std::string_view text);

}  // namespace cli

#endif  // CLI_VALUES_H_
