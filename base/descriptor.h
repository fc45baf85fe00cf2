// descriptor.h: a file descriptor that the program opened, closed when its
// owner goes.
#ifndef BASE_DESCRIPTOR_H_
#define BASE_DESCRIPTOR_H_

#include <unistd.h>

#include "base/error.h"

namespace base {

// Owns one descriptor (or none, -1). A close whose outcome matters goes
// through close(); the destructor's close cannot report.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }

    // Gives the descriptor up, unclosed, to the caller.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // Closes the one held, if any, and holds `fd`.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

    // Closes the one held now: 0, or the error of close(2) (the descriptor
    // is given up either way). Holding none is 0.
    int close() {
        const int fd = release();
        return fd < 0 || ::close(fd) == 0 ? 0 : errno_or_eio();
    }

  private:
    int fd_;
};

}  // namespace base

#endif  // BASE_DESCRIPTOR_H_
