// floor.h: what the floor programs share. A floor program does the least
// any program could do for the same input and output: it reads in large
// blocks with read(2) and writes with write(2), with no parsing and no
// buffering layer between, so a program's time over a floor's time says what
// its own work costs. Descriptors are base::Descriptor, whole buffers are
// written with base::write_all (base/). They need nothing but the C library
// (no C++ runtime to load, no heap but their blocks). Every call is checked; a failure ends the
// program with "floor_x: file: reason" on standard error and status 1.
#ifndef BENCH_FLOOR_H_
#define BENCH_FLOOR_H_

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace floor_io {

// The size of every read (and of every write of prepared output).
constexpr std::size_t kBlock = 128 * 1024;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

[[noreturn]] inline void fail(const char* program, const char* file, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", program, file, std::strerror(error));
    std::exit(kFailed);
}

[[noreturn]] inline void fail(const char* program, const char* file, const char* reason) {
    std::fprintf(stderr, "%s: %s: %s\n", program, file, reason);
    std::exit(kFailed);
}

struct Free {
    void operator()(void* p) const { std::free(p); }
};

// A block of `count` objects of T from the heap, released when it goes.
template <class T>
using Block = std::unique_ptr<T[], Free>;

template <class T>
Block<T> take(std::size_t count, const char* program) {
    void* p = std::malloc(count * sizeof(T) + 1);
    if (p == nullptr) fail(program, "heap", "out of memory");
    return Block<T>(static_cast<T*>(p));
}

// One read of up to `size` bytes, repeated only when a signal interrupts it.
// Returns the count read (0 at the end of the file), or -1 on an error.
inline ssize_t read_some(int fd, char* to, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, to, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// A decimal count from the command line; false unless it is all digits.
inline bool parse_count(const char* text, unsigned long long* value) {
    if (text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

}  // namespace floor_io

#endif  // BENCH_FLOOR_H_
