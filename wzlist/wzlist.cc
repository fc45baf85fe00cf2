// wzlist: prints a directory file of 114-byte records as a table, one row
// per entry, followed by the number of entries listed.
//
// The record layout, the row format, the lines on standard error and the
// exit statuses are those of man/wzlist.1. A row is formatted here without
// printf, and the file is read and the table written in large blocks
// (cli/record_listing.h); no text area is read past its zero byte or past
// what its column shows. On a terminal, texts from the file (and the path)
// are escaped (cli::escape) and padded by the columns the terminal shows
// (cli/width.h); into a pipe or a file the bytes are exactly the format's.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/escape.h"
#include "cli/output.h"
#include "cli/record_listing.h"
#include "cli/width.h"
#include "pfh/civil.h"
#include "pfh/coding.h"

namespace {

constexpr std::size_t kRecordSize = 114;
constexpr std::size_t kNumberOffset = 0;
constexpr std::size_t kSizeOffset = 4;
constexpr std::size_t kTitleOffset = 8;
constexpr std::size_t kFromOffset = 48;
constexpr std::size_t kToOffset = 68;
constexpr std::size_t kTimeOffset = 108;
constexpr std::size_t kTitleShown = 33;
constexpr std::size_t kCallShown = 8;
constexpr std::size_t kRecordsPerRead = 1150;  // 128 KiB
// 255 without an argument, or when the file or standard output failed; 254
// when the file cannot be opened.
constexpr int kFailure = -1;
constexpr int kCannotOpen = -2;
constexpr std::string_view kColumns = "  File   From     To       Date  Time    Size            Title\n";
constexpr std::string_view kRule = "-------------------------------------------------------------------------------\n";
static_assert(kRule.size() == 79 + 1);
// "00" to "99".
constexpr std::array<char, 200> kTwoDigits = [] {
    std::array<char, 200> digits{};
    for (std::size_t i = 0; i < 100; ++i) {
        digits[2 * i] = static_cast<char>('0' + i / 10);
        digits[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return digits;
}();
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::array<std::uint32_t, 10> kPowersOfTen = {1,      10,      100,      1000,      10000,
                                                        100000, 1000000, 10000000, 100000000, 1000000000};
constexpr char kBlanks[] = "                                ";

// `time_stamp`: the date and time column as a string, filled by ptime.
char time_stamp[12];

// The characters of a text area that a column shows: up to its first zero
// byte, at most `max`.
std::string_view shown_text(const std::uint8_t* area, std::size_t max) {
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(area, 0, max));
    return {reinterpret_cast<const char*>(area), zero != nullptr ? static_cast<std::size_t>(zero - area) : max};
}

// The most a row takes of the output: a raw row and its scratch bytes.
constexpr std::size_t kMostPerRow = 192;

// "%8lx": lower-case hexadecimal, right-aligned in 8 columns.
char* put_number(char* o, std::uint32_t v) {
    std::memcpy(o, kBlanks, 8);
    char* digit = o + 8;
    do {
        *--digit = kHexDigits[v & 0xF];
        v >>= 4;
    } while (v != 0);
    return o + 8;
}

// "%6ld": signed decimal, right-aligned in 6 columns, never cut. The
// digits are written in place, from the last.
char* put_size(char* o, std::int32_t size) {
    std::uint32_t magnitude = size < 0 ? 0u - static_cast<std::uint32_t>(size) : static_cast<std::uint32_t>(size);
    // The number of digits from the number of bits (1233 / 4096 is just
    // above log10(2)); v = magnitude | 1 has as many digits, and one for 0.
    const std::uint32_t v = magnitude | 1;
    const auto estimate = static_cast<std::size_t>((32 - std::countl_zero(v)) * 1233 >> 12);
    std::size_t n = estimate + (v >= kPowersOfTen[estimate] ? 1 : 0) + (size < 0 ? 1 : 0);
    if (n < 6) {
        std::memcpy(o, kBlanks, 6);
        o += 6 - n;
    }
    if (size < 0) *o = '-';
    char* d = o + n;
    while (magnitude >= 100) {
        d -= 2;
        std::memcpy(d, kTwoDigits.data() + 2 * (magnitude % 100), 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        std::memcpy(d - 2, kTwoDigits.data() + 2 * magnitude, 2);
    } else {
        d[-1] = static_cast<char>('0' + magnitude);
    }
    return o + n;
}

// The place of the first zero byte among the 8 bytes at `p`, or 8. A zero
// byte is one whose high bit stays clear when its low seven bits are added
// to 0x7F and it is or-ed with itself.
std::size_t zero_place(const std::uint8_t* p) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    const std::uint64_t zeros = ~(((w & kLow7) + kLow7) | w | kLow7);
    if (zeros == 0) return 8;
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(zeros)) / 8;
    }
}

// The length of the title shown: up to its first zero byte, at most 33.
std::size_t title_length(const std::uint8_t* area) {
    for (std::size_t at = 0; at < 32; at += 8) {
        const std::size_t n = zero_place(area + at);
        if (n < 8) return at + n;
    }
    return area[32] == 0 ? 32 : kTitleShown;
}

// "%-8.8s": the area's text, at most 8 bytes, padded with blanks to 8. The
// area has at least 8 bytes; up to 16 bytes at `o` are written.
char* put_call(char* o, const std::uint8_t* area) {
    const std::size_t n = zero_place(area);
    std::memcpy(o, area, kCallShown);
    std::memcpy(o + n, kBlanks, kCallShown);
    return o + kCallShown;
}

