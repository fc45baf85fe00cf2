// write.h: writing a whole buffer to a descriptor.
//
// write(2) may take fewer bytes than asked, or be interrupted by a signal
// before it takes any; write_all() goes on until every byte is written or a
// write fails, and says how far it came.
#ifndef BASE_WRITE_H_
#define BASE_WRITE_H_

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "base/error.h"

namespace base {

// Where write_all() writes: at the descriptor's offset, which moves on.
inline constexpr off_t kAtOffset = -1;

// Writes all `size` bytes at `from` to `fd`: at its offset, or from offset
// `at` on (pwrite(2), the descriptor's offset stays) when `at` is not
// kAtOffset. Returns 0, or the failure's error number (errno_or_eio: a write
// that took no bytes is EIO). After a failure errno is what the failed
// write left, 0 when it took no bytes, and `*written` (when given) holds the
// bytes that were written before it.
inline int write_all(int fd, const void* from, std::size_t size, off_t at = kAtOffset, std::size_t* written = nullptr) {
    const auto* p = static_cast<const std::uint8_t*>(from);
    std::size_t done = 0;
    int error = 0;
    while (done < size) {
        errno = 0;
        const ssize_t put = at == kAtOffset ? ::write(fd, p + done, size - done)
                                            : ::pwrite(fd, p + done, size - done, at + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = errno_or_eio();
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    if (written != nullptr) *written = done;
    return error;
}

}  // namespace base

#endif  // BASE_WRITE_H_
