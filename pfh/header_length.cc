// header_length.cc: the length of a header held in a caller's buffer.
//
// The walk is the stream readers' own: the magic, then item after item, each
// item's id and length byte read only when all three lie within the buffer,
// until an item whose id and length are all zero. An item with id 0 and a
// length is stepped over, as the readers step over it. The terminator must
// end within PFH_MAX_HEADER bytes, so that every header accepted here is one
// pfh_next_header returns from the same bytes, and the walk never looks at
// more than PFH_MAX_HEADER bytes however large the buffer is.
#include "pfh/format.h"
#include "pfh/pfh.h"

std::int32_t pfh_header_length(const std::uint8_t* block, std::size_t size) {
    using namespace pfh_format;
    if (size < kSmallestHeader || !has_magic(block)) return -1;
    const std::size_t end = size < PFH_MAX_HEADER ? size : PFH_MAX_HEADER;
    // p is an item's start; its id and length byte are block[p, p + 3).
    for (std::size_t p = kFirstItem; item_fits(p, end); p = next_item(block, p)) {
        if (is_terminator(block + p)) return static_cast<std::int32_t>(p + kItemHead);
    }
    return -1;
}
