// copy.cc: copying a body while summing it (see copy.h).
#include "cli/copy.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "cli/error.h"
#include "pfh/format.h"

namespace cli {
namespace {

struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

}  // namespace

int write_all(int fd, const void* p, std::size_t n) {
    const auto* at = static_cast<const std::uint8_t*>(p);
    while (n > 0) {
        const ssize_t put = ::write(fd, at, n);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return cli::errno_or_eio();
        if (put == 0) return EIO;
        at += put;
        n -= static_cast<std::size_t>(put);
    }
    return 0;
}

Copied copy_summing(int in, int out) {
    Copied c;
    // Page-aligned: the kernel copies into and out of such a buffer fastest.
    const std::unique_ptr<std::uint8_t, Free> buffer(static_cast<std::uint8_t*>(std::aligned_alloc(4096, kCopyBlock)));
    if (!buffer) {
        c.error = ENOMEM;
        c.read = true;
        return c;
    }
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kCopyBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            c.error = cli::errno_or_eio();
            c.read = true;
            return c;
        }
        if (n == 0) return c;
        const auto got = static_cast<std::size_t>(n);
        c.sum = pfh_format::byte_sum(buffer.get(), got, c.sum);
        c.length += got;
        if ((c.error = write_all(out, buffer.get(), got)) != 0) return c;
    }
}

}  // namespace cli
