// digits.h: the texts of numbers as printf's conversions write them, from
// digit tables, without printf's cost.
//
// Each put_ function writes at `out`, returns the place after the last
// character it wrote and never writes a terminating zero; `out` must have
// room for the longest text of its kind (10 decimal digits and a sign, 0x and
// 8 hexadecimal digits). put_two and put_four write exactly two and four
// digits and are meant for the fields of a date (values below 100 and
// 10000). Internal to the library and the tools.
#ifndef PFH_DIGITS_H_
#define PFH_DIGITS_H_

#include <array>
#include <cstdint>
#include <cstring>

namespace pfh_digits {

inline constexpr const char* kHex = "0123456789abcdef";

// "00" to "99", two characters a value.
inline constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> pairs{};
    for (int v = 0; v < 100; ++v) {
        pairs[2 * v] = static_cast<char>('0' + v / 10);
        pairs[2 * v + 1] = static_cast<char>('0' + v % 10);
    }
    return pairs;
}();

// %02u of a value below 100.
inline char* put_two(unsigned v, char* out) {
    std::memcpy(out, &kPairs[2 * v], 2);
    return out + 2;
}

// %04u of a value below 10000.
inline char* put_four(unsigned v, char* out) {
    put_two(v / 100, out);
    return put_two(v % 100, out + 2);
}

// %0*u: at least `width` digits (at most 10), leading zeros before.
inline char* put_decimal(std::uint32_t v, char* out, int width = 1) {
    char digits[10];
    int n = 10;
    while (v >= 100) {
        n -= 2;
        std::memcpy(digits + n, &kPairs[2 * (v % 100)], 2);
        v /= 100;
    }
    if (v >= 10) {
        n -= 2;
        std::memcpy(digits + n, &kPairs[2 * v], 2);
    } else {
        digits[--n] = static_cast<char>('0' + v);
    }
    for (int count = 10 - n; width > count; --width) *out++ = '0';
    std::memcpy(out, digits + n, static_cast<std::size_t>(10 - n));
    return out + (10 - n);
}

// %d of a signed value.
inline char* put_signed(std::int32_t v, char* out) {
    if (v >= 0) return put_decimal(static_cast<std::uint32_t>(v), out);
    *out++ = '-';
    return put_decimal(0u - static_cast<std::uint32_t>(v), out);
}

// %0*x: at least `width` digits (at most 8), leading zeros before.
inline char* put_hex(std::uint32_t v, char* out, int width = 1) {
    int n = 8;
    while (n > width && (v >> (4 * (n - 1))) == 0) --n;
    for (int i = n - 1; i >= 0; --i) *out++ = kHex[v >> (4 * i) & 0xF];
    return out;
}

}  // namespace pfh_digits

#endif  // PFH_DIGITS_H_
