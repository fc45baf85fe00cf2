// format.h: the facts of the PFH format, in one place, for the library, the
// tools and the benchmarks.
//
//   - A header is the magic kMagic (0xAA 0x55), then items, then the
//     terminator item; has_magic tests the magic.
//   - An item is kItemHead bytes, a 16-bit little-endian id and a length
//     byte L, then L data bytes: item_id, item_length and next_item step
//     through them. The known ids are the PFH_ITEM_ constants of pfh.h.
//   - The terminator item is three zero bytes (is_terminator); a header
//     ends right behind it, so the shortest header is kSmallestHeader bytes
//     (AA 55 00 00 00). The stream readers end a header only there (an
//     item of id 0 with data before it is stepped over: stray_end_item);
//     PFH_MAX_HEADER (pfh.h) is the longest header they return.
//   - Checksums are byte_sum: the sum of unsigned bytes modulo 65536.
//   - Numbers are little-endian: pfh/coding.h reads and writes them.
//   - The item table's row of an id (pfh_item_table of pfh.h) is found by
//     pfh_text::item_row (pfh/item_text.h), by direct index.
//
// Functions here read only the bytes they are documented to read; none
// checks a bound beyond that, so a caller walking bytes of unknown length
// tests with item_fits first (or uses pfh_header_length). Internal: built
// into the library and reached through its CMake target inside this tree,
// never installed.
#ifndef PFH_FORMAT_H_
#define PFH_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pfh/coding.h"
#include "pfh/pfh.h"

namespace pfh_format {

inline constexpr std::array<std::uint8_t, 2> kMagic = {0xAA, 0x55};

// An item's id (2 bytes) and length byte, ahead of its data; also the
// terminator item's whole size.
inline constexpr std::size_t kItemHead = 3;

// The magic and the terminator item.
inline constexpr std::size_t kSmallestHeader = kMagic.size() + kItemHead;

// Where the first item starts, behind the magic.
inline constexpr std::size_t kFirstItem = kMagic.size();

// True when p[0, 2) is the magic.
constexpr bool has_magic(const std::uint8_t* p) { return p[0] == kMagic[0] && p[1] == kMagic[1]; }

// The id and the length byte of the item that starts at `item` (its first
// kItemHead bytes are read).
constexpr std::uint16_t item_id(const std::uint8_t* item) { return pfh_coding::decode16(item); }
constexpr std::size_t item_length(const std::uint8_t* item) { return item[2]; }

// True when the item at `item` is the terminator: id and length all zero.
constexpr bool is_terminator(const std::uint8_t* item) { return (item[0] | item[1] | item[2]) == 0; }

// The offset of the item after the one at offset p of `header`.
constexpr std::size_t next_item(const std::uint8_t* header, std::size_t p) {
    return p + kItemHead + item_length(header + p);
}

// True when the id and length byte of an item at offset p lie within n bytes.
constexpr bool item_fits(std::size_t p, std::size_t n) { return p + kItemHead <= n; }

// An item of id 0 that holds data, in front of the terminator: the stream
// readers step over it and end the header only at the terminator, while
// item access (pfh_find_item) stops at it. Returns the offset of the first
// item of id 0 among the items of `header` that lie within n bytes when
// that item holds data, and 0 when it is the terminator or there is none
// (0 is never an item's offset). In a whole header the walk ends at the
// terminator whatever n is.
constexpr std::size_t stray_end_item(const std::uint8_t* header, std::size_t n) {
    for (std::size_t p = kFirstItem; item_fits(p, n); p = next_item(header, p)) {
        if (item_id(header + p) == 0) return item_length(header + p) == 0 ? 0 : p;
    }
    return 0;
}

// The 16-bit sum of n unsigned bytes at p, added to `sum`: a PFH checksum,
// carried on from block to block. Summed in blocks of 4 KiB, each into a
// 16-bit total of its own: the same sum modulo 65536, in a loop the
// compiler turns into vector adds (a body is summed at memory speed).
constexpr std::uint16_t byte_sum(const std::uint8_t* p, std::size_t n, std::uint16_t sum = 0) {
    constexpr std::size_t kBlock = 4096;
    for (; n >= kBlock; p += kBlock, n -= kBlock) {
        std::uint16_t block = 0;
        for (std::size_t i = 0; i < kBlock; ++i) block = static_cast<std::uint16_t>(block + p[i]);
        sum = static_cast<std::uint16_t>(sum + block);
    }
    for (std::size_t i = 0; i < n; ++i) sum = static_cast<std::uint16_t>(sum + p[i]);
    return sum;
}

}  // namespace pfh_format

#endif  // PFH_FORMAT_H_
