// copy.h: copying a body while summing it, at the speed of the system's own
// copy.
//
// A PFH file's checksums are 16-bit sums of its bytes (pfh_format::byte_sum,
// at memory speed); copy_summing() copies a descriptor to its end into
// another in large blocks, summing what passes, so that a body is read once
// to be both copied and checked. Failures are errno values (0 is success);
// writes go through base::write_all (base/write.h).
#ifndef CLI_COPY_H_
#define CLI_COPY_H_

#include <cstddef>
#include <cstdint>

namespace cli {

// What copy_summing() did: the bytes copied and their sum, and the first
// failure (`read`: of reading, else of writing; `memory`: the copy's block
// could not be had, error ENOMEM with `read` set); `over`: the input held
// more than the limit.
struct Copied {
    std::uint64_t length = 0;
    std::uint16_t sum = 0;
    int error = 0;
    bool read = false;
    bool memory = false;
    bool over = false;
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
// do: a file, a pipe, a socket. An input longer than `limit` bytes is
// copied no further than the last whole block within it: the copy ends
// with `over` set as soon as a read passes the limit, and what that read
// took is neither written nor counted.
Copied copy_summing(int in, int out, std::uint64_t limit = UINT64_MAX);

}  // namespace cli

#endif  // CLI_COPY_H_
