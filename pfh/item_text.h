// item_text.h: the item table looked up by id, and the text of an item
// written into a caller's buffer with its length, for the tools' hot paths.
// Internal to the library and the tools (not part of the shared library's
// interface; the tools link the static library).
#ifndef PFH_ITEM_TEXT_H_
#define PFH_ITEM_TEXT_H_

#include <cstddef>
#include <cstdint>

#include "pfh/pfh.h"

namespace pfh_text {

// The row of pfh_item_table for `id`, or null for an unknown id; found by
// direct index, not by a search.
const pfh_item_row* item_row(std::uint16_t id);

// Writes the text pfh_item_text gives for the item into `out` (room for
// PFH_TEXT_SIZE characters), without the terminating zero, and returns its
// length. A text item gives all its data bytes (up to PFH_TEXT_SIZE - 1),
// zero bytes included, where pfh_item_text's C string ends at the first;
// every other text is that C string (a character item holding a zero byte
// gives the empty text).
// Nothing past the returned length is written but a dump's last row (its
// byte at the length is not part of the text).
std::size_t item_text(std::uint16_t id, unsigned length, const std::uint8_t* data, char* out);

}  // namespace pfh_text

#endif  // PFH_ITEM_TEXT_H_
