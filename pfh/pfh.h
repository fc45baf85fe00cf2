// pfh.h: the PFH file header library.
//
// A PFH header begins every file that the file server holds and every entry
// of its directory file PFHDIR.PFH. Its layout:
//
//   offset 0   1 byte   magic 0xAA
//   offset 1   1 byte   magic 0x55
//   offset 2   ...      item list
//
// Each item is
//
//   offset 0   2 bytes  item id, little-endian (low byte first)
//   offset 2   1 byte   data length L, 0 to 255
//   offset 3   L bytes  data
//
// with nothing between items. The list ends with the terminator item, id 0
// and length 0 (three zero bytes), which belongs to the header: a header's
// length is the offset of the terminator item plus 3, and a file's body
// starts right there. The shortest header is AA 55 00 00 00. Numbers inside
// item data are little-endian too. The first item with a given id is the one
// that counts.
//
// An "item reference" is the address of an item's length byte; its data
// begin one byte later.
//
// Conventions of the whole library:
// - Functions report by their result and never print. Statuses are 16-bit:
//   0 is success, -1 means missing (item, stream, header), -2 that an item
//   holds fewer data bytes than asked. Since 0 is success, statuses of
//   several calls may be added up and the sum tested.
// - Length arguments of the item operations use only their low 8 bits.
// - Every block the library hands out comes from std::malloc and belongs to
//   the caller, who releases it with std::free. The library keeps no state
//   between calls.
#ifndef PFH_PFH_H_
#define PFH_PFH_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Item access on a header held in memory. None of these test the magic bytes;
// they start at the first item (header + 2).

// Walks the items from first_item (a header's start plus 2) and returns the
// reference of the first item whose id is `id`, or null when an item with
// id 0 comes first. Looking up id 0 returns the terminator item's reference;
// the header ends one byte after it. The header must hold an item with id 0.
std::uint8_t* pfh_find_item(std::uint16_t id, std::uint8_t* first_item);
const std::uint8_t* pfh_find_item(std::uint16_t id, const std::uint8_t* first_item);

// Copies the low 8 bits' worth of `length` bytes from `source` over the first
// data bytes of item `id` of `header` (the address of its magic byte).
// Returns 0, -1 when there is no such item, -2 when the item's length byte is
// smaller than `length`; on -1 and -2 nothing changes. The length byte is
// never changed: an item cannot grow.
std::int16_t pfh_put_item(std::uint16_t id, std::uint8_t* header, unsigned length,
                          const void* source);

// The same in the other direction: copies exactly `length` (low 8 bits) data
// bytes of item `id` to `destination`. On -1 and -2 the destination is left
// untouched.
std::int16_t pfh_get_item(std::uint16_t id, std::uint8_t* header, unsigned length,
                          void* destination);
std::int16_t pfh_get_item(std::uint16_t id, const std::uint8_t* header, unsigned length,
                          void* destination);

// The 32-bit little-endian value of item 18 ("upload time") or item 1 ("file
// number"). Return 0 and store the value, or 130 (upload time) / 140 (file
// number) when the item is missing or holds fewer than 4 data bytes; the
// result is then left untouched.
std::int16_t pfh_upload_time(std::uint8_t* header, std::uint32_t* result);
std::int16_t pfh_upload_time(const std::uint8_t* header, std::uint32_t* result);
std::int16_t pfh_file_number(std::uint8_t* header, std::uint32_t* result);
std::int16_t pfh_file_number(const std::uint8_t* header, std::uint32_t* result);

// ---------------------------------------------------------------------------
// Reading headers from a stream opened in mode "rb".
//
// Both header readers read a block, test the magic, walk the items to the
// terminator item (only an item whose id and length are all zero ends the
// walk here) and, when the terminator does not lie within the bytes read,
// try again with a block 256 bytes larger. A header's terminator must lie
// within the bytes actually read. No block grows past PFH_MAX_BLOCK bytes, so
// the longest header pfh_next_header can return is PFH_MAX_HEADER bytes (its
// attempts are 256, 512, ..., 32512 bytes) and the longest pfh_read_header
// can return 32756 (500, 756, ..., 32756).
inline constexpr std::size_t PFH_MAX_BLOCK = 32767;
inline constexpr std::size_t PFH_MAX_HEADER = 32512;

