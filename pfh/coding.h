// coding.h: fixed-width little-endian encoding and decoding.
//
// Every number in a PFH file is little-endian: the least significant byte
// comes first. These helpers read and write such numbers one byte at a time,
// never by copying an integer's memory, so they give the same bytes on a host
// of either byte order. Decode functions read exactly 2 or 4 bytes at `p`;
// encode functions write exactly 2 or 4 bytes at `p`. Internal to the library.
#ifndef PFH_CODING_H_
#define PFH_CODING_H_

#include <cstdint>

namespace pfh_coding {

constexpr std::uint16_t decode16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::uint32_t decode32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr void encode16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr void encode32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace pfh_coding

#endif  // PFH_CODING_H_
