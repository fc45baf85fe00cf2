// archive.h: the archive a compressed body holds, read whole and checked.
//
// Item 25 of a header tells how its body is compressed: 0 not at all,
// 1 PKARC, 2 PKZIP, 3 LHA. A PKZIP or LHA body is an archive of members,
// each carrying its own CRC (a CRC-32 for PKZIP, a CRC-16 for LHA), which
// sees what the header's 16-bit byte sum cannot: bytes in the wrong order.
// check_archive() reads such a body with libarchive, told the one format the
// header names (never guessing another format or a compression filter),
// expands every member into a scratch buffer (nothing is written anywhere)
// and lets each member's CRC be checked. The expansion is bounded by
// ArchiveLimits, so a body made to expand without end is refused, not read.
//
// PKARC bodies, compression types the tools do not know, encrypted members
// (whose CRC cannot be checked without the key) and builds without archive
// support give no verdict: the body is "not checked", and why.
//
// The verdict's words are shown after "archive: " and are not escaped:
// member names come from strangers and are escaped by whoever shows them.
// The whole rule, unpacking included, is in man/pfhextract.1 ("Compressed
// bodies").
#ifndef READING_ARCHIVE_H_
#define READING_ARCHIVE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reading {

// Item 25's values that the tools know.
inline constexpr unsigned kNotCompressed = 0, kPkarc = 1, kPkzip = 2, kLha = 3;

// Item 25 of `header`: its first data byte, 0 when it is missing or empty.
unsigned compression_type(const std::uint8_t* header);

// The compression type in words: "none", "PKARC", "PKZIP", "LHA" or
// "unknown".
std::string compression_name(unsigned type);

// True when the tools were built with archive support.
bool archive_support();

// What one body may expand to. The ratio is the expanded size over the
// body's size, applied once the expansion is past kRatioAllowance (a small
// body of blanks expands far more than any real archive).
struct ArchiveLimits {
    std::uint64_t max_expanded = std::uint64_t{1} << 30;  // total bytes of all members
    std::uint64_t max_members = 1000;
    std::uint64_t max_ratio = 200;
    static constexpr std::uint64_t kRatioAllowance = std::uint64_t{1} << 20;
};

// Bodies longer than this are not read as archives (not checked).
inline constexpr std::size_t kMaxArchiveBody = std::size_t{256} << 20;

struct Member {
    enum class Kind { file, folder, symlink, hardlink, device, fifo, other };
    std::string name;  // as the archive has it, not made safe
    Kind kind = Kind::file;
    std::uint64_t size = 0;  // bytes expanded (for an encrypted member: as the archive says)
    bool encrypted = false;
    std::int64_t mtime = 0;  // its modification time (seconds since 1970), 0 when it has none
};

// "a symbolic link", "a device", ... for messages.
const char* member_kind_text(Member::Kind kind);

enum class ArchiveVerdict {
    none,         // the body is not compressed
    ok,           // read whole, every member's CRC right
    damaged,      // not such an archive, or a member unreadable or failing its CRC
    refused,      // past one of the limits
    not_checked,  // no verdict: PKARC, an unknown type, an encrypted member, no archive support
};

struct ArchiveCheck {
    unsigned type = kNotCompressed;
    ArchiveVerdict verdict = ArchiveVerdict::none;
    // For damaged, refused and not_checked: why, as "member NAME: CRC
    // differs" or "PKARC, which these tools cannot read".
    std::string reason;
    std::vector<Member> members;  // those read, in archive order
};

// Receives the members of a body as they are read, for unpacking. Each
// member is begun, given its bytes, and ended once its CRC has been checked;
// a false return stops the reading (the sink keeps its own reason).
class MemberSink {
  public:
    virtual ~MemberSink() = default;
    virtual bool begin(const Member& member) = 0;
    virtual bool data(std::string_view piece) = 0;
    virtual bool end(const Member& member) = 0;
};

// Checks the body of `length` bytes at `body`, compressed as `type` says.
// With `sink`, every file member's bytes go there too.
ArchiveCheck check_archive(unsigned type, const std::uint8_t* body, std::size_t length,
                           const ArchiveLimits& limits = {}, MemberSink* sink = nullptr);

}  // namespace reading

#endif  // READING_ARCHIVE_H_
