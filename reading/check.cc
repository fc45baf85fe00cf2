// check.cc: the checks of a single PFH file (see check.h).
#include "reading/check.h"

#include <algorithm>
#include <cerrno>

#include "base/error.h"
#include "pfh/coding.h"
#include "pfh/format.h"
#include "pfh/item_text.h"
#include "pfh/pfh.h"
#include "reading/walk.h"

namespace reading {
namespace {

// Reads the stored value of one item and pairs it with the value computed from the file. Width is
// the number of data bytes, 4 or 2, and must not exceed the 4 bytes of b.
Check stored_check(const char* name, const std::uint8_t* header, std::uint16_t id, unsigned width,
                   std::uint64_t computed, bool hex, bool is_signed = false) {
    // Zeroed, so that an item that is absent gives a defined stored value; present tells that case
    // from a true 0.
    std::array<std::uint8_t, 4> b{};
    Check c{name, pfh_get_item(id, header, width, b.data()) == 0, 0, computed, hex, is_signed};
    c.stored = width == 4 ? pfh_coding::decode32(b.data()) : pfh_coding::decode16(b.data());
    // Sign-extended: a negative value never equals a length.
    if (is_signed && width == 4)
        c.stored = static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(c.stored)});
    return c;
}

// The sum of the header's bytes with item 10's first two data bytes taken
// as 0 (where it holds two; pfh_put_item would set no fewer).
std::uint16_t header_sum(const std::uint8_t* header, std::size_t length) {
    std::uint16_t sum = pfh_format::byte_sum(header, length);
    const std::uint8_t* item = pfh_find_item(PFH_ITEM_HEADER_CHECKSUM, header + pfh_format::kFirstItem);
    // The item pointer leads to the length byte, with the data after it. Sums are kept modulo
    // 65536, so the subtraction is right even when it wraps: a sum of 0x0005 less 0x10 gives
    // 0xFFF5.
    if (item != nullptr && item[0] >= 2) sum = static_cast<std::uint16_t>(sum - item[1] - item[2]);
    return sum;
}

// The data length a known item's kind takes, or 0 for any.
std::size_t fixed_width(std::uint16_t id) {
    // Id 0 belongs to the terminator, so it is not looked up and counts as having no fixed width.
    const pfh_item_row* row = id == 0 ? nullptr : pfh_text::item_row(id);
    if (row == nullptr) return 0;
    switch (row->kind) {
        case PFH_KIND_HEX32:
        case PFH_KIND_DEC32:
        case PFH_KIND_TIME: return 4;
        case PFH_KIND_HEX16:
        case PFH_KIND_DEC16: return 2;
        default: return 0;
    }
}

// The ids a header the library writes holds once, and that two headers
// spliced into one hold twice: a bit each.
constexpr std::uint16_t kOnce[] = {PFH_ITEM_FILE_NUMBER, PFH_ITEM_FILE_NAME, PFH_ITEM_FILE_SIZE};

}  // namespace

// Walks the items in order and returns the first that is wrong, either by its data length or by
// being a repeat of an id in kOnce.
BadItem bad_item(const std::uint8_t* header, std::size_t length) {
    BadItem b;
    // Bit k is set once the id kOnce[k] has been met: a file name, at index 1, sets the value 2,
    // and a second file name finds that bit set.
    unsigned seen = 0;
    // Each item is tested to fit before its id or length is read, which keeps the walk inside the
    // header; the terminator ends it.
    for (std::size_t p = pfh_format::kFirstItem;
         pfh_format::item_fits(p, length) && !pfh_format::is_terminator(header + p);
         p = pfh_format::next_item(header, p)) {
        const std::uint16_t id = pfh_format::item_id(header + p);
        const std::size_t n = pfh_format::item_length(header + p);
        const std::size_t width = fixed_width(id);
        // A DEC16 item with 3 data bytes returns length 3 and width 2. The length is tested before
        // repetition, so a repeat with a wrong length is reported for its length.
        if (width != 0 && n != width) return {true, p, id, n, width};
        for (std::size_t k = 0; k < std::size(kOnce); ++k) {
            if (kOnce[k] != id) continue;
            // Width 0 marks a repeat; bad_item_text relies on it to choose its wording.
            if ((seen & 1u << k) != 0) return {true, p, id, n, 0};
            seen |= 1u << k;
        }
    }
    return b;
}

