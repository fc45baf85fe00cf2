// archive.cc: the compression type of a body and the checks of an archive
// body that do not depend on the library reading it (see archive.h).
#include "reading/archive.h"

#include "pfh/pfh.h"
#include "reading/archive_reader.h"
#include "reading/header.h"

namespace reading {

// Finds the compression type of a body, puts types and member kinds into words, and decides which
// bodies are read as archives. check_archive() settles the cases that need no reading first and
// hands the rest to read_archive(), which fills in the same result.
unsigned compression_type(const std::uint8_t* header) {
    const std::optional<std::string_view> data = item_data(header, PFH_ITEM_COMPRESSION_TYPE);
    if (!data || data->empty()) return kNotCompressed;
    // Goes through unsigned char because a plain char may be signed: byte 0xC8 gives 200, not a
    // huge number.
    return static_cast<unsigned char>((*data)[0]);
}

std::string compression_name(unsigned type) {
    switch (type) {
        case kNotCompressed: return "none";
        case kPkarc: return "PKARC";
        case kPkzip: return "PKZIP";
        case kLha: return "LHA";
        default: return "unknown";
    }
}

const char* member_kind_text(Member::Kind kind) {
    switch (kind) {
        case Member::Kind::file: return "a file";
        case Member::Kind::folder: return "a folder";
        case Member::Kind::symlink: return "a symbolic link";
        case Member::Kind::hardlink: return "a hard link";
        case Member::Kind::device: return "a device";
        case Member::Kind::fifo: return "a FIFO";
        // There is no default label, so a compiler can warn when a new kind is left out.
        case Member::Kind::other: break;
    }
    return "neither a file nor a folder";
}

ArchiveCheck check_archive(unsigned type, const std::uint8_t* body, std::size_t length, const ArchiveLimits& limits,
                           MemberSink* sink) {
    ArchiveCheck r;
    r.type = type;
    const auto not_checked = [&](std::string why) {
        r.verdict = ArchiveVerdict::not_checked;
        r.reason = std::move(why);
        return r;
    };
    if (type == kNotCompressed) return r;
    if (type == kPkarc) return not_checked("PKARC, which these tools cannot read");
    // Types are ruled out before the build's support is asked for, so an unknown type gets the
    // same reason in every build.
    if (type != kPkzip && type != kLha) return not_checked("compression type " + std::to_string(type) + ", unknown");
    if (!archive_support()) return not_checked("this build has no archive support");
    // A body of exactly the limit, 268435456 bytes, is still read; one byte more is not.
    if (length > kMaxArchiveBody) {
        return not_checked("a body longer than " + std::to_string(kMaxArchiveBody) +
                           " bytes is not read as an archive");
    }
    read_archive(type, body, length, limits, sink, r);
    return r;
}

}  // namespace reading
