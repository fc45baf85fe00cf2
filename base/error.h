// error.h: the error number of a failed call of the C library.
//
// A failed call sets errno, but a stream whose error flag was set earlier,
// or a short read or write, may leave it 0; the reason given is then EIO,
// so that a failure is never reported as "Success".
#ifndef BASE_ERROR_H_
#define BASE_ERROR_H_

#include <cerrno>

namespace base {

// errno, or EIO when it is 0.
inline int errno_or_eio() { return errno != 0 ? errno : EIO; }

}  // namespace base

#endif  // BASE_ERROR_H_
