// check.cc: the checks of a single PFH file (see check.h).
#include "reading/check.h"

#include <algorithm>
#include <cerrno>

#include "base/error.h"
#include "reading/walk.h"
#include "pfh/coding.h"
#include "pfh/format.h"
#include "pfh/pfh.h"

namespace reading {
namespace {

Check stored_check(const char* name, const std::uint8_t* header, std::uint16_t id, unsigned width,
                   std::uint64_t computed, bool hex, bool is_signed = false) {
    std::array<std::uint8_t, 4> b{};
    Check c{name, pfh_get_item(id, header, width, b.data()) == 0, 0, computed, hex, is_signed};
    c.stored = width == 4 ? pfh_coding::decode32(b.data()) : pfh_coding::decode16(b.data());
    // Sign-extended: a negative value never equals a length.
    if (is_signed && width == 4) c.stored = static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(c.stored)});
    return c;
}

// The sum of the header's bytes with item 10's first two data bytes taken
// as 0 (where it holds two; pfh_put_item would set no fewer).
std::uint16_t header_sum(const std::uint8_t* header, std::size_t length) {
    std::uint16_t sum = pfh_format::byte_sum(header, length);
    const std::uint8_t* item = pfh_find_item(PFH_ITEM_HEADER_CHECKSUM, header + pfh_format::kFirstItem);
    if (item != nullptr && item[0] >= 2) sum = static_cast<std::uint16_t>(sum - item[1] - item[2]);
    return sum;
}

}  // namespace

bool SingleFile::intact() const {
    if (!header_found || stray_end_item >= 0) return false;
    if (archive.verdict == ArchiveVerdict::damaged || archive.verdict == ArchiveVerdict::refused) return false;
    return std::all_of(checks.begin(), checks.end(), [](const Check& c) { return c.ok(); });
}

bool SingleFile::refused() const {
    if (archive.verdict != ArchiveVerdict::refused) return false;
    SingleFile rest = *this;
    rest.archive.verdict = ArchiveVerdict::ok;
    return rest.intact();
}

Check header_checksum(const std::uint8_t* header, std::size_t length) {
    return stored_check("header checksum", header, PFH_ITEM_HEADER_CHECKSUM, 2, header_sum(header, length), true);
}

std::string check_values(const Check& c) {
    char text[96];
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

std::string SingleFile::first_failure() const {
    if (!header_found) return "no header at its start";
    if (stray_end_item >= 0) return stray_end_text(stray_end_item);
    for (const Check& c : checks) {
        if (!c.present) return std::string(c.name) + " missing";
        if (!c.ok()) return std::string(c.name) + ": " + check_values(c);
    }
    if (archive.verdict == ArchiveVerdict::damaged) return "archive: " + archive.reason;
    if (archive.verdict == ArchiveVerdict::refused) return "archive: " + archive.reason;
    return "";
}

SingleFile check_single(std::FILE* stream, const BodySink& body, const ArchiveLimits& limits) {
    SingleFile r;
    std::vector<std::uint8_t> buffer(std::max(PFH_MAX_HEADER, Walker::kChunk));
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
    const std::size_t header_end = std::min(static_cast<std::size_t>(std::max<std::int32_t>(h, 0)), n);
    const auto take = [&](const std::uint8_t* p, std::size_t count, std::uint16_t sum) {
        if (keep && kept.size() <= kMaxArchiveBody) {
            kept.insert(kept.end(), p, p + std::min(count, kMaxArchiveBody + 1 - kept.size()));
        }
        if (body && r.header_found && count > 0 &&
            !body(std::string_view(reinterpret_cast<const char*>(p), count))) {
            r.sink_failed = true;
        }
        return pfh_format::byte_sum(p, count, sum);
    };
    std::uint16_t body_sum = take(buffer.data() + header_end, n - header_end, 0);
    r.file_length = n;
    // Without a header at the start there is nothing more to read.
    while (r.header_found && !r.sink_failed && n == buffer.size() && (n = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0) {
        body_sum = take(buffer.data(), n, body_sum);
        r.file_length += n;
    }
    if (std::ferror(stream) != 0) {
        r.error = base::errno_or_eio();
        return r;
    }
    if (!r.header_found) return r;
    const std::size_t stray = pfh_format::stray_end_item(r.header.data(), r.header.size());
    if (stray != 0) r.stray_end_item = static_cast<long>(stray);
    const std::uint8_t* header = r.header.data();
    r.checks = {stored_check("file size", header, PFH_ITEM_FILE_SIZE, 4, r.file_length, false, true),
                stored_check("body offset", header, PFH_ITEM_BODY_OFFSET, 2, r.header.size(), false),
                stored_check("body checksum", header, PFH_ITEM_BODY_CHECKSUM, 2, body_sum, true),
                header_checksum(header, r.header.size())};
    r.archive = check_archive(compression, kept.data(), kept.size(), limits);
    return r;
}

}  // namespace reading
