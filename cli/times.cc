// times.cc: the UTC date forms (see times.h).
#include "cli/times.h"

#include <cstdio>

namespace cli {

Civil civil_from_seconds(std::uint32_t seconds) {
    const std::uint64_t days = seconds / 86400;
    const std::uint32_t rest = seconds % 86400;
    // Days since 1970-01-01 to a Gregorian date, counted from 0000-03-01
    // so that the leap day ends each year.
    const std::uint64_t z = days + 719468;
    const std::uint64_t era = z / 146097;
    const std::uint64_t doe = z - era * 146097;
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    const auto year = static_cast<unsigned>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day, rest / 3600, rest / 60 % 60, rest % 60};
}

std::string minute_form(std::uint32_t seconds) {
    const Civil c = civil_from_seconds(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", c.year, c.month, c.day, c.hour, c.minute);
    return text;
}

std::string iso_form(std::uint32_t seconds) {
    const Civil c = civil_from_seconds(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return text;
}

}  // namespace cli
