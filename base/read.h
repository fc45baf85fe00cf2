// read.h: reading a run of bytes at an offset of a descriptor.
#ifndef BASE_READ_H_
#define BASE_READ_H_

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace base {

// Reads up to `size` bytes at offset `at` of `fd` into `to` (pread(2):
// the descriptor's offset stays), again after a short read or an
// interruption; returns the count read, fewer than `size` only at the end
// of the file or on an error (errno then tells which: it is 0 at the end).
inline std::size_t read_at(int fd, void* to, std::size_t size, off_t at) {
    auto* p = static_cast<std::uint8_t*>(to);
    std::size_t got = 0;
    while (got < size) {
        errno = 0;
        const ssize_t n = ::pread(fd, p + got, size - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace base

#endif  // BASE_READ_H_
