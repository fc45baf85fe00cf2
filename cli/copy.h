// copy.h: copying a body while summing it, at the speed of the system's own
// copy.
//
// A PFH file's checksums are 16-bit sums of its bytes (pfh_format::byte_sum,
// at memory speed); copy_summing() copies a descriptor to its end into another in large
// blocks, summing what passes, so that a body is read once to be both
// copied and checked. Failures are errno values (0 is success).
#ifndef CLI_COPY_H_
#define CLI_COPY_H_

#include <cstddef>
#include <cstdint>

namespace cli {

// Writes all `n` bytes to `fd` at its offset, again after a short write or
// an interruption; 0 or the error.
int write_all(int fd, const void* p, std::size_t n);

// What copy_summing() did: the bytes copied and their sum, and the first
// failure (`read`: of reading, else of writing).
struct Copied {
    std::uint64_t length = 0;
    std::uint16_t sum = 0;
    int error = 0;
    bool read = false;
};

// The size of copy_summing()'s reads and writes: large, so that the copy
// costs what the system's copy costs, and yet well within a core's cache,
// where the bytes stay between the read, the sum and the write (1 MiB, a
// whole L2 cache on the machine measured, made one copy in four take four
// times as long).
inline constexpr std::size_t kCopyBlock = 256 * 1024;

// Copies `in`, from its offset to its end, into `out` at its offset, in
// reads and writes of kCopyBlock bytes, and sums the bytes copied. After a
// failure, what was read before it has been written. Any descriptor will
// do: a file, a pipe, a socket.
Copied copy_summing(int in, int out);

}  // namespace cli

#endif  // CLI_COPY_H_
