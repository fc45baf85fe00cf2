// record_listing.cc: output, reading and the end of a listing of records
// (see record_listing.h).
#include "cli/record_listing.h"

#include <unistd.h>

#include <cerrno>

#include "cli/error.h"
#include "cli/escape.h"
#include "pfh/format.h"

namespace cli {

// Collects a listing's output in a block, fills the caller's block with records and ends the
// listing with its messages. Failures are kept as error numbers while the listing runs, and
// end_listing reports them after the last flush. After a failed write, flush still empties the
// block, so callers can go on formatting.
void BlockOutput::flush() {
    if (used_ > 0 && error_ == 0 && std::fwrite(block_.data(), 1, used_, stdout) != used_) {
        error_ = errno_or_eio();
    }
    used_ = 0;
}

bool RecordReader::fill() {
    for (;;) {
        // With a full block this asks for zero bytes, and the result would pass for the end of the
        // file, so drop must make room first.
        const ssize_t got = read(fd_, block_ + held_, capacity_ - held_);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) error_ = errno;
            return false;  // the end of the file, or a failed read
        }
        held_ += static_cast<std::size_t>(got);
        if (!magic_known_ && held_ >= pfh_format::kMagic.size()) {  // no record is taken before
            magic_known_ = true;
            magic_ = pfh_format::has_magic(reinterpret_cast<const std::uint8_t*>(block_));
        }
        return true;
    }
}

bool end_listing(const char* program, const char* path, BlockOutput& out, const RecordReader& file,
                 const char* not_what) {
    out.flush();
    bool ok = true;
    // output_error is given errno, so the number of the first failed write goes back there; a
    // failing fflush sets its own.
    errno = out.error();
    if (out.failed() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        output_error(program, errno);
        ok = false;
    }
    if (file.begins_with_magic()) {
        std::fprintf(stderr, "%s: %s: this is a file of PFH headers, not %s; pfhls lists it, pfhdump shows it\n",
                     program, escape_for(stderr, path).c_str(), not_what);
    }
    if (file.error() != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", program, escape_for(stderr, path).c_str(), std::strerror(file.error()));
        ok = false;
    }
    return ok;
}

}  // namespace cli
