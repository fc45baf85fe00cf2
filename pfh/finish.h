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

}  // namespace pfh_finish

#endif  // PFH_FINISH_H_