// Seeks to the start of the file and reads two bytes. Returns 1 when they are
// 0xAA 0x55, else 0. The stream is left behind the bytes read.
int pfh_is_header(std::FILE* stream);

// Reads the header at the start of a file; the stream must stand at its start.
// Returns the whole block of the successful attempt (500, 756, 1012, ...
// bytes), the header first and then the bytes that follow it in the file as
// far as the read delivered them, and stores the header's length in *length
// when `length` is not null. On success the stream stands behind the bytes
// read.
//
//   outcome                       result   stream at         end of file
//   header found                  block    bytes read (N)    set when file < block
//   bad magic, < 2 bytes read     null     N                 set when short at end
//   file ends before terminator   null     start of file     clear
//   no block could be had,        null     start of file     as on entry, or clear
//   or no terminator within 32767
std::uint8_t* pfh_read_header(std::FILE* stream, std::int16_t* length);

// Reads the next header at the stream's current position (the entry
// position), as in a directory file of headers back to back. Stores its
// length H in *length (which must not be null) and returns a block of exactly
// H bytes, or, when no block of H bytes can be had, the larger block read,
// whose first H bytes are the header.
//
//   outcome                       result   stream at         end of file
//   header found                  block    entry + H         clear
//   bad magic, < 5 bytes read     null     entry + N, N<=256 set when short at end
//   file ends before terminator   null     entry             clear
//   no block could be had,        null     entry             as on entry, or clear
//   or no terminator within 32512
//
// Bytes that do not begin with the magic are so consumed 256 at a time. A
// read error (not end of file) starts the reading again from the entry
// position, as long as the attempts' block sizes allow.
std::uint8_t* pfh_next_header(std::FILE* stream, std::int16_t* length);

// ---------------------------------------------------------------------------
// Writing a new header from a record of field values.
//
// Clear the record with pfh_clear_fields, set what is known and call
// pfh_write_header. The fields that depend on the finished file (size, last
// modified, body offset, checksums) may stay 0: pfh_finish_header fills them
// in place later. The record owns nothing; what its pointers point at must
// stay valid during pfh_write_header. Strings are written without their NUL.
struct pfh_fields {
    std::uint32_t file_number;          // item 1
    const char* file_name;              // item 2: 8 characters, blank-padded
    const char* file_extension;         // item 3: 3 characters, blank-padded
    std::int32_t file_size;             // item 4
    std::uint32_t create_date;          // item 5
    std::uint32_t last_modified;        // item 6
    std::uint32_t upload_time;          // item 18
    std::uint8_t file_type;             // item 8
    std::uint16_t body_checksum;        // item 9
    std::uint16_t header_checksum;      // item 10
    std::int16_t body_offset;           // item 11
    // Null means: no value for that item.
    const char* source;                 // item 16
    const char* destination;            // item 20
    const std::uint32_t* expiry_time;   // item 23
    const std::uint8_t* priority;       // item 24
    const std::uint8_t* compression_type;  // item 25
    const char* mbl_message_type;       // item 32: one character
    const char* bid;                    // item 33
    const char* title;                  // item 34
    const char* keywords;               // item 35
    const char* body_description;       // item 36
    const char* compression_info;       // item 37
    const char* user_filename;          // item 38
};

// Sets every value to 0 and every pointer to null. Returns 0.
std::int16_t pfh_clear_fields(pfh_fields* fields);

// Writes one complete header at the stream's current position: the magic,
// items 1 2 3 4 5 6 18 7 8 9 10 11 always; items 16 17 19 20 21 22 23 24 when
// any pointer field is set; then each optional item (25 32 33 36 37 38 34 35)
// whose pointer is set; then the terminator item. A string item carries at
// most 255 bytes. Neither seeks nor flushes. Returns 0, or -1 when the stream
// is null (nothing written) or the terminator's length byte could not be
// written; earlier write failures stay in the stream's error state.
std::int16_t pfh_write_header(const pfh_fields* fields, std::FILE* stream);

