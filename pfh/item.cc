// item.cc: finding, reading and overwriting single items of a PFH header held
// in memory. The walk starts at the first item (header + 2) and stops at the
// first item whose id is 0, whatever its length byte holds.
#include <cstring>

#include "pfh/coding.h"
#include "pfh/format.h"
#include "pfh/pfh.h"

namespace {

constexpr std::int16_t kNoUploadTime = 130;
constexpr std::int16_t kNoFileNumber = 140;

// Only the low 8 bits of a length argument count.
constexpr unsigned low8(unsigned length) { return length & 0xFFu; }

// Looks up `id` and checks that it holds at least `length` data bytes.
// Returns the status and, on 0, the item reference in *ref.
std::int16_t locate(std::uint16_t id, const std::uint8_t* header, unsigned length, const std::uint8_t** ref) {
    const std::uint8_t* r = pfh_find_item(id, header + pfh_format::kFirstItem);
    if (r == nullptr) return -1;
    if (*r < length) return -2;
    *ref = r;
    return 0;
}

// A 32-bit item read as a number; an item with fewer than 4 data bytes counts
// as missing, so nothing outside the item is read.
std::int16_t number_item(std::uint16_t id, const std::uint8_t* header, std::uint32_t* result, std::int16_t missing) {
    const std::uint8_t* r = pfh_find_item(id, header + pfh_format::kFirstItem);
    if (r == nullptr || *r < 4) return missing;
    *result = pfh_coding::decode32(r + 1);
    return 0;
}

}  // namespace

// C linkage, in the namespace that keeps the name free for the C++ overloads.
std::uint8_t* pfh_c::pfh_find_item(std::uint16_t id, const std::uint8_t* first_item) {
    const std::uint8_t* p = first_item;
    for (;;) {
        const std::uint16_t item_id = pfh_format::item_id(p);
        if (item_id == id) return const_cast<std::uint8_t*>(p + 2);
        if (item_id == 0) return nullptr;
        p += pfh_format::kItemHead + pfh_format::item_length(p);
    }
}

std::int16_t pfh_put_item(std::uint16_t id, std::uint8_t* header, unsigned length, const void* source) {
    length = low8(length);
    const std::uint8_t* ref = nullptr;
    const std::int16_t status = locate(id, header, length, &ref);
    if (status == 0 && length > 0) {
        std::memcpy(const_cast<std::uint8_t*>(ref) + 1, source, length);
    }
    return status;
}

std::int16_t pfh_get_item(std::uint16_t id, const std::uint8_t* header, unsigned length, void* destination) {
    length = low8(length);
    const std::uint8_t* ref = nullptr;
    const std::int16_t status = locate(id, header, length, &ref);
    if (status == 0 && length > 0) std::memcpy(destination, ref + 1, length);
    return status;
}

std::int16_t pfh_upload_time(const std::uint8_t* header, std::uint32_t* result) {
    return number_item(PFH_ITEM_UPLOAD_TIME, header, result, kNoUploadTime);
}

std::int16_t pfh_file_number(const std::uint8_t* header, std::uint32_t* result) {
    return number_item(PFH_ITEM_FILE_NUMBER, header, result, kNoFileNumber);
}
