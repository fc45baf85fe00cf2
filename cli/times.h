// times.h: the UTC date forms that the modern tools show.
//
// A PFH time is an unsigned 32-bit count of seconds since 1970-01-01
// 00:00:00 UTC, so it reaches 2106-02-07 06:28:15; nothing here goes
// through the C library's signed time_t or the local time zone.
#ifndef CLI_TIMES_H_
#define CLI_TIMES_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace cli {

// The lengths of the forms, which never vary.
inline constexpr std::size_t kMinuteFormLength = 16;
inline constexpr std::size_t kIsoFormLength = 20;

// "YYYY-MM-DD HH:MM" (the table form).
std::string minute_form(std::uint32_t seconds);

// "YYYY-MM-DDTHH:MM:SSZ" (the machine-readable form).
std::string iso_form(std::uint32_t seconds);

// The same forms written at `out` (kMinuteFormLength or kIsoFormLength
// characters, no terminating zero); each returns the place after them.
char* put_minute_form(std::uint32_t seconds, char* out);
char* put_iso_form(std::uint32_t seconds, char* out);

}  // namespace cli

#endif  // CLI_TIMES_H_