// The offset is passed apart from b.at, which counts from the start of the header, so a caller can
// name a place in a larger input. For a single file the two are the same.
std::string bad_item_text(const BadItem& b, std::uint64_t at) {
    const pfh_item_row* row = pfh_text::item_row(b.id);
    const std::string item = "item " + std::to_string(b.id) + " (" + (row != nullptr ? row->name : "unknown") + ")";
    if (b.width == 0) return "a second " + item + " at offset " + std::to_string(at);
    return item + " at offset " + std::to_string(at) + " holds " + std::to_string(b.length) +
           (b.length == 1 ? " data byte" : " data bytes") + ", its kind takes " + std::to_string(b.width);
}

// Tells a file that ends right after its header, though the header promises a body. With a header
// of 60 bytes, a file of 60, a stored size of 500 and a body offset of 60 this is true; with a
// stored size of 60 it is false, as the body is then rightly empty.
bool body_missing(const std::uint8_t* header, std::size_t length, std::uint64_t file_length) {
    if (file_length != length) return false;
    std::array<std::uint8_t, 4> size{}, offset{};
    if (pfh_get_item(PFH_ITEM_FILE_SIZE, header, 4, size.data()) != 0) return false;
    if (pfh_get_item(PFH_ITEM_BODY_OFFSET, header, 2, offset.data()) != 0) return false;
    // Decoded as signed: a negative size fails the test for > 0 before the cast to unsigned could
    // turn it into a huge length.
    const std::int32_t stored = static_cast<std::int32_t>(pfh_coding::decode32(size.data()));
    return stored > 0 && static_cast<std::uint64_t>(stored) > file_length &&
           pfh_coding::decode16(offset.data()) == length;
}

std::string body_missing_text(std::int64_t stored, std::uint64_t file_length) {
    return "body missing: stored size " + std::to_string(stored) + ", file holds " + std::to_string(file_length) +
           (file_length == 1 ? " byte" : " bytes");
}

bool SingleFile::intact() const {
    if (!header_found || stray_end_item >= 0 || bad.found) return false;
    // Other archive verdicts do not count against the file.
    if (archive.verdict == ArchiveVerdict::damaged || archive.verdict == ArchiveVerdict::refused) return false;
    return std::all_of(checks.begin(), checks.end(), [](const Check& c) { return c.ok(); });
}

bool SingleFile::refused() const {
    if (archive.verdict != ArchiveVerdict::refused) return false;
    // Works on a copy with the archive's refusal taken away: if that copy is intact, the refusal
    // was the sole obstacle. The original is left as it was.
    SingleFile rest = *this;
    rest.archive.verdict = ArchiveVerdict::ok;
    return rest.intact();
}

Check header_checksum(const std::uint8_t* header, std::size_t length) {
    // The computed sum leaves out the checksum's own two data bytes, since a stored sum could not
    // otherwise account for itself.
    return stored_check("header checksum", header, PFH_ITEM_HEADER_CHECKSUM, 2, header_sum(header, length), true);
}

std::string check_values(const Check& c) {
    // The longest result, two 64-bit numbers of up to 20 characters with the words around them,
    // takes under 60 characters.
    char text[96];
    // A signed value is printed with its sign, so a stored size of all ones reads -1 and not a
    // number of 20 digits.
    if (c.is_signed) {
        std::snprintf(text, sizeof text, "stored %lld, computed %llu", static_cast<long long>(c.stored),
                      static_cast<unsigned long long>(c.computed));
        return text;
    }
    std::snprintf(text, sizeof text, c.hex ? "stored 0x%llx, computed 0x%llx" : "stored %llu, computed %llu",
                  static_cast<unsigned long long>(c.stored), static_cast<unsigned long long>(c.computed));
    return text;
}

std::string stray_end_text(long offset) {
    return "an item 0 with data at offset " + std::to_string(offset) + ", before the terminator";
}

// Gives the first trouble in a fixed order, and an empty string if there is none. pfh_check_single
// hands it on as the reason.
std::string SingleFile::first_failure() const {
    if (!header_found) return "no header at its start";
    // Asked before the checks, because a missing body would otherwise be reported as a mere
    // mismatch of the file size. It is true just when the file size item could be read, so the
    // stored value used below is real.
    if (body_missing(header.data(), header.size(), file_length)) {
        return body_missing_text(static_cast<std::int64_t>(checks[kFileSize].stored), file_length);
    }
    if (stray_end_item >= 0) return stray_end_text(stray_end_item);
    if (bad.found) return bad_item_text(bad, bad.at);
    for (const Check& c : checks) {
        // An absent item is named as missing before any comparison, as its stored 0 would say
        // nothing about the file.
        if (!c.present) return std::string(c.name) + " missing";
        if (!c.ok()) return std::string(c.name) + ": " + check_values(c);
    }
    if (archive.verdict == ArchiveVerdict::damaged) return "archive: " + archive.reason;
    if (archive.verdict == ArchiveVerdict::refused) return "archive: " + archive.reason;
    return "";
}

