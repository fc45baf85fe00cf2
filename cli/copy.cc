// copy.cc: copying a body while summing it (see copy.h).
#include "cli/copy.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/error.h"
#include "base/write.h"
#include "pfh/format.h"

namespace cli {
namespace {

// Streams one descriptor into another through a single heap block, repeating read, limit check,
// sum and write until end of input or the first failure.
struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

}  // namespace

Copied copy_summing(int in, int out, std::uint64_t limit) {
    Copied c;
    // Page-aligned: the kernel copies into and out of such a buffer fastest.
    const std::unique_ptr<std::uint8_t, Free> buffer(static_cast<std::uint8_t*>(std::aligned_alloc(4096, kCopyBlock)));
    if (!buffer) {
        c.error = ENOMEM;
        c.read = true;
        c.memory = true;
        return c;
    }
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kCopyBlock);
        // A signal arrived before any byte was read, so retrying loses nothing.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            c.error = base::errno_or_eio();
            c.read = true;
            return c;
        }
        if (n == 0) return c;
        const auto got = static_cast<std::size_t>(n);
        // The subtraction cannot wrap, as length never passes limit; with limit 262143, a full
        // first read of 262144 ends here with length 0.
        if (got > limit - c.length) {
            c.over = true;
            return c;
        }
        // Passing the running sum back in makes the result independent of how reads split the
        // input.
        c.sum = pfh_format::byte_sum(buffer.get(), got, c.sum);
        c.length += got;
        if ((c.error = base::write_all(out, buffer.get(), got)) != 0) return c;
    }
}

}  // namespace cli
