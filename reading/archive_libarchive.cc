// archive_libarchive.cc: archive bodies read with libarchive (see archive.h).
//
// The reader is given the one format item 25 names (PKZIP read by its
// central directory, LHA) and no compression filter, so a body of another
// kind is never taken for an archive it is not. Every member's data is read
// through (skipping it would not check its CRC) into a scratch buffer.
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "reading/archive_reader.h"

namespace reading {
namespace {

struct Free {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

constexpr std::size_t kScratch = 64 * 1024;

Member::Kind kind_of(struct archive_entry* e) {
    if (archive_entry_hardlink(e) != nullptr) return Member::Kind::hardlink;
    switch (archive_entry_filetype(e)) {
        case AE_IFREG: return Member::Kind::file;
        case AE_IFDIR: return Member::Kind::folder;
        case AE_IFLNK: return Member::Kind::symlink;
        case AE_IFCHR:
        case AE_IFBLK: return Member::Kind::device;
        case AE_IFIFO: return Member::Kind::fifo;
        default: return Member::Kind::other;
    }
}

std::string name_of(struct archive_entry* e) {
    const char* name = archive_entry_pathname(e);
    if (name == nullptr) name = archive_entry_pathname_utf8(e);
    return name != nullptr ? name : "";
}

// The number of members a ZIP archive's end of central directory record
// says it holds (the last record "PK\5\6" within the 64 KiB of comment
// it may have behind it), or -1 when there is none or it says 0xFFFF (the
// count is then in a ZIP64 record). The library reads the members by the
// central directory it points to, and reads none where that is not found:
// the count tells a damaged directory from an empty archive.
long zip_members_said(const std::uint8_t* body, std::size_t length) {
    constexpr std::size_t kRecord = 22, kLongestComment = 65535;
    if (length < kRecord) return -1;
    const std::size_t lowest = length - kRecord > kLongestComment ? length - kRecord - kLongestComment : 0;
    for (std::size_t at = length - kRecord + 1; at-- > lowest;) {
        const std::uint8_t* r = body + at;
        if (r[0] == 'P' && r[1] == 'K' && r[2] == 5 && r[3] == 6) {
            const unsigned count = r[10] | static_cast<unsigned>(r[11]) << 8;
            return count == 0xFFFF ? -1 : static_cast<long>(count);
        }
    }
    return -1;
}

// libarchive's words for a failure, as one of ours: a CRC that does not
// match, or the library's reason.
std::string failure(struct archive* a) {
    const char* text = archive_error_string(a);
    const std::string_view why = text != nullptr ? text : "unreadable";
    if (why.find("CRC") != std::string_view::npos) return "CRC differs";
    return "unreadable (" + std::string(why) + ")";
}

}  // namespace

bool archive_support() { return true; }

void read_archive(unsigned type, const std::uint8_t* body, std::size_t length, const ArchiveLimits& limits,
                  MemberSink* sink, ArchiveCheck& r) {
    const std::string not_such = type == kPkzip ? "not a PKZIP archive" : "not an LHA archive";
    const auto set = [&](ArchiveVerdict verdict, std::string why) {
        r.verdict = verdict;
        r.reason = std::move(why);
    };
    // An empty ZIP archive is its end record alone, which the library takes
    // for no archive.
    if (type == kPkzip && length >= 4 && std::memcmp(body, "PK\5\6", 4) == 0 && zip_members_said(body, length) == 0) {
        r.verdict = ArchiveVerdict::ok;
        return;
    }
    const std::unique_ptr<struct archive, Free> owner(archive_read_new());
    struct archive* a = owner.get();
    if (a == nullptr) return set(ArchiveVerdict::not_checked, "out of memory");
    const int supported =
        type == kPkzip ? archive_read_support_format_zip_seekable(a) : archive_read_support_format_lha(a);
    if (supported != ARCHIVE_OK) {
        return set(ArchiveVerdict::not_checked, "this build cannot read " + compression_name(type));
    }
    if (archive_read_open_memory(a, body, length) != ARCHIVE_OK) {
        return set(ArchiveVerdict::damaged, not_such);
    }
    std::vector<char> scratch(kScratch);
    std::uint64_t total = 0;
    for (;;) {
        struct archive_entry* e = nullptr;
        const int s = archive_read_next_header(a, &e);
        if (s == ARCHIVE_EOF) break;
        if (s != ARCHIVE_OK && s != ARCHIVE_WARN) {
            if (r.members.empty()) return set(ArchiveVerdict::damaged, not_such);
            return set(ArchiveVerdict::damaged, "after member " + r.members.back().name + ": " + failure(a));
        }
        if (r.members.size() >= limits.max_members) {
            return set(ArchiveVerdict::refused, "more than " + std::to_string(limits.max_members) + " members");
        }
        Member m;
        m.name = name_of(e);
        m.kind = kind_of(e);
        m.encrypted = archive_entry_is_encrypted(e) != 0;
        if (archive_entry_mtime_is_set(e)) m.mtime = archive_entry_mtime(e);
        const std::uint64_t said = archive_entry_size_is_set(e) ? static_cast<std::uint64_t>(archive_entry_size(e)) : 0;
        const std::string expands = "expands to more than " + std::to_string(limits.max_expanded) + " bytes";
        if (said > limits.max_expanded - total) return set(ArchiveVerdict::refused, expands);
        if (m.encrypted) {
            m.size = said;
            r.members.push_back(std::move(m));
            continue;  // its data cannot be read without the key
        }
        if (sink != nullptr && !sink->begin(m)) return set(ArchiveVerdict::refused, "");
        for (;;) {
            const la_ssize_t n = archive_read_data(a, scratch.data(), scratch.size());
            if (n < 0) return set(ArchiveVerdict::damaged, "member " + m.name + ": " + failure(a));
            if (n == 0) break;
            total += static_cast<std::uint64_t>(n);
            m.size += static_cast<std::uint64_t>(n);
            if (total > limits.max_expanded) return set(ArchiveVerdict::refused, expands);
            if (total > ArchiveLimits::kRatioAllowance && limits.max_ratio != 0 && total / limits.max_ratio > length) {
                return set(ArchiveVerdict::refused,
                           "expands to more than " + std::to_string(limits.max_ratio) + " times its size");
            }
            if (sink != nullptr && !sink->data(std::string_view(scratch.data(), static_cast<std::size_t>(n)))) {
                return set(ArchiveVerdict::refused, "");
            }
        }
        if (sink != nullptr && !sink->end(m)) return set(ArchiveVerdict::refused, "");
        r.members.push_back(std::move(m));
    }
    if (type == kPkzip) {
        const long said = zip_members_said(body, length);
        if (said >= 0 && static_cast<std::size_t>(said) != r.members.size()) {
            return set(ArchiveVerdict::damaged, "central directory damaged (it lists " + std::to_string(said) + ", " +
                                                    std::to_string(r.members.size()) + " found)");
        }
    }
    for (const Member& m : r.members) {
        if (m.encrypted) {
            return set(ArchiveVerdict::not_checked, "member " + m.name + ": encrypted, its CRC not checked");
        }
    }
    r.verdict = ArchiveVerdict::ok;
}

}  // namespace reading
