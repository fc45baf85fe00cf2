// check.h: the checks of a single PFH file.
//
// A single PFH file is a header, then the file's body. Header completion
// sets four items from the finished file, and each is checked against the
// value computed from the file's bytes:
//   file size        (item 4)  the file's length; the item is a signed
//                              32-bit number, so a negative one, or a
//                              file longer than 2147483647 bytes, fails
//   body offset      (item 11) the header's length
//   body checksum    (item 9)  the 16-bit sum of the body's bytes
//   header checksum  (item 10) the 16-bit sum of the header's bytes, taken
//                              with item 10's data as 0
// Besides, a header must not hold an item with id 0 and data: the readers
// end the header only at the terminator item (three zero bytes), while a
// lookup of id 0 stops at the first item with that id, so such a header has
// no single end, and the file is damaged. Nor may it hold a known item of a
// fixed width (a 4-byte number or time, a 2-byte number) with another data
// length (bad_item). A file that is its header alone, whose stored size is
// larger and whose body offset is its length, is a download whose body was
// lost: "body missing". docs/pfh-format.md states the whole reading.
//
// A body that item 25 says is a PKZIP or LHA archive is read whole as one,
// within ArchiveLimits, and every member's CRC checked (archive.h): a body
// that is no such archive, or a member that fails, makes the file damaged;
// one past a limit is refused. A compression these tools cannot read gives
// no verdict against the file (the archive is "not checked").
#ifndef READING_CHECK_H_
#define READING_CHECK_H_

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reading/archive.h"

namespace reading {

struct Check {
    const char* name;
    bool present;          // the item is there with enough data bytes
    std::uint64_t stored;  // its value, when present
    std::uint64_t computed;
    bool hex;                // shown in hexadecimal
    bool is_signed = false;  // `stored` holds a signed value (two's complement)
    bool ok() const { return present && stored == computed; }
};

// The first known item of a header whose data length its kind does not
// accept (`width` bytes), or, with `width` 0, a second item of an id that a
// header holds once (file number, name, size).
struct BadItem {
    bool found = false;
    std::size_t at = 0;  // its offset in the header
    std::uint16_t id = 0;
    std::size_t length = 0;
    std::size_t width = 0;
};
BadItem bad_item(const std::uint8_t* header, std::size_t length);
// "item 11 (body offset) at offset 57 holds 8 data bytes, its kind takes 2",
// or "a second item 1 (file number) at offset 90"; `at`: the item's offset
// in the input.
std::string bad_item_text(const BadItem& item, std::uint64_t at);

// Whether a file of `file_length` bytes that is the header `header` alone
// (`length` bytes) is a single file whose body was lost: its stored size is
// larger than the file, and its body offset item holds its own length.
bool body_missing(const std::uint8_t* header, std::size_t length, std::uint64_t file_length);
// "body missing: stored size N, file holds M bytes"
std::string body_missing_text(std::int64_t stored, std::uint64_t file_length);

struct SingleFile {
    bool header_found = false;  // false: no header at the file's start
    std::vector<std::uint8_t> header;
    std::uint64_t file_length = 0;
    // The offset in the header of an item with id 0 and data, or -1.
    long stray_end_item = -1;
    BadItem bad;  // an item of a length its kind does not accept
    // The checks, in this order (the indices below name them).
    std::array<Check, 4> checks{};
    static constexpr std::size_t kFileSize = 0, kBodyOffset = 1, kBodyChecksum = 2, kHeaderChecksum = 3;
    int error = 0;             // a read error's number; nothing else is meaningful then
    bool sink_failed = false;  // the body's sink said no: reading stopped
    ArchiveCheck archive;      // the check of a compressed body (type 0: none)

    bool intact() const;
    // True when the file is not intact only because its archive went past a
    // limit: the tools say REFUSED, not DAMAGED.
    bool refused() const;
    // The first failed check in words ("file size: stored 70, computed
    // 74", "archive: member A.TXT: CRC differs"), or "" when the file is
    // intact.
    std::string first_failure() const;
};

// Reads `stream` from where it stands to its end as one PFH file and checks
// it: a header of at most PFH_MAX_HEADER bytes, as pfh_header_length finds
// it, then the body. Reads each byte once and never seeks, so a pipe will
// do.
//
// When `body` is given, it receives the body's bytes in order, piece by
// piece, as they are read (a copy made while checking); when it returns
// false, reading stops there and sink_failed is set.
//
// A compressed body is held in memory (at most kMaxArchiveBody bytes) to be
// read as an archive once the other checks are made; `limits` bound it.
using BodySink = std::function<bool(std::string_view piece)>;
SingleFile check_single(std::FILE* stream, const BodySink& body = nullptr, const ArchiveLimits& limits = {});

// The text of one check's values: "stored 80, computed 80", or the same in
// hexadecimal ("stored 0x1a, computed 0x1a").
std::string check_values(const Check& check);

// The header checksum (item 10) of a header held in memory, `length`
// bytes, computed as for a single PFH file. The entries of a directory
// carry item 10 as their file's header had it, so a difference is shown,
// not taken for damage.
Check header_checksum(const std::uint8_t* header, std::size_t length);

// "an item 0 with data at offset N, before the terminator"
std::string stray_end_text(long offset);

}  // namespace reading

#endif  // READING_CHECK_H_
