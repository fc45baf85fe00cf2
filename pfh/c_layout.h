/* c_layout.h: every field of the library's records, for the test that
 * compares their layout as the C and the C++ compiler see it. For each
 * record, LAYOUT_FIGURES gives its size and alignment, then each field's
 * offset and size. Used by c_test.c and c_layout.cc only. */
#ifndef PFH_C_LAYOUT_H_
#define PFH_C_LAYOUT_H_

#include <stddef.h>

#include "pfh/pfh.h"

/* A record behind one char: its offset there is the record's alignment. */
struct pfh_layout_after_char_pfh_fields {
    char c;
    pfh_fields r;
};
struct pfh_layout_after_char_pfh_item_row {
    char c;
    pfh_item_row r;
};
struct pfh_layout_after_char_pfh_node {
    char c;
    pfh_node r;
};

/* Left as laid out by hand: clang-format's layout of a macro of macro
 * calls changes again at each pass. */
/* clang-format off */
#define PFH_LAYOUT_FIELD(record, field) offsetof(record, field), sizeof(((record*)0)->field),
#define PFH_LAYOUT_RECORD(record) \
    sizeof(record), offsetof(struct pfh_layout_after_char_##record, r),

#define PFH_LAYOUT_FIGURES                                                                \
    PFH_LAYOUT_RECORD(pfh_fields)                                                         \
    PFH_LAYOUT_FIELD(pfh_fields, file_number) PFH_LAYOUT_FIELD(pfh_fields, file_name)     \
    PFH_LAYOUT_FIELD(pfh_fields, file_extension) PFH_LAYOUT_FIELD(pfh_fields, file_size)  \
    PFH_LAYOUT_FIELD(pfh_fields, create_date) PFH_LAYOUT_FIELD(pfh_fields, last_modified) \
    PFH_LAYOUT_FIELD(pfh_fields, upload_time) PFH_LAYOUT_FIELD(pfh_fields, file_type)     \
    PFH_LAYOUT_FIELD(pfh_fields, body_checksum)                                           \
    PFH_LAYOUT_FIELD(pfh_fields, header_checksum)                                         \
    PFH_LAYOUT_FIELD(pfh_fields, body_offset) PFH_LAYOUT_FIELD(pfh_fields, source)        \
    PFH_LAYOUT_FIELD(pfh_fields, destination) PFH_LAYOUT_FIELD(pfh_fields, expiry_time)   \
    PFH_LAYOUT_FIELD(pfh_fields, priority) PFH_LAYOUT_FIELD(pfh_fields, compression_type) \
    PFH_LAYOUT_FIELD(pfh_fields, mbl_message_type) PFH_LAYOUT_FIELD(pfh_fields, bid)      \
    PFH_LAYOUT_FIELD(pfh_fields, title) PFH_LAYOUT_FIELD(pfh_fields, keywords)            \
    PFH_LAYOUT_FIELD(pfh_fields, body_description)                                        \
    PFH_LAYOUT_FIELD(pfh_fields, compression_info)                                        \
    PFH_LAYOUT_FIELD(pfh_fields, user_filename)                                           \
    PFH_LAYOUT_RECORD(pfh_item_row)                                                       \
    PFH_LAYOUT_FIELD(pfh_item_row, name) PFH_LAYOUT_FIELD(pfh_item_row, id)               \
    PFH_LAYOUT_FIELD(pfh_item_row, kind)                                                  \
    PFH_LAYOUT_RECORD(pfh_node)                                                           \
    PFH_LAYOUT_FIELD(pfh_node, data) PFH_LAYOUT_FIELD(pfh_node, next)                     \
    PFH_LAYOUT_FIELD(pfh_node, prev) PFH_LAYOUT_FIELD(pfh_node, count)                    \
    PFH_LAYOUT_FIELD(pfh_node, key)
/* clang-format on */

#endif /* PFH_C_LAYOUT_H_ */
