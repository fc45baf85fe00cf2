// civil.h: the calendar fields of a PFH time, in UTC, and the way back from
// a date to its days.
//
// A PFH time is an unsigned 32-bit count of seconds since 1970-01-01
// 00:00:00 UTC, so it runs to 2106-02-07 06:28:15. These fields are worked
// out with integer arithmetic over that whole range, never through the C
// library's signed time_t, its time zone or its locale. Internal to the
// library and the tools.
#ifndef PFH_CIVIL_H_
#define PFH_CIVIL_H_

#include <cstdint>

namespace pfh_civil {

inline constexpr std::uint32_t kSecondsPerDay = 86400;

struct Civil {
    unsigned year, month, day, weekday, hour, minute, second;  // weekday 0 is Sunday
};

constexpr Civil from_seconds(std::uint32_t t) {
    const std::uint32_t days = t / kSecondsPerDay;
    const std::uint32_t secs = t % kSecondsPerDay;
    // Days since 1970-01-01 to a proleptic Gregorian date, counting in eras
    // of 400 years that begin on 1 March, so that the leap day ends a year.
    const std::uint32_t z = days + 719468;
    const std::uint32_t era = z / 146097;
    const std::uint32_t doe = z - era * 146097;
    const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint32_t mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const unsigned year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {year,        month,          day,      (days + 4) % 7,  // 1 January 1970 was a Thursday
            secs / 3600, secs / 60 % 60, secs % 60};
}

// Days from 1970-01-01 to the date y-m-d of the proleptic Gregorian
// calendar (m 1 to 12, d 1 to the month's last day; negative before 1970),
// counting in the same eras as from_seconds.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(2000, 3, 1) == 11017);
static_assert(days_from_civil(2106, 2, 7) == 49710 && from_seconds(49710 * kSecondsPerDay).month == 2);

}  // namespace pfh_civil

#endif  // PFH_CIVIL_H_
