// writer.cc: writing a new PFH header from a pfh_fields record.
//
// The header is written as: the magic; the first group, always (items 1 2 3
// 4 5 6 18 7 8 9 10 11, with the data lengths that pfh_finish_header later
// overwrites); the extended group (items 16 17 19 20 21 22 23 24) when any
// pointer field is set; each optional item (25 32 33 36 37 38 34 35) whose
// pointer is set; and the terminator item. Only the terminator's last byte
// is checked; earlier write failures stay in the stream's error state.
#include <array>
#include <cstring>

#include "pfh/coding.h"
#include "pfh/format.h"
#include "pfh/pfh.h"

namespace {

// The length of an item is one byte, so 255 is the longest data an item can carry.
constexpr std::size_t kMaxString = 255;
// Also the size of the buffer in pfh_write_padded_item, so no padded item may be wider than this.
constexpr std::size_t kNameWidth = 8;
constexpr std::size_t kExtensionWidth = 3;
constexpr std::size_t kCallWidth = 6;

// Nothing is written for n of 0, so callers may pass a null pointer with it, as
// pfh_write_string_item does. The result of fwrite is dropped; a failure shows only in the
// stream's error indicator.
void pfh_write_bytes(const void* bytes, std::size_t n, std::FILE* stream) {
    if (n > 0) std::fwrite(bytes, 1, n, stream);
}

// The id goes out as two bytes, low byte first: item 18 is 0x12 0x00. The terminator uses this
// directly, having an id and a single zero byte after it.
void pfh_write_id(std::uint16_t id, std::FILE* stream) {
    std::array<std::uint8_t, 2> b{};
    pfh_coding::encode16(b.data(), id);
    pfh_write_bytes(b.data(), b.size(), stream);
}

// The item's id and length byte.
void pfh_write_item_start(std::uint16_t id, std::size_t length, std::FILE* stream) {
    pfh_write_id(id, stream);
    // fputc keeps only the low eight bits, so length must be at most 255: 256 would be written as
    // 0 and a reader would lose its place.
    std::fputc(static_cast<int>(length), stream);
}

void pfh_write_long(std::uint32_t value, std::FILE* stream) {
    std::array<std::uint8_t, 4> b{};
    pfh_coding::encode32(b.data(), value);
    pfh_write_bytes(b.data(), b.size(), stream);
}

// Takes seven bytes in the header: two of id, the length 4, and the value low byte first.
void pfh_write_long_item(std::uint16_t id, std::uint32_t value, std::FILE* stream) {
    pfh_write_item_start(id, 4, stream);
    pfh_write_long(value, stream);
}

void pfh_write_short_item(std::uint16_t id, std::uint16_t value, std::FILE* stream) {
    std::array<std::uint8_t, 2> b{};
    pfh_coding::encode16(b.data(), value);
    pfh_write_item_start(id, b.size(), stream);
    pfh_write_bytes(b.data(), b.size(), stream);
}

void pfh_write_value_byte_item(std::uint16_t id, std::uint8_t value, std::FILE* stream) {
    pfh_write_item_start(id, 1, stream);
    std::fputc(value, stream);
}

// Takes an untyped pointer so that both the std::uint8_t and the char fields of the record can be
// passed. A null pointer leaves the item out, while a pointer to a zero byte still writes it.
void pfh_write_byte_item(std::uint16_t id, const void* byte, std::FILE* stream) {
    if (byte != nullptr) pfh_write_value_byte_item(id, *static_cast<const std::uint8_t*>(byte), stream);
}

// The item is written even for a null pointer, then with length 0. Text beyond 255 bytes is cut,
// so 300 characters give a length byte of 255 and the first 255 of them. No closing zero is
// written.
void pfh_write_string_item(std::uint16_t id, const char* text, std::FILE* stream) {
    const std::size_t n = text == nullptr ? 0 : strnlen(text, kMaxString);
    pfh_write_item_start(id, n, stream);
    pfh_write_bytes(text, n, stream);
}

// Null and empty differ here: null writes nothing, "" writes the item with length 0.
void pfh_write_opt_string(std::uint16_t id, const char* text, std::FILE* stream) {
    if (text != nullptr) pfh_write_string_item(id, text, stream);
}

// A fixed-width text item: the first `width` characters, blank-padded; a
// null pointer gives blanks.
void pfh_write_padded_item(std::uint16_t id, const char* text, std::size_t width, std::FILE* stream) {
    // The whole buffer is blanked, but only `width` bytes are written. "AB" at width 8 gives AB
    // and six blanks; "TEXT" at width 3 gives TEX.
    std::array<char, kNameWidth> padded{};
    padded.fill(' ');
    if (text != nullptr) std::memcpy(padded.data(), text, strnlen(text, width));
    pfh_write_item_start(id, width, stream);
    pfh_write_bytes(padded.data(), width, stream);
}

// The pointers are tested, not what they point to: an empty source or a priority of 0 still counts
// as set.
bool pfh_has_extended(const pfh_fields& f) {
    return f.source != nullptr || f.destination != nullptr || f.expiry_time != nullptr || f.priority != nullptr;
}

// Must name the same fields as the optional items in pfh_write_header; one missing here could be
// written without the extended group ahead of it.
bool pfh_has_optional(const pfh_fields& f) {
    return f.compression_type != nullptr || f.mbl_message_type != nullptr || f.bid != nullptr || f.title != nullptr ||
           f.keywords != nullptr || f.body_description != nullptr || f.compression_info != nullptr ||
           f.user_filename != nullptr;
}

}  // namespace

