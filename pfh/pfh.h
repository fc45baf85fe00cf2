// pfh.h: the PFH file header library.
//
// A PFH header begins every file that the file server holds and every entry
// of its directory file PFHDIR.PFH: the magic bytes 0xAA 0x55, then items,
// each a 16-bit little-endian id, a length byte L and L data bytes, then the
// terminator item (three zero bytes), which belongs to the header. A file's
// body starts right behind the terminator. The first item with a given id
// is the one that counts. An "item reference" is the address of an item's
// length byte; its data begin one byte later.
//
// This header is the contract: what a caller must know of each function.
// docs/pfh-format.md describes the format byte by byte and gives every
// function's full table of outcomes; the sources say why they work as they
// do.
//
// The header is C99 and C++: the records have the same layout in both, and
// every function of the library has C linkage. C++ sees the numeric limits
// as std::size_t constants, and has const overloads where a function hands
// back a pointer into its argument (C, as strchr does, takes a const pointer
// and returns a non-const one); the overloads are inline wrappers.
//
// Conventions of the whole library:
// - Functions report by their result and never print. Statuses are 16-bit:
//   0 is success, -1 means missing (item, stream, header), -2 that an item
//   holds fewer data bytes than asked. Since 0 is success, statuses of
//   several calls may be added up and the sum tested.
// - Length arguments of the item operations use only their low 8 bits.
// - Every block the library hands out comes from malloc and belongs to the
//   caller, who releases it with free. The library keeps no state
//   between calls.
#ifndef PFH_PFH_H_
#define PFH_PFH_H_

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <cstdio>
#endif
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// What the library defines is visible outside a shared library built with
// hidden visibility; everything else of the library stays inside it.
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

// The library's limits: enumeration constants (int) in C, std::size_t
// constants in C++.
#ifdef __cplusplus
inline constexpr std::size_t PFH_MAX_BLOCK = 32767;
inline constexpr std::size_t PFH_MAX_HEADER = 32512;
inline constexpr std::size_t PFH_TEXT_SIZE = 256;
inline constexpr std::size_t PFH_DUMP_LIMIT = 85;
#else
enum {
    PFH_MAX_BLOCK = 32767,   // the largest block a reader takes
    PFH_MAX_HEADER = 32512,  // the longest header pfh_next_header returns
    PFH_TEXT_SIZE = 256,     // the size of pfh_item_text's buffer
    PFH_DUMP_LIMIT = 85      // the data bytes an unknown item's dump shows
};
#endif

// The ids of the known items, one per row of pfh_item_table.
enum pfh_item_id {
    PFH_ITEM_END = 0,  // the terminator item (id 0, length 0)
    PFH_ITEM_FILE_NUMBER = 1,
    PFH_ITEM_FILE_NAME = 2,
    PFH_ITEM_FILE_EXTENSION = 3,
    PFH_ITEM_FILE_SIZE = 4,
    PFH_ITEM_CREATE_DATE = 5,
    PFH_ITEM_LAST_MODIFIED = 6,
    PFH_ITEM_SEU_FLAG = 7,
    PFH_ITEM_FILE_TYPE = 8,
    PFH_ITEM_BODY_CHECKSUM = 9,
    PFH_ITEM_HEADER_CHECKSUM = 10,
    PFH_ITEM_BODY_OFFSET = 11,
    PFH_ITEM_SOURCE = 16,
    PFH_ITEM_AX25_UPLOADER = 17,
    PFH_ITEM_UPLOAD_TIME = 18,
    PFH_ITEM_DOWNLOAD_COUNT = 19,
    PFH_ITEM_DESTINATION = 20,
    PFH_ITEM_AX25_DOWNLOADER = 21,
    PFH_ITEM_DOWNLOAD_TIME = 22,
    PFH_ITEM_EXPIRY_TIME = 23,
    PFH_ITEM_PRIORITY = 24,
    PFH_ITEM_COMPRESSION_TYPE = 25,
    PFH_ITEM_MBL_MESSAGE_TYPE = 32,
    PFH_ITEM_BID = 33,
    PFH_ITEM_TITLE = 34,
    PFH_ITEM_KEYWORDS = 35,
    PFH_ITEM_BODY_DESCRIPTION = 36,
    PFH_ITEM_COMPRESSION_INFO = 37,
    PFH_ITEM_USER_FILENAME = 38
};

