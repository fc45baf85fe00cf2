// values.cc: reading the values of command-line options (see values.h).
#include "cli/values.h"

#include <array>
#include <optional>

#include "pfh/civil.h"

namespace cli {
namespace {

// Turns the text of one option value into a number, file number, range or time, or into the reason
// why it is none. All the readers rest on digits, which hex32 wraps for file numbers and
// fixed_digits for date fields. Inside, a failure is an empty optional; the public readers replace
// it with a message, and that message marks the Value as failed.
constexpr std::uint64_t kMaxTime = 0xFFFFFFFFu;

// Letters are decoded whatever the base, and the last test sorts them out: 'a' is 10, which base
// 10 refuses and base 16 takes.
int digit_value(char c, unsigned base) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d >= 0 && static_cast<unsigned>(d) < base ? d : -1;
}

// At least one digit of `base` and nothing else, at most `max`.
std::optional<std::uint64_t> digits(std::string_view s, unsigned base, std::uint64_t max) {
    // Without this the loop would not run, and "" or a bare "0x" would read as 0.
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        const int d = digit_value(c, base);
        if (d < 0 || v > (max - static_cast<unsigned>(d)) / base) return std::nullopt;
        v = v * base + static_cast<unsigned>(d);
    }
    return v;
}

bool has_hex_prefix(std::string_view s) { return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'); }

std::optional<std::uint32_t> hex32(std::string_view s) {
    if (has_hex_prefix(s)) s.remove_prefix(2);
    const auto v = digits(s, 16, 0xFFFFFFFFu);
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

// Hexadecimal digits (after an optional 0x) that are too many for 32 bits.
bool hex_too_large(std::string_view s) {
    if (has_hex_prefix(s)) s.remove_prefix(2);
    // The digits are known to be present and valid when hex32 is asked, so its failure can only
    // mean more than 32 bits.
    return !s.empty() && s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos && !hex32(s);
}

constexpr const char* kFileNumberTooLarge = "file number out of range (at most ffffffff)";

constexpr unsigned days_in_month(unsigned y, unsigned m) {
    constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // m must be 1 to 12, as it indexes the table. 2000 is a leap year by the rule for 400, 2100 is
    // not.
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// Exactly `n` decimal digits at `s[at]`.
std::optional<unsigned> fixed_digits(std::string_view s, std::size_t at, std::size_t n) {
    // Checked before substr, which throws when `at` lies beyond the end.
    if (at + n > s.size()) return std::nullopt;
    const auto v = digits(s.substr(at, n), 10, 9999);
    if (!v) return std::nullopt;
    return static_cast<unsigned>(*v);
}

}  // namespace

Value<std::uint64_t> parse_number(std::string_view text, std::uint64_t max) {
    const auto v = has_hex_prefix(text) ? digits(text.substr(2), 16, max) : digits(text, 10, max);
    if (v) return {*v, {}};
    return {0, "not a number from 0 to " + std::to_string(max)};
}

Value<std::uint32_t> parse_file_number(std::string_view text) {
    if (const auto v = hex32(text)) return {*v, {}};
    return {0, "not a hexadecimal file number from 0 to ffffffff"};
}

Value<FileNumberRange> parse_file_number_range(std::string_view text) {
    const std::size_t dash = text.find('-');
    bool too_large = false, malformed = false;
    const auto number = [&](std::string_view s) {
        const std::optional<std::uint32_t> v = hex32(s);
        if (!v) (hex_too_large(s) ? too_large : malformed) = true;
        return v;
    };
    // A lone "-" enters neither branch below and leaves both ends empty, which is then refused as
    // no range.
    std::optional<std::uint32_t> first, last;
    if (dash == std::string_view::npos) {
        first = last = number(text);
    } else if (text.size() > 1) {
        const std::string_view a = text.substr(0, dash), b = text.substr(dash + 1);
        first = a.empty() ? 0u : number(a);
        last = b.empty() ? 0xFFFFFFFFu : number(b);
    }
    if (too_large && !malformed) return {{}, kFileNumberTooLarge};
    if (!first || !last) return {{}, "not a range N-M, N-, -M or N of hexadecimal file numbers"};
    if (*first > *last) return {{}, "the first file number is greater than the last"};
    return {{*first, *last}, {}};
}

Value<std::uint32_t> parse_time(std::string_view text) {
    const Value<std::uint32_t> outside = {0, "outside 1970-01-01 00:00:00 to 2106-02-07 06:28:15 UTC"};
    // Digits alone are seconds, so 20270102 is not taken as a date. Past this test digits can fail
    // only because the number is too large.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
        const auto seconds = digits(text, 10, kMaxTime);
        return seconds ? Value<std::uint32_t>{static_cast<std::uint32_t>(*seconds), {}} : outside;
    }
    // YYYY-MM-DD, then optionally THH:MM[:SS] or " HH:MM[:SS]", then
    // optionally Z.
    const auto y = fixed_digits(text, 0, 4), mo = fixed_digits(text, 5, 2), d = fixed_digits(text, 8, 2);
    // Once the three fields are read, the text has at least 10 characters, so both positions
    // exist.
    bool form = y && mo && d && text[4] == '-' && text[7] == '-';
    std::optional<unsigned> h = 0u, mi = 0u, s = 0u;
    if (form && text.size() > 10) {
        std::string_view rest = text.substr(10);
        if (rest.back() == 'Z') rest.remove_suffix(1);
        h = fixed_digits(text, 11, 2), mi = fixed_digits(text, 14, 2);
        // Separator and time make 6 characters for T03:04 and 9 for T03:04:05; s stays 0 for the
        // short one.
        if (rest.size() == 9) s = fixed_digits(text, 17, 2);
        form = (text[10] == 'T' || text[10] == ' ') && h && mi && s && text[13] == ':' &&
               (rest.size() == 6 || (rest.size() == 9 && text[16] == ':'));
    } else if (form) {
        form = text.size() == 10;
    }
    if (!form) return {0, "not a number of seconds or a UTC date YYYY-MM-DD[THH:MM[:SS]]"};
    // The month is tested first, because days_in_month would index outside its table for 0 or 13.
    if (*mo < 1 || *mo > 12 || *d < 1 || *d > days_in_month(*y, *mo) || *h > 23 || *mi > 59 || *s > 59) {
        return {0, "no such date or time"};
    }
    // The signed type lets a date before 1970 show as a negative count: 1969-12-31T23:59:59 gives
    // -1.
    const std::int64_t t =
        pfh_civil::days_from_civil(*y, *mo, *d) * pfh_civil::kSecondsPerDay + *h * 3600 + *mi * 60 + *s;
    if (t < 0 || t > static_cast<std::int64_t>(kMaxTime)) return outside;
    return {static_cast<std::uint32_t>(t), {}};
}

}  // namespace cli