// ---------------------------------------------------------------------------
// Completing a finished file's header in place.
//
// `stream` is the whole PFH file (header at position 0, then the body), open
// for reading and writing in binary mode. Sets "file size" (4) to the file's
// length, "last modified" (6) to the current time, "body offset" (11) to the
// header's length, "body checksum" (9) to the 16-bit sum of the body's bytes
// and "header checksum" (10) to the 16-bit sum of the header's bytes taken
// with item 10 set to 0, and writes the header back over the old one. The
// items must be there with at least 4, 4, 2, 2 and 2 data bytes.
//
// Returns 0 when the header was written back; otherwise a negative value and
// the file is unchanged: -1 for no memory or no header, the sum of the failed
// item updates' statuses, or -1 when reading the body failed.
std::int16_t pfh_finish_header(std::FILE* stream);

// ---------------------------------------------------------------------------
// The item table and the text form of items.

// How an item's data are shown.
enum pfh_item_kind : std::uint16_t {
    PFH_KIND_HEX32,  // exactly 4 bytes, unsigned, "0x%lx"
    PFH_KIND_TEXT,   // 0 to 255 bytes as they are
    PFH_KIND_DEC32,  // exactly 4 bytes, signed, "%ld"
    PFH_KIND_TIME,   // exactly 4 bytes, seconds since 1970 UTC; 0 is "uninitialized"
    PFH_KIND_HEX8,   // 1 or more bytes, the first as "0x%02x"
    PFH_KIND_HEX16,  // exactly 2 bytes, unsigned, "0x%x"
    PFH_KIND_DEC16,  // exactly 2 bytes, signed, "%d"
    PFH_KIND_CHAR,   // 1 or more bytes, the first as "%c"
    PFH_KIND_DEC8,   // 1 or more bytes, the first as "%03d"
};

struct pfh_item_row {
    const char* name;
    std::uint16_t id;
    pfh_item_kind kind;
};

// The 29 known items, then an end mark with id 0xFFFF (never found).
extern const pfh_item_row pfh_item_table[];

// The size of the text buffer that pfh_item_text writes into, and the number
// of data bytes that the hexadecimal dump of an unknown item shows at most.
inline constexpr std::size_t PFH_TEXT_SIZE = 256;
inline constexpr std::size_t PFH_DUMP_LIMIT = 85;

// The name of a known item id, or null.
const char* pfh_item_name(std::uint16_t id);

// Writes the text of one item's data into `out` (PFH_TEXT_SIZE characters).
// `length` is the item's length byte, `data` its first data byte (not read
// when `length` is 0). A length that the kind does not accept gives
// "data length error."; an unknown id gives "%02x " per byte, at most
// PFH_DUMP_LIMIT bytes. Times show as "Tue Jan 01 00:00:00 1980" in UTC.
void pfh_item_text(std::uint16_t id, unsigned length, const std::uint8_t* data, char* out);

// ---------------------------------------------------------------------------
// The header list: a doubly linked list in descending order of a signed
// 32-bit key. The head is a pfh_node too: its `next` is the first node and its
// `count` the number of nodes; the first node's `prev` is the head. Nodes and
// their `data` blocks come from std::malloc, and the list releases them with
// std::free.
struct pfh_node {
    void* data;
    pfh_node* next;
    pfh_node* prev;
    std::int16_t count;
    std::int32_t key;
};

// The node after which `node` belongs, searching from `start`: `node` goes in
// front of the first following node whose key is less than or equal to its
// own, so among equal keys the node placed last comes first.
pfh_node* pfh_list_find_place(pfh_node* start, pfh_node* node);

// Links `node` in after `place`. Does not touch the head's count: the caller
// adds 1 for each node linked in.
void pfh_list_insert_after(pfh_node* node, pfh_node* place);

// Unlinks `node` (null: nothing happens), releases its block and the node, and
// subtracts 1 from the head's count.
void pfh_list_remove(pfh_node* node, pfh_node* head);

// Releases every node of the list and its block. The head itself is left as
// it was; set its next to null and its count to 0 before using it again.
void pfh_list_free(pfh_node* head);

#endif  // PFH_PFH_H_
