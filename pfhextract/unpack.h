// unpack.h: the members of a compressed body written into a folder of
// their own, safely (pfhextract --unpack).
//
// The body has passed its checks (every member's CRC among them) before it
// comes here. Its members go into the subfolder named after the body
// ("BUL01204/" for BUL01204.ZIP) of the output folder, under paths made safe
// component by component (reading/extract_name.h). Every folder on the way
// is opened relative to the one above it, never through a symlink.
// Symlinks, hard links, devices and FIFOs are not made, nor a member whose
// name climbs out of the folder or clashes with an earlier one (each told,
// the others still written). An encrypted member, or a member that would
// replace an existing file without `force`, leaves the whole body unpacked
// nowhere. Every member is written to a temporary file (cli/output.h) while
// the archive is read a second time, and the files are linked in under
// their names only when all of them were written whole, so a failed write
// (a full disk) leaves nothing behind, folders included.
#ifndef PFHEXTRACT_UNPACK_H_
#define PFHEXTRACT_UNPACK_H_

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reading/archive.h"

namespace unpack {

struct Request {
    int dir_fd = -1;     // the output folder
    std::string dir;     // its name as given (empty: the current folder), for messages
    std::string folder;  // the subfolder's name, safe
    bool force = false;
    bool dry_run = false;
    reading::ArchiveLimits limits;
    // Why the entry `st` is not to be replaced (it is a FILE of this run),
    // or null.
    std::function<const char*(const struct stat& st)> protect;
};

struct Written {
    std::string shown;  // its path, escaped
    std::uint64_t size = 0;
};

struct Outcome {
    int status = 0;                 // 0, 1 something refused, 2 a failed write
    std::vector<std::string> told;  // messages for "prog: FILE: ", escaped
    std::vector<Written> written;   // what was written (or would be, in a dry run)
};

Outcome unpack(const Request& request, unsigned type, const std::vector<std::uint8_t>& body,
               const std::vector<reading::Member>& members);

}  // namespace unpack

#endif  // PFHEXTRACT_UNPACK_H_
