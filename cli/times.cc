// times.cc: the UTC date forms (see times.h), written from digit tables.
#include "cli/times.h"

#include "pfh/civil.h"
#include "pfh/digits.h"

namespace cli {

namespace {

// "YYYY-MM-DD HH:MM" with `between` in place of the blank.
char* put_date_minute(const pfh_civil::Civil& c, char between, char* out) {
    using pfh_digits::put_two;
    char* p = pfh_digits::put_four(c.year, out);
    *p++ = '-';
    p = put_two(c.month, p);
    *p++ = '-';
    p = put_two(c.day, p);
    *p++ = between;
    p = put_two(c.hour, p);
    *p++ = ':';
    return put_two(c.minute, p);
}

}  // namespace

char* put_minute_form(std::uint32_t seconds, char* out) {
    return put_date_minute(pfh_civil::from_seconds(seconds), ' ', out);
}

char* put_iso_form(std::uint32_t seconds, char* out) {
    const pfh_civil::Civil c = pfh_civil::from_seconds(seconds);
    char* p = put_date_minute(c, 'T', out);
    *p++ = ':';
    p = pfh_digits::put_two(c.second, p);
    *p++ = 'Z';
    return p;
}

std::string minute_form(std::uint32_t seconds) {
    char text[kMinuteFormLength];
    return std::string(text, put_minute_form(seconds, text));
}

std::string iso_form(std::uint32_t seconds) {
    char text[kIsoFormLength];
    return std::string(text, put_iso_form(seconds, text));
}

}  // namespace cli
