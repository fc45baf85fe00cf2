// finish.h: the completion of a PFH header in memory, as pfh_finish_header
// does it, for a program that sums the body while it writes it and so
// completes the header without reading the file back. Internal to the
// library and the tools.
#ifndef PFH_FINISH_H_
#define PFH_FINISH_H_

#include <cstddef>
#include <cstdint>

namespace pfh_finish {

// Sets, in the header held at `header`, the file size to `file_length`, the
// last-modified time to `now`, the body offset to the header's length H, the
// body checksum to `body_sum` and then the header checksum to the sum of
// its H bytes taken with that item's data at 0, each with pfh_put_item, and
// stores H in *length. Returns the total of the six updates' statuses: 0
// when every one succeeded.
std::int16_t complete(std::uint8_t* header, std::uint32_t file_length, std::uint32_t now, std::uint16_t body_sum,
                      std::size_t* length);

// The header's times are unsigned 32-bit seconds since 1970-01-01 00:00:00
// UTC, up to 2106-02-07 06:28:15. The clock in that form: a clock before
// 1970 gives 0 and one after 2106-02-07 06:28:15 gives 0xFFFFFFFF, the
// nearest time the header holds, never a time wrapped into another year.
constexpr std::uint32_t clock_seconds(std::int64_t seconds) {
    return seconds < 0 ? 0 : seconds > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(seconds);
}

// The clock now, as clock_seconds gives it; std::time is 64-bit on every
// host that offers it (cmake/platform.cmake), so it holds times past 2038 on
// a 32-bit host too.
std::uint32_t now();

}  // namespace pfh_finish

#endif  // PFH_FINISH_H_