// Leaves the numbers zero and the pointers null, which pfh_write_header turns into the shortest
// header, 80 bytes. The record's earlier contents are not read, so it may be uninitialized.
std::int16_t pfh_clear_fields(pfh_fields* fields) {
    *fields = pfh_fields{};
    return 0;
}

std::int16_t pfh_write_header(const pfh_fields* fields, std::FILE* stream) {
    // Checked before anything is written. The record itself must not be null.
    if (stream == nullptr) return -1;
    const pfh_fields& f = *fields;
    pfh_write_bytes(pfh_format::kMagic.data(), pfh_format::kMagic.size(), stream);

    pfh_write_long_item(PFH_ITEM_FILE_NUMBER, f.file_number, stream);
    pfh_write_padded_item(PFH_ITEM_FILE_NAME, f.file_name, kNameWidth, stream);
    pfh_write_padded_item(PFH_ITEM_FILE_EXTENSION, f.file_extension, kExtensionWidth, stream);
    // A negative size keeps its bit pattern: -2 is written as 0xFFFFFFFE.
    pfh_write_long_item(PFH_ITEM_FILE_SIZE, static_cast<std::uint32_t>(f.file_size), stream);
    pfh_write_long_item(PFH_ITEM_CREATE_DATE, f.create_date, stream);
    pfh_write_long_item(PFH_ITEM_LAST_MODIFIED, f.last_modified, stream);
    pfh_write_long_item(PFH_ITEM_UPLOAD_TIME, f.upload_time, stream);
    pfh_write_value_byte_item(PFH_ITEM_SEU_FLAG, 0, stream);  // the SEU flag is always 0
    pfh_write_value_byte_item(PFH_ITEM_FILE_TYPE, f.file_type, stream);
    pfh_write_short_item(PFH_ITEM_BODY_CHECKSUM, f.body_checksum, stream);
    pfh_write_short_item(PFH_ITEM_HEADER_CHECKSUM, f.header_checksum, stream);
    pfh_write_short_item(PFH_ITEM_BODY_OFFSET, static_cast<std::uint16_t>(f.body_offset), stream);

    // An optional item alone is enough to bring in the extended group, so optional items never
    // directly follow the first group.
    if (pfh_has_extended(f) || pfh_has_optional(f)) {
        pfh_write_string_item(PFH_ITEM_SOURCE, f.source, stream);
        pfh_write_padded_item(PFH_ITEM_AX25_UPLOADER, nullptr, kCallWidth, stream);  // uploader left blank
        pfh_write_value_byte_item(PFH_ITEM_DOWNLOAD_COUNT, 0, stream);               // download count
        pfh_write_string_item(PFH_ITEM_DESTINATION, f.destination, stream);
        pfh_write_padded_item(PFH_ITEM_AX25_DOWNLOADER, nullptr, kCallWidth, stream);  // downloader left blank
        pfh_write_long_item(PFH_ITEM_DOWNLOAD_TIME, 0, stream);                        // download time
        // Inside the group each item is present whether its field is set or not; a null expiry
        // time or priority is written as 0.
        pfh_write_long_item(PFH_ITEM_EXPIRY_TIME, f.expiry_time != nullptr ? *f.expiry_time : 0, stream);
        pfh_write_value_byte_item(PFH_ITEM_PRIORITY, f.priority != nullptr ? *f.priority : 0, stream);
    }

    // The order of these calls is the order in the header, and it is not numeric: 34 and 35 come
    // last.
    pfh_write_byte_item(PFH_ITEM_COMPRESSION_TYPE, f.compression_type, stream);
    pfh_write_byte_item(PFH_ITEM_MBL_MESSAGE_TYPE, f.mbl_message_type, stream);
    pfh_write_opt_string(PFH_ITEM_BID, f.bid, stream);
    pfh_write_opt_string(PFH_ITEM_BODY_DESCRIPTION, f.body_description, stream);
    pfh_write_opt_string(PFH_ITEM_COMPRESSION_INFO, f.compression_info, stream);
    pfh_write_opt_string(PFH_ITEM_USER_FILENAME, f.user_filename, stream);
    pfh_write_opt_string(PFH_ITEM_TITLE, f.title, stream);
    pfh_write_opt_string(PFH_ITEM_KEYWORDS, f.keywords, stream);

    pfh_write_id(PFH_ITEM_END, stream);
    // A return of 0 means that the stream took this byte, which may still be in its buffer; a
    // later flush or close can fail.
    return std::fputc(0, stream) == EOF ? -1 : 0;
}
