// error.h: the message of a standard output that could not be written, and
// the tools' name for the error number of a failed call (base/error.h).
// Header only.
#ifndef CLI_ERROR_H_
#define CLI_ERROR_H_

#include <cstdio>
#include <cstring>

#include "base/error.h"

namespace cli {

using base::errno_or_eio;

// "PROG: cannot write standard output: REASON" on standard error, the
// reason that of the error number `error`.
inline void output_error(const char* program, int error) {
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(error));
}

}  // namespace cli

#endif  // CLI_ERROR_H_