// The date and time column of a time, "dd/mm hh:mm" in UTC (the format
// "%02d/%02d %02d:%02d" of day, month, hour and minute). The whole unsigned
// 32-bit range is shown (1970 to 2106). The day and month of the last day
// asked for are kept, since the entries of a directory mostly come in the
// order of their times.
class TimeColumn {
  public:
    // Writes the 11 characters at `o`.
    char* put(char* o, std::uint32_t t) {
        const std::uint32_t days = t / pfh_civil::kSecondsPerDay;
        const std::uint32_t secs = t % pfh_civil::kSecondsPerDay;
        if (days != days_) {
            days_ = days;
            date_ = date_of(days);
        }
        std::memcpy(o, date_.data(), date_.size());
        std::memcpy(o + 6, kTwoDigits.data() + 2 * (secs / 3600), 2);
        o[8] = ':';
        std::memcpy(o + 9, kTwoDigits.data() + 2 * (secs / 60 % 60), 2);
        return o + 11;
    }

  private:
    // "dd/mm " of a day counted from 1970-01-01.
    static std::array<char, 6> date_of(std::uint32_t days) {
        const pfh_civil::Civil c = pfh_civil::from_seconds(days * pfh_civil::kSecondsPerDay);
        return {kTwoDigits[2 * c.day],   kTwoDigits[2 * c.day + 1],   '/',
                kTwoDigits[2 * c.month], kTwoDigits[2 * c.month + 1], ' '};
    }

    std::uint32_t days_ = 0xFFFFFFFF;  // no day: a time's days are below 49711
    std::array<char, 6> date_{};
};

}  // namespace

// The date and time column of a time as a string in `time_stamp`, valid
// until the next call.
char* ptime(std::uint32_t t) {
    TimeColumn().put(time_stamp, t);
    time_stamp[11] = '\0';
    return time_stamp;
}

namespace {

// One row into `o` (at most kMostPerRow bytes written), exactly as
// "%8lx %-8.8s %-8.8s %-11.11s %6ld %-.33s\n" prints it.
char* put_row(char* o, const std::uint8_t* record, TimeColumn& time) {
    o = put_number(o, pfh_coding::decode32(record + kNumberOffset));
    *o++ = ' ';
    o = put_call(o, record + kFromOffset);
    *o++ = ' ';
    o = put_call(o, record + kToOffset);
    *o++ = ' ';
    o = time.put(o, pfh_coding::decode32(record + kTimeOffset));
    *o++ = ' ';
    o = put_size(o, static_cast<std::int32_t>(pfh_coding::decode32(record + kSizeOffset)));
    *o++ = ' ';
    const std::size_t n = title_length(record + kTitleOffset);
    std::memcpy(o, record + kTitleOffset, kTitleShown);
    o += n;
    *o++ = '\n';
    return o;
}

// The same row for a terminal: every text escaped, padded by columns.
void put_escaped_row(std::string& row, const std::uint8_t* record) {
    std::array<char, kMostPerRow> raw;
    char* o = put_number(raw.data(), pfh_coding::decode32(record + kNumberOffset));
    *o++ = ' ';
    row.assign(raw.data(), o);
    cli::append_escaped_padded(row, shown_text(record + kFromOffset, kCallShown), kCallShown);
    row += ' ';
    cli::append_escaped_padded(row, shown_text(record + kToOffset, kCallShown), kCallShown);
    row += ' ';
    row.append(ptime(pfh_coding::decode32(record + kTimeOffset)), 11);
    row += ' ';
    o = put_size(raw.data(), static_cast<std::int32_t>(pfh_coding::decode32(record + kSizeOffset)));
    row.append(raw.data(), o);
    row += ' ';
    cli::append_escaped_padded(row, shown_text(record + kTitleOffset, kTitleShown), 0);
    row += '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: wzlist <filename.dir>\n");
        return kFailure;
    }
    const char* path = argv[1];
    const bool terminal = cli::is_terminal(stdout);
    std::FILE* file = std::fopen(path, "rbe");
    if (file == nullptr) {
        std::printf("File <%s> does not exist.\n", cli::escape_for(stdout, path).c_str());
        return kCannotOpen;
    }
    // Standard output appended to the file itself would be read back as
    // records: refused before anything is written, on standard error.
    if (cli::is_standard_output(fileno(file))) {
        std::fprintf(stderr, "File <%s> is standard output too.\n", cli::escape_for(stderr, path).c_str());
        std::fclose(file);
        return kFailure;
    }

    cli::BlockOutput out;
    out.put("\n** Directory of '");
    out.put(cli::escape_for(stdout, path));
    out.put("' **\n\n");
    out.put(kColumns);
    out.put(kRule);

    // Whole records are listed from each read.
    std::array<std::uint8_t, kRecordSize * kRecordsPerRead> block;
    cli::RecordReader reader(file, reinterpret_cast<char*>(block.data()), block.size(), kRecordSize);
    std::string row;
    TimeColumn time;
    long count = 0;
    while (!out.failed() && reader.fill()) {
        const std::uint8_t* record = block.data();
        const std::size_t records = reader.records();
        if (terminal) {
            for (std::size_t i = 0; i < records; ++i, record += kRecordSize) {
                put_escaped_row(row, record);
                out.put(row);
            }
        } else {
            // The rows of this read are written in one stretch of the output
            // block.
            char* o = out.room(records * kMostPerRow);
            for (std::size_t i = 0; i < records; ++i, record += kRecordSize) o = put_row(o, record, time);
            out.took(o);
        }
        count += static_cast<long>(records);
        reader.drop(records);
    }
    std::array<char, 48> count_line;
    const int n = std::snprintf(count_line.data(), count_line.size(), "\n  %ld entries listed.\n", count);
    out.put(std::string_view(count_line.data(), static_cast<std::size_t>(n)));

    int status = std::fclose(file) == 0 ? 0 : kFailure;
    if (!cli::end_listing("wzlist", path, out, reader, "of 114-byte records")) status = kFailure;
    return status;
}
