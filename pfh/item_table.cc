// item_table.cc: the names and kinds of the known PFH items, and the text
// form of an item's data.
#include <cstdio>
#include <cstring>

#include "pfh/coding.h"
#include "pfh/pfh.h"

namespace {

constexpr std::uint16_t kEndMark = 0xFFFF;
constexpr const char* kLengthError = "data length error.";
constexpr std::uint32_t kSecondsPerDay = 86400;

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

// Calendar fields of a time in UTC, for the whole unsigned 32-bit range.
struct Civil {
    unsigned year, month, day, weekday, hour, minute, second;
};

constexpr Civil civil_from_seconds(std::uint32_t t) {
    const std::uint32_t days = t / kSecondsPerDay;
    const std::uint32_t secs = t % kSecondsPerDay;
    // Days since 1970-01-01 to a proleptic Gregorian date, counting in eras
    // of 400 years that begin on 1 March.
    const std::uint32_t z = days + 719468;
    const std::uint32_t era = z / 146097;
    const std::uint32_t doe = z - era * 146097;
    const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint32_t mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const unsigned year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day, (days + 4) % 7,  // 1 January 1970 was a Thursday
            secs / 3600, secs / 60 % 60, secs % 60};
}

void time_text(std::uint32_t t, char* out) {
    if (t == 0) {
        std::snprintf(out, PFH_TEXT_SIZE, "uninitialized");
        return;
    }
    constexpr const char* kDays = "SunMonTueWedThuFriSat";
    constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const Civil c = civil_from_seconds(t);
    std::snprintf(out, PFH_TEXT_SIZE, "%.3s %.3s %02u %02u:%02u:%02u %04u", kDays + 3 * c.weekday,
                  kMonths + 3 * (c.month - 1), c.day, c.hour, c.minute, c.second, c.year);
}

// "%02x " for each of the first PFH_DUMP_LIMIT bytes.
void dump_text(unsigned length, const std::uint8_t* data, char* out) {
    constexpr const char* kDigits = "0123456789abcdef";
    const std::size_t n = length < PFH_DUMP_LIMIT ? length : PFH_DUMP_LIMIT;
    char* p = out;
    for (std::size_t i = 0; i < n; ++i) {
        *p++ = kDigits[data[i] >> 4];
        *p++ = kDigits[data[i] & 0xF];
        *p++ = ' ';
    }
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
    const auto fits = [&](bool ok) {
        if (!ok) std::snprintf(out, PFH_TEXT_SIZE, "%s", kLengthError);
        return ok;
    };
    switch (row->kind) {
        case PFH_KIND_TEXT: {
            const std::size_t n = length < PFH_TEXT_SIZE ? length : PFH_TEXT_SIZE - 1;
            if (n > 0) std::memcpy(out, data, n);
            out[n] = '\0';
            break;
        }
        case PFH_KIND_HEX32:
            if (fits(length == 4)) {
                std::snprintf(out, PFH_TEXT_SIZE, "0x%lx",
                              static_cast<unsigned long>(pfh_coding::decode32(data)));
            }
            break;
        case PFH_KIND_DEC32:
            if (fits(length == 4)) {
                std::snprintf(out, PFH_TEXT_SIZE, "%ld",
                              static_cast<long>(static_cast<std::int32_t>(pfh_coding::decode32(data))));
            }
            break;
        case PFH_KIND_TIME:
            if (fits(length == 4)) time_text(pfh_coding::decode32(data), out);
            break;
        case PFH_KIND_HEX16:
            if (fits(length == 2)) std::snprintf(out, PFH_TEXT_SIZE, "0x%x", unsigned{pfh_coding::decode16(data)});
            break;
        case PFH_KIND_DEC16:
            if (fits(length == 2)) {
                std::snprintf(out, PFH_TEXT_SIZE, "%d",
                              int{static_cast<std::int16_t>(pfh_coding::decode16(data))});
            }
            break;
        case PFH_KIND_HEX8:
            if (fits(length >= 1)) std::snprintf(out, PFH_TEXT_SIZE, "0x%02x", unsigned{data[0]});
            break;
        case PFH_KIND_CHAR:
            if (fits(length >= 1)) std::snprintf(out, PFH_TEXT_SIZE, "%c", data[0]);
            break;
        case PFH_KIND_DEC8:
            if (fits(length >= 1)) std::snprintf(out, PFH_TEXT_SIZE, "%03d", int{data[0]});
            break;
    }
}
