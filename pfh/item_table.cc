// item_table.cc: the names and kinds of the known PFH items, and the text
// form of an item's data.
#include <array>
#include <cstring>

#include "pfh/civil.h"
#include "pfh/coding.h"
#include "pfh/format.h"
#include "pfh/pfh.h"

namespace {

constexpr std::uint16_t kEndMark = 0xFFFF;
constexpr const char* kLengthError = "data length error.";

}  // namespace

// The stored table's order: ids are unique, so it decides only how long a
// search takes. The last row is the end mark.
const pfh_item_row pfh_item_table[] = {
    {"file number", 1, PFH_KIND_HEX32},
    {"file name", 2, PFH_KIND_TEXT},
    {"file extension", 3, PFH_KIND_TEXT},
    {"file size", 4, PFH_KIND_DEC32},
    {"create date", 5, PFH_KIND_TIME},
    {"last modified", 6, PFH_KIND_TIME},
    {"seu flag", 7, PFH_KIND_HEX8},
    {"file type", 8, PFH_KIND_HEX8},
    {"body checksum", 9, PFH_KIND_HEX16},
    {"header checksum", 10, PFH_KIND_HEX16},
    {"body offset", 11, PFH_KIND_DEC16},
    {"download count", 19, PFH_KIND_DEC8},
    {"source", 16, PFH_KIND_TEXT},
    {"ax25 uploader", 17, PFH_KIND_TEXT},
    {"upload time", 18, PFH_KIND_TIME},
    {"destination", 20, PFH_KIND_TEXT},
    {"ax25 downloader", 21, PFH_KIND_TEXT},
    {"download time", 22, PFH_KIND_TIME},
    {"expiry time", 23, PFH_KIND_TIME},
    {"priority", 24, PFH_KIND_DEC8},
    {"compression type", 25, PFH_KIND_HEX8},
    {"mbl message type", 32, PFH_KIND_CHAR},
    {"bid", 33, PFH_KIND_TEXT},
    {"title", 34, PFH_KIND_TEXT},
    {"keywords", 35, PFH_KIND_TEXT},
    {"body description", 36, PFH_KIND_TEXT},
    {"compression info", 37, PFH_KIND_TEXT},
    {"user filename", 38, PFH_KIND_TEXT},
    {"end", 0, PFH_KIND_HEX8},
    {nullptr, kEndMark, PFH_KIND_HEX8},
};

namespace {

const pfh_item_row* find_row(std::uint16_t id) {
    for (const pfh_item_row* row = pfh_item_table; row->id != kEndMark; ++row) {
        if (row->id == id) return row;
    }
    return nullptr;
}

// The texts of numbers, as printf's conversions write them, without its
// cost: each writes at `out` and returns the place after the last character;
// none writes the terminating zero.
constexpr const char* kDigits = "0123456789abcdef";

// %u, at least `width` digits with leading zeros (%0*u).
char* put_decimal(std::uint32_t v, char* out, int width = 1) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (; width > n; --width) *out++ = '0';
    while (n > 0) *out++ = digits[--n];
    return out;
}

// %ld (%d) of a signed value.
char* put_signed(std::int32_t v, char* out) {
    if (v >= 0) return put_decimal(static_cast<std::uint32_t>(v), out);
    *out++ = '-';
    return put_decimal(0u - static_cast<std::uint32_t>(v), out);
}

// 0x%lx, at least `width` digits with leading zeros (0x%0*lx).
char* put_hex(std::uint32_t v, char* out, int width = 1) {
    *out++ = '0';
    *out++ = 'x';
    int n = 8;
    while (n > width && (v >> (4 * (n - 1))) == 0) --n;
    for (int i = n - 1; i >= 0; --i) *out++ = kDigits[v >> (4 * i) & 0xF];
    return out;
}

char* put_chars(const char* text, std::size_t n, char* out) {
    std::memcpy(out, text, n);
    return out + n;
}

