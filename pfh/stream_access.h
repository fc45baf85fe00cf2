// stream_access.h: what the stream readers take from a stdio stream beyond
// ISO C, in one place, with a plain form for every C library.
//
//   Lock            holds the stream's lock for a call (flockfile), except
//                   on a stream whose caller has taken the locking upon
//                   itself (glibc: __fsetlocking, FSETLOCKING_BYCALLER)
//   read_locked     fread under that lock
//   buffered        the bytes the stream holds in its buffer ahead of its
//                   position, which a read takes without a call to the
//                   system and without a failure
//   consume         moves the stream's position over n of those bytes, as a
//                   read of them would
//   refuse_write    sets the error indicator of a stream that is open only
//                   for reading (a write it refuses sets it, as POSIX has
//                   fputc do); never writes to a stream open for writing
//   lock_by_caller  for a program of one thread: the stream's functions
//                   need not take its lock (glibc: FSETLOCKING_BYCALLER)
//
// With glibc, buffered() looks into its FILE (the read pointers) and the
// rest uses <stdio_ext.h>. Everywhere else, or when the build is configured
// with PFH_PLAIN_STDIO=ON, the plain form is used: buffered() sees nothing,
// so every header is read item by item through fread, and refuse_write()
// asks the stream's descriptor whether it is open only for reading (a stream
// without a descriptor is left alone, errno alone telling). The results of
// the readers are the same in both forms; only the count of calls differs.
// Internal to the library and the tools.
#ifndef PFH_STREAM_ACCESS_H_
#define PFH_STREAM_ACCESS_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#if defined(__GLIBC__) && !defined(PFH_PLAIN_STDIO)
#define PFH_GLIBC_STDIO 1
#include <stdio_ext.h>
#else
#include <fcntl.h>
#endif

namespace pfh_stream {

#if defined(PFH_GLIBC_STDIO)
inline constexpr bool kSeesBuffer = true;
#else
inline constexpr bool kSeesBuffer = false;
#endif

// Holds the lock of a stream for a call's lifetime; the stream's own
// functions take it again recursively.
class Lock {
  public:
    explicit Lock(std::FILE* stream) : stream_(locked_here(stream) ? stream : nullptr) {
        if (stream_ != nullptr) flockfile(stream_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
        if (stream_ != nullptr) funlockfile(stream_);
    }

  private:
    static bool locked_here(std::FILE* stream) {
#if defined(PFH_GLIBC_STDIO)
        return __fsetlocking(stream, FSETLOCKING_QUERY) != FSETLOCKING_BYCALLER;
#else
        (void)stream;
        return true;
#endif
    }

    std::FILE* stream_;
};

// fread for a stream whose lock the caller holds.
inline std::size_t read_locked(void* to, std::size_t size, std::FILE* stream) {
#if defined(PFH_GLIBC_STDIO)
    return fread_unlocked(to, 1, size, stream);
#else
    return std::fread(to, 1, size, stream);
#endif
}

struct Buffered {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

// The stream's buffered bytes ahead of its position; none where the buffer
// cannot be seen. The stream's lock is held.
inline Buffered buffered(std::FILE* stream) {
#if defined(PFH_GLIBC_STDIO)
    const char* begin = stream->_IO_read_ptr;
    const char* end = stream->_IO_read_end;
    if (__fwriting(stream) != 0 || begin == nullptr || end <= begin) return {};
    return {reinterpret_cast<const std::uint8_t*>(begin), static_cast<std::size_t>(end - begin)};
#else
    (void)stream;
    return {};
#endif
}

// Consumes n bytes that buffered() has just shown (n at most its size).
inline void consume(std::FILE* stream, std::size_t n) {
#if defined(PFH_GLIBC_STDIO)
    stream->_IO_read_ptr += n;
#else
    (void)stream;
    (void)n;
#endif
}

// Sets the error indicator of a stream that could not seek, keeping errno as
// the seek left it. Stdio offers no call that sets it, but a stream that is
// not open for writing refuses a write and sets it (EBADF); nothing is
// written. A stream that is open for writing too is left with errno alone:
// writing to it would send a byte.
inline void refuse_write(std::FILE* stream) {
    const int seek_error = errno;
#if defined(PFH_GLIBC_STDIO)
    const bool read_only = __fwritable(stream) == 0;
#else
    const int fd = fileno(stream);
    const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFL);
    const bool read_only = flags != -1 && (flags & O_ACCMODE) == O_RDONLY;
#endif
    if (read_only) std::fputc(0, stream);
    errno = seek_error;
}

// Takes the locking of `stream` upon the caller: with glibc its functions no
// longer lock it; elsewhere nothing changes.
inline void lock_by_caller(std::FILE* stream) {
#if defined(PFH_GLIBC_STDIO)
    __fsetlocking(stream, FSETLOCKING_BYCALLER);
#else
    (void)stream;
#endif
}

}  // namespace pfh_stream

#endif  // PFH_STREAM_ACCESS_H_
