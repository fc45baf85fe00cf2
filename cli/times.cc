// times.cc: the UTC date forms (see times.h).
#include "cli/times.h"

#include <cstdio>

#include "pfh/civil.h"

namespace cli {

std::string minute_form(std::uint32_t seconds) {
    const pfh_civil::Civil c = pfh_civil::from_seconds(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", c.year, c.month, c.day, c.hour, c.minute);
    return text;
}

std::string iso_form(std::uint32_t seconds) {
    const pfh_civil::Civil c = pfh_civil::from_seconds(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return text;
}

}  // namespace cli
