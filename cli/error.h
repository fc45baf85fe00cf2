// error.h: the reason a call of the C library failed, and the message of a
// standard output that could not be written.
//
// A failed call sets errno, but a stream whose error flag was set earlier,
// or a short read or write, may leave it 0; the reason given is then EIO,
// so that a failure is never reported as "Success". Header only: the
// reading module, which links no more than the library, uses it too.
#ifndef CLI_ERROR_H_
#define CLI_ERROR_H_

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

// errno, or EIO when it is 0.
inline int errno_or_eio() { return errno != 0 ? errno : EIO; }

// "PROG: cannot write standard output: REASON" on standard error, the
// reason that of the error number `error`.
inline void output_error(const char* program, int error) {
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(error));
}

}  // namespace cli

#endif  // CLI_ERROR_H_