SingleFile check_single(std::FILE* stream, const BodySink& body, const ArchiveLimits& limits) {
    SingleFile r;
    // At least PFH_MAX_HEADER bytes long, so that a full first read holds the longest header and
    // it need not be joined from two reads.
    std::vector<std::uint8_t> buffer(std::max(PFH_MAX_HEADER, Walker::kChunk));
    // Cleared so that an old value is not taken for the cause if a read fails below.
    errno = 0;
    std::size_t n = std::fread(buffer.data(), 1, buffer.size(), stream);
    const std::int32_t h = pfh_header_length(buffer.data(), std::min(n, PFH_MAX_HEADER));
    r.header_found = h > 0;
    if (r.header_found) r.header.assign(buffer.begin(), buffer.begin() + h);
    // A compressed body is kept to be read as an archive (one byte past the
    // longest that is, to tell it is longer).
    const unsigned compression = r.header_found ? compression_type(r.header.data()) : kNotCompressed;
    const bool keep = (compression == kPkzip || compression == kLha) && archive_support();
    std::vector<std::uint8_t> kept;
    // The header length may be 0 or negative when no header was found; it is then taken as 0.
    const std::size_t header_end = std::min(static_cast<std::size_t>(std::max<std::int32_t>(h, 0)), n);
    // Handles one stretch of the body: keeps it if wanted, passes it to the sink, and adds it to
    // the running sum. Since the sum goes in and comes out, the body can be taken in pieces of any
    // size.
    const auto take = [&](const std::uint8_t* p, std::size_t count, std::uint16_t sum) {
        if (keep && kept.size() <= kMaxArchiveBody) {
            // The test above lets in at most kMaxArchiveBody bytes already kept, so the room left
            // is at least 1 and the subtraction cannot wrap.
            kept.insert(kept.end(), p, p + std::min(count, kMaxArchiveBody + 1 - kept.size()));
        }
        if (body && r.header_found && count > 0 && !body(std::string_view(reinterpret_cast<const char*>(p), count))) {
            r.sink_failed = true;
        }
        return pfh_format::byte_sum(p, count, sum);
    };
    // The first read holds the header and the start of the body. With a header of 60 bytes and 100
    // bytes read, 40 are taken here.
    std::uint16_t body_sum = take(buffer.data() + header_end, n - header_end, 0);
    // Counts the header as well as the body. It is the length of the whole file just when reading
    // goes on to the end, which a missing header or a failing sink prevents.
    r.file_length = n;
    // Without a header at the start there is nothing more to read.
    while (r.header_found && !r.sink_failed && n == buffer.size() &&
           (n = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0) {
        body_sum = take(buffer.data(), n, body_sum);
        r.file_length += n;
    }
    // A short read means either the end or an error, and ferror tells them apart. Returning here
    // keeps sums over part of a file from being compared.
    if (std::ferror(stream) != 0) {
        r.error = base::errno_or_eio();
        return r;
    }
    if (!r.header_found) return r;
    const std::size_t stray = pfh_format::stray_end_item(r.header.data(), r.header.size());
    // Zero means that none was found; it cannot be the offset of an item, as the magic comes
    // first.
    if (stray != 0) r.stray_end_item = static_cast<long>(stray);
    r.bad = bad_item(r.header.data(), r.header.size());
    const std::uint8_t* header = r.header.data();
    // The order is relied on: first_failure reports the first check that fails and reads the
    // stored size at kFileSize, and the C interface copies the checks out by index.
    r.checks = {stored_check("file size", header, PFH_ITEM_FILE_SIZE, 4, r.file_length, false, true),
                stored_check("body offset", header, PFH_ITEM_BODY_OFFSET, 2, r.header.size(), false),
                stored_check("body checksum", header, PFH_ITEM_BODY_CHECKSUM, 2, body_sum, true),
                header_checksum(header, r.header.size())};
    // The kept bytes are empty unless the body is of a kind read as an archive. A size of
    // kMaxArchiveBody + 1 shows that the body was longer than the limit.
    r.archive = check_archive(compression, kept.data(), kept.size(), limits);
    return r;
}

}  // namespace reading