// "%.3s %.3s %02u %02u:%02u:%02u %04u": weekday, month, day, time, year.
void time_text(std::uint32_t t, char* out) {
    if (t == 0) {
        std::strcpy(out, "uninitialized");
        return;
    }
    constexpr const char* kDays = "SunMonTueWedThuFriSat";
    constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const pfh_civil::Civil c = pfh_civil::from_seconds(t);
    char* p = put_chars(kDays + 3 * c.weekday, 3, out);
    *p++ = ' ';
    p = put_chars(kMonths + 3 * (c.month - 1), 3, p);
    *p++ = ' ';
    p = put_decimal(c.day, p, 2);
    *p++ = ' ';
    p = put_decimal(c.hour, p, 2);
    *p++ = ':';
    p = put_decimal(c.minute, p, 2);
    *p++ = ':';
    p = put_decimal(c.second, p, 2);
    *p++ = ' ';
    p = put_decimal(c.year, p, 4);
    *p = '\0';
}

// "%02x " of every byte value, four bytes a row (the fourth unused), so that
// a dump copies a row per byte.
constexpr std::array<std::array<char, 4>, 256> kDumpRows = [] {
    std::array<std::array<char, 4>, 256> rows{};
    for (std::size_t v = 0; v < rows.size(); ++v) rows[v] = {kDigits[v >> 4], kDigits[v & 0xF], ' ', ' '};
    return rows;
}();

static_assert(3 * PFH_DUMP_LIMIT + 1 <= PFH_TEXT_SIZE);

// "%02x " for each of the first PFH_DUMP_LIMIT bytes.
void dump_text(unsigned length, const std::uint8_t* data, char* out) {
    const std::size_t n = length < PFH_DUMP_LIMIT ? length : PFH_DUMP_LIMIT;
    char* p = out;
    // Each row's unused fourth byte is overwritten by the next row or by the
    // terminating zero: 3 * PFH_DUMP_LIMIT + 1 bytes fit PFH_TEXT_SIZE.
    for (std::size_t i = 0; i < n; ++i, p += 3) std::memcpy(p, kDumpRows[data[i]].data(), 4);
    *p = '\0';
}

}  // namespace

const char* pfh_item_name(std::uint16_t id) {
    const pfh_item_row* row = find_row(id);
    return row != nullptr ? row->name : nullptr;
}

void pfh_item_text(std::uint16_t id, unsigned length, const std::uint8_t* data, char* out) {
    const pfh_item_row* row = find_row(id);
    if (row == nullptr) {
        dump_text(length, data, out);
        return;
    }
    // Every text below is far shorter than PFH_TEXT_SIZE.
    const auto fits = [&](bool ok) {
        if (!ok) std::strcpy(out, kLengthError);
        return ok;
    };
    const auto end = [](char* p) { *p = '\0'; };
    switch (row->kind) {
        case PFH_KIND_TEXT: {
            const std::size_t n = length < PFH_TEXT_SIZE ? length : PFH_TEXT_SIZE - 1;
            if (n > 0) std::memcpy(out, data, n);
            out[n] = '\0';
            break;
        }
        case PFH_KIND_HEX32:
            if (fits(length == 4)) end(put_hex(pfh_coding::decode32(data), out));
            break;
        case PFH_KIND_DEC32:
            if (fits(length == 4)) end(put_signed(static_cast<std::int32_t>(pfh_coding::decode32(data)), out));
            break;
        case PFH_KIND_TIME:
            if (fits(length == 4)) time_text(pfh_coding::decode32(data), out);
            break;
        case PFH_KIND_HEX16:
            if (fits(length == 2)) end(put_hex(pfh_coding::decode16(data), out));
            break;
        case PFH_KIND_DEC16:
            if (fits(length == 2)) end(put_signed(static_cast<std::int16_t>(pfh_coding::decode16(data)), out));
            break;
        case PFH_KIND_HEX8:
            if (fits(length >= 1)) end(put_hex(data[0], out, 2));
            break;
        case PFH_KIND_CHAR:
            if (fits(length >= 1)) {
                out[0] = static_cast<char>(data[0]);
                out[1] = '\0';
            }
            break;
        case PFH_KIND_DEC8:
            if (fits(length >= 1)) end(put_decimal(data[0], out, 3));
            break;
    }
}

// The lookup that the rest of the library and the tools share (format.h).
const pfh_item_row* pfh_format::find_row(std::uint16_t id) { return ::find_row(id); }
