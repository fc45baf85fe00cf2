// archive_none.cc: a build without archive support: no archive body is read
// (check_archive() says so before it would call read_archive()).
#include "reading/archive_reader.h"

namespace reading {

bool archive_support() { return false; }

void read_archive(unsigned, const std::uint8_t*, std::size_t, const ArchiveLimits&, MemberSink*, ArchiveCheck& result) {
    result.verdict = ArchiveVerdict::not_checked;
    result.reason = "this build has no archive support";
}

}  // namespace reading