// How an item's data are shown. Stored as a 16-bit value: in C,
// pfh_item_kind is uint16_t and the kinds are the constants of enum
// pfh_item_kind; in C++ it is the enumeration itself, with uint16_t beneath.
#ifdef __cplusplus
enum pfh_item_kind : std::uint16_t {
#else
enum pfh_item_kind {
#endif
    PFH_KIND_HEX32,  // exactly 4 bytes, unsigned, "0x%lx"
    PFH_KIND_TEXT,   // 0 to 255 bytes as they are
    PFH_KIND_DEC32,  // exactly 4 bytes, signed, "%ld"
    PFH_KIND_TIME,   // exactly 4 bytes, seconds since 1970 UTC; 0 is "uninitialized"
    PFH_KIND_HEX8,   // 1 or more bytes, the first as "0x%02x"
    PFH_KIND_HEX16,  // exactly 2 bytes, unsigned, "0x%x"
    PFH_KIND_DEC16,  // exactly 2 bytes, signed, "%d"
    PFH_KIND_CHAR,   // 1 or more bytes, the first as "%c"
    PFH_KIND_DEC8    // 1 or more bytes, the first as "%03d"
};
#ifndef __cplusplus
typedef uint16_t pfh_item_kind;
#endif

typedef struct pfh_fields pfh_fields;
typedef struct pfh_item_row pfh_item_row;
typedef struct pfh_node pfh_node;

#ifdef __cplusplus
// The two functions that hand back a pointer into their argument. C++ calls
// them through the overloads right after, which keep a const argument's
// result const; the namespace only keeps their name free for those.
namespace pfh_c {
extern "C" {
#endif

// Walks the items from first_item (a header's start plus 2) and returns the
// reference of the first item whose id is `id`, or null when an item with
// id 0 comes first. Looking up id 0 returns the terminator item's reference;
// the header ends one byte after it. The header must hold an item with id 0.
uint8_t* pfh_find_item(uint16_t id, const uint8_t* first_item);

// The header list's search (see below).
pfh_node* pfh_list_find_place(const pfh_node* start, const pfh_node* node);

#ifdef __cplusplus
}  // extern "C"
}  // namespace pfh_c

inline std::uint8_t* pfh_find_item(std::uint16_t id, std::uint8_t* first_item) {
    return pfh_c::pfh_find_item(id, first_item);
}
inline const std::uint8_t* pfh_find_item(std::uint16_t id, const std::uint8_t* first_item) {
    return pfh_c::pfh_find_item(id, first_item);
}
inline pfh_node* pfh_list_find_place(pfh_node* start, const pfh_node* node) {
    return pfh_c::pfh_list_find_place(start, node);
}
inline const pfh_node* pfh_list_find_place(const pfh_node* start, const pfh_node* node) {
    return pfh_c::pfh_list_find_place(start, node);
}

extern "C" {
#endif

// ---------------------------------------------------------------------------
// Item access on a header held in memory. None of these test the magic bytes;
// they start at the first item (header + 2). pfh_find_item is declared above.

// Copies the low 8 bits' worth of `length` bytes from `source` over the first
// data bytes of item `id` of `header` (the address of its magic byte).
// Returns 0, -1 when there is no such item, -2 when the item's length byte is
// smaller than `length`; on -1 and -2 nothing changes. The length byte is
// never changed: an item cannot grow.
int16_t pfh_put_item(uint16_t id, uint8_t* header, unsigned length, const void* source);

// The same in the other direction: copies exactly `length` (low 8 bits) data
// bytes of item `id` to `destination`. On -1 and -2 the destination is left
// untouched.
int16_t pfh_get_item(uint16_t id, const uint8_t* header, unsigned length, void* destination);

// The 32-bit little-endian value of item 18 ("upload time") or item 1 ("file
// number"). Return 0 and store the value, or 130 (upload time) / 140 (file
// number) when the item is missing or holds fewer than 4 data bytes; the
// result is then left untouched.
int16_t pfh_upload_time(const uint8_t* header, uint32_t* result);
int16_t pfh_file_number(const uint8_t* header, uint32_t* result);

// The length of the header at `block` when block[0, size) holds a whole one,
// else -1. It reads nothing outside block[0, size): the magic, then the items
// up to the terminator item, each item's id and length byte only when they
// lie within `size`, ending the walk as the stream readers end it (only at an
// item whose id and length are all zero). A header whose terminator ends
// past PFH_MAX_HEADER bytes gives -1, as pfh_next_header gives null for it:
// on the same bytes both accept exactly the same headers. The walk takes no
// memory and looks at no more than PFH_MAX_HEADER bytes.
//
// Bytes from anywhere but the readers (a network buffer, a mapped file) are
// checked with it first. Once it has given a length L, every item function
// on the block (pfh_find_item from block + 2, pfh_get_item, pfh_put_item,
// pfh_file_number, pfh_upload_time, and pfh_item_text on an item's reference
// and length byte) reads and writes only within block[0, L).
int32_t pfh_header_length(const uint8_t* block, size_t size);

// ---------------------------------------------------------------------------
// Reading headers from a stream opened in mode "rb".
//
// A header's terminator must lie within the bytes actually read, and the
// readers end a header only at three zero bytes. pfh_next_header returns
// headers of at most PFH_MAX_HEADER bytes, pfh_read_header of at most
// 32756: no block grows past PFH_MAX_BLOCK. A read error (not the end of
// the file) makes a reader read again from the header's start, as often as
// its growing blocks allow.
//
// On a stream that cannot seek (a pipe, a terminal, a socket) a reader that
// would have to seek returns null (pfh_is_header 0) with errno ESPIPE and,
// on a stream open only for reading, the error indicator set; the bytes it
// consumed are lost. A stream open for writing too is never written to.
// Where no seek is needed (a header found by pfh_next_header or by the first
// attempt of pfh_read_header, bytes without the magic) the results are
// those of a file.

// Seeks to the start of the file and reads two bytes. Returns 1 when they are
// the magic, else 0. The stream is left behind the bytes read.
int pfh_is_header(FILE* stream);

// Reads the header at the start of a file; the stream must stand there.
// Returns the whole block the reader read (500, 756, 1012, ... bytes): the
// header first, then the bytes that follow it in the file as far as the
// read delivered them; stores the header's length in *length when `length`
// is not null. The stream then stands behind the bytes read. On null the
// stream stands behind the bytes read (no magic) or at the start of the
// file (the header cut off, too long, or no memory).
uint8_t* pfh_read_header(FILE* stream, int16_t* length);

// Reads the next header at the stream's position (the entry position), as in
// a directory file of headers back to back. Stores its length H in *length
// (which must not be null) and returns a block of exactly H bytes (or, when
// no block of H bytes can be had, the larger block read, whose first H bytes
// are the header), the stream right behind it with end of file clear. On
// null:
//   - the stream moved on (at most 256 bytes): bytes without the magic, or
//     fewer than 5, consumed; end of file set when they were the last;
//   - the stream at the entry position: the header is cut off by the end of
//     the file, has no terminator within PFH_MAX_HEADER bytes, could not be
//     read, or no block could be had; end of file clear, unless it was set
//     on entry and no block could be had.
// The stream's lock (flockfile) is held for the whole call, so that no other
// thread's reading falls within a header (with glibc, a stream whose locking
// the caller has taken upon itself, __fsetlocking FSETLOCKING_BYCALLER, is
// not locked).
uint8_t* pfh_next_header(FILE* stream, int16_t* length);

// ---------------------------------------------------------------------------
// Writing a new header from a record of field values.
//
// Clear the record with pfh_clear_fields, set what is known and call
// pfh_write_header. The fields that depend on the finished file (size, last
// modified, body offset, checksums) may stay 0: pfh_finish_header fills them
// in place later. The record owns nothing; what its pointers point at must
// stay valid during pfh_write_header. Strings are written without their NUL.
struct pfh_fields {
    uint32_t file_number;        // item 1
    const char* file_name;       // item 2: 8 characters, blank-padded
    const char* file_extension;  // item 3: 3 characters, blank-padded
    int32_t file_size;           // item 4
    uint32_t create_date;        // item 5
    uint32_t last_modified;      // item 6
    uint32_t upload_time;        // item 18
    uint8_t file_type;           // item 8
    uint16_t body_checksum;      // item 9
    uint16_t header_checksum;    // item 10
    int16_t body_offset;         // item 11
    // Null means: no value for that item.
    const char* source;               // item 16
    const char* destination;          // item 20
    const uint32_t* expiry_time;      // item 23
    const uint8_t* priority;          // item 24
    const uint8_t* compression_type;  // item 25
    const char* mbl_message_type;     // item 32: one character
    const char* bid;                  // item 33
    const char* title;                // item 34
    const char* keywords;             // item 35
    const char* body_description;     // item 36
    const char* compression_info;     // item 37
    const char* user_filename;        // item 38
};

// Sets every value to 0 and every pointer to null. Returns 0.
int16_t pfh_clear_fields(pfh_fields* fields);

// Writes one complete header at the stream's current position: the magic,
// items 1 2 3 4 5 6 18 7 8 9 10 11 always; items 16 17 19 20 21 22 23 24 when
// any pointer field is set; then each optional item (25 32 33 36 37 38 34 35)
// whose pointer is set; then the terminator item. A string item carries at
// most 255 bytes. Neither seeks nor flushes. Returns 0, or -1 when the stream
// is null (nothing written) or the terminator's length byte could not be
// written; earlier write failures stay in the stream's error state.
int16_t pfh_write_header(const pfh_fields* fields, FILE* stream);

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
// item updates' statuses, or -1 when reading the body failed. Also -1, decided
// before the body is read:
// - for a stream whose writes go to the end of the file (its descriptor has
//   O_APPEND, as a stream opened "a+b" has): the header would be appended;
// - for a header with an item of id 0 carrying data in front of the
//   terminator: item access would end the header there, the readers at the
//   three zero bytes, so no body offset is right for both;
// - for a file longer than 0x7FFFFFFF bytes, whose length the signed 32-bit
//   file size item cannot hold;
// - for a stream that cannot seek.
int16_t pfh_finish_header(FILE* stream);

// ---------------------------------------------------------------------------
// The item table and the text form of items (the kinds are above).

struct pfh_item_row {
    const char* name;
    uint16_t id;
    pfh_item_kind kind;
};

// The 29 known items, then an end mark with id 0xFFFF (never found).
extern const pfh_item_row pfh_item_table[];

// The name of a known item id, or null.
const char* pfh_item_name(uint16_t id);

// Writes the text of one item's data into `out` (PFH_TEXT_SIZE characters).
// `length` is the item's length byte, `data` its first data byte (not read
// when `length` is 0). A length that the kind does not accept gives
// "data length error."; an unknown id gives "%02x " per byte, at most
// PFH_DUMP_LIMIT bytes. Times show as "Tue Jan 01 00:00:00 1980" in UTC.
void pfh_item_text(uint16_t id, unsigned length, const uint8_t* data, char* out);

// ---------------------------------------------------------------------------
// The header list: a doubly linked list in descending order of a signed
// 32-bit key. The head is a pfh_node too: its `next` is the first node and its
// `count` the number of nodes; the first node's `prev` is the head. Nodes and
// their `data` blocks come from malloc, and the list releases them with free.
struct pfh_node {
    void* data;
    pfh_node* next;
    pfh_node* prev;
    int16_t count;
    int32_t key;
};

// pfh_list_find_place (declared above): the node after which `node` belongs,
// searching from `start`: `node` goes in front of the first following node
// whose key is less than or equal to its own, so among equal keys the node
// placed last comes first.

// Links `node` in after `place`. Does not touch the head's count: the caller
// adds 1 for each node linked in.
void pfh_list_insert_after(pfh_node* node, pfh_node* place);

// Unlinks `node` (null: nothing happens), releases its block and the node, and
// subtracts 1 from the head's count.
void pfh_list_remove(pfh_node* node, pfh_node* head);

// Releases every node of the list and its block. The head itself is left as
// it was; set its next to null and its count to 0 before using it again.
void pfh_list_free(pfh_node* head);

#ifdef __cplusplus
}  // extern "C"

// Overloads for a header that is not const; they call the functions above.
inline std::int16_t pfh_get_item(std::uint16_t id, std::uint8_t* header, unsigned length, void* destination) {
    return pfh_get_item(id, static_cast<const std::uint8_t*>(header), length, destination);
}
inline std::int16_t pfh_upload_time(std::uint8_t* header, std::uint32_t* result) {
    return pfh_upload_time(static_cast<const std::uint8_t*>(header), result);
}
inline std::int16_t pfh_file_number(std::uint8_t* header, std::uint32_t* result) {
    return pfh_file_number(static_cast<const std::uint8_t*>(header), result);
}
#endif

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#endif  // PFH_PFH_H_
