// item_table.cc: the names and kinds of the known PFH items, and the text
// form of an item's data.
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "pfh/civil.h"
#include "pfh/coding.h"
#include "pfh/digits.h"
#include "pfh/item_text.h"
#include "pfh/pfh.h"

namespace {

constexpr std::uint16_t kEndMark = 0xFFFF;
constexpr std::string_view kLengthError = "data length error.";

}  // namespace

// The stored table's order: ids are unique, and lookups go through the
// index below, so the order decides nothing. The last row is the end mark.
constexpr pfh_item_row pfh_item_table[] = {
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

// The row of each id below kIndexSize, -1 for none; built from the table.
constexpr std::size_t kIndexSize = 64;
constexpr std::array<std::int8_t, kIndexSize> kRowIndex = [] {
    std::array<std::int8_t, kIndexSize> index{};
    index.fill(-1);
    for (std::size_t r = 0; pfh_item_table[r].id != kEndMark; ++r) {
        index[pfh_item_table[r].id] = static_cast<std::int8_t>(r);
    }
    return index;
}();

using pfh_digits::put_decimal;
using pfh_digits::put_signed;
using pfh_digits::put_two;

// 0x%lx, at least `width` digits with leading zeros (0x%0*lx).
char* put_hex(std::uint32_t v, char* out, int width = 1) {
    *out++ = '0';
    *out++ = 'x';
    return pfh_digits::put_hex(v, out, width);
}

char* put_chars(const char* text, std::size_t n, char* out) {
    std::memcpy(out, text, n);
    return out + n;
}

constexpr std::string_view kUninitialized = "uninitialized";

// "%.3s %.3s %02u %02u:%02u:%02u %04u": weekday, month, day, time, year.
char* time_text(std::uint32_t t, char* out) {
    if (t == 0) return put_chars(kUninitialized.data(), kUninitialized.size(), out);
    constexpr const char* kDays = "SunMonTueWedThuFriSat";
    constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const pfh_civil::Civil c = pfh_civil::from_seconds(t);
    char* p = put_chars(kDays + 3 * c.weekday, 3, out);
    *p++ = ' ';
    p = put_chars(kMonths + 3 * (c.month - 1), 3, p);
    *p++ = ' ';
    p = put_two(c.day, p);
    *p++ = ' ';
    p = put_two(c.hour, p);
    *p++ = ':';
    p = put_two(c.minute, p);
    *p++ = ':';
    p = put_two(c.second, p);
    *p++ = ' ';
    return put_decimal(c.year, p, 4);
}

// "%02x " of every byte value, four bytes a row (the fourth unused), so that
// a dump copies a row per byte.
constexpr std::array<std::array<char, 4>, 256> kDumpRows = [] {
    std::array<std::array<char, 4>, 256> rows{};
    for (std::size_t v = 0; v < rows.size(); ++v) {
        rows[v] = {pfh_digits::kHex[v >> 4], pfh_digits::kHex[v & 0xF], ' ', ' '};
    }
    return rows;
}();

static_assert(3 * PFH_DUMP_LIMIT + 1 <= PFH_TEXT_SIZE);

// "%02x " for each of the first PFH_DUMP_LIMIT bytes.
char* dump_text(unsigned length, const std::uint8_t* data, char* out) {
    const std::size_t n = length < PFH_DUMP_LIMIT ? length : PFH_DUMP_LIMIT;
    char* p = out;
    // Each row's unused fourth byte is overwritten by the next row or lies
    // past the text: 3 * PFH_DUMP_LIMIT + 1 bytes fit PFH_TEXT_SIZE.
    for (std::size_t i = 0; i < n; ++i, p += 3) std::memcpy(p, kDumpRows[data[i]].data(), 4);
    return p;
}

}  // namespace

const pfh_item_row* pfh_text::item_row(std::uint16_t id) {
    if (id >= kIndexSize || kRowIndex[id] < 0) return nullptr;
    return &pfh_item_table[kRowIndex[id]];
}

std::size_t pfh_text::item_text(std::uint16_t id, unsigned length, const std::uint8_t* data, char* out) {
    const pfh_item_row* row = item_row(id);
    if (row == nullptr) return static_cast<std::size_t>(dump_text(length, data, out) - out);
    // Every text below is far shorter than PFH_TEXT_SIZE.
    const auto done = [out](char* end) { return static_cast<std::size_t>(end - out); };
    const auto length_error = [&] { return done(put_chars(kLengthError.data(), kLengthError.size(), out)); };
    switch (row->kind) {
        case PFH_KIND_TEXT: {
            const std::size_t n = length < PFH_TEXT_SIZE ? length : PFH_TEXT_SIZE - 1;
            if (n > 0) std::memcpy(out, data, n);
            return n;
        }
        case PFH_KIND_HEX32: return length == 4 ? done(put_hex(pfh_coding::decode32(data), out)) : length_error();
        case PFH_KIND_DEC32:
            return length == 4 ? done(put_signed(static_cast<std::int32_t>(pfh_coding::decode32(data)), out))
                               : length_error();
        case PFH_KIND_TIME: return length == 4 ? done(time_text(pfh_coding::decode32(data), out)) : length_error();
        case PFH_KIND_HEX16: return length == 2 ? done(put_hex(pfh_coding::decode16(data), out)) : length_error();
        case PFH_KIND_DEC16:
            return length == 2 ? done(put_signed(static_cast<std::int16_t>(pfh_coding::decode16(data)), out))
                               : length_error();
        case PFH_KIND_HEX8: return length >= 1 ? done(put_hex(data[0], out, 2)) : length_error();
        case PFH_KIND_CHAR:
            // A zero byte is no character: the text is empty, as the C
            // string pfh_item_text gives is.
            if (length < 1) return length_error();
            out[0] = static_cast<char>(data[0]);
            return data[0] != 0 ? 1 : 0;
        case PFH_KIND_DEC8: return length >= 1 ? done(put_decimal(data[0], out, 3)) : length_error();
    }
    return length_error();
}

const char* pfh_item_name(std::uint16_t id) {
    const pfh_item_row* row = pfh_text::item_row(id);
    return row != nullptr ? row->name : nullptr;
}

void pfh_item_text(std::uint16_t id, unsigned length, const std::uint8_t* data, char* out) {
    out[pfh_text::item_text(id, length, data, out)] = '\0';
}
