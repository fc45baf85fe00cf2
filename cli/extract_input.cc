// extract_input.cc: opening a FILE without ever waiting on it (see
// extract_input.h).
#include "cli/extract_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace cli {
namespace {

// Closes the descriptor it holds when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

bool same_file(std::FILE* stream, const struct stat& st) {
    struct stat now {};
    return fstat(fileno(stream), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

}  // namespace

Opened open_regular(const std::string& path, Input& input) {
    Opened r;
    struct stat st {};
    if (path == "-") {
        r.error = input.open(path);
        if (r.error == 0 && fstat(fileno(input.stream()), &st) == 0 && S_ISREG(st.st_mode)) {
            r.device = st.st_dev;
            r.inode = st.st_ino;
        }
        return r;
    }
    const Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        r.error = errno;
        return r;
    }
    if (fstat(fd.get(), &st) != 0) {
        r.error = errno;
        return r;
    }
    if (S_ISDIR(st.st_mode)) {
        r.error = EISDIR;
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.not_regular = true;
        return r;
    }
    r.device = st.st_dev;
    r.inode = st.st_ino;
    // Opening the descriptor's own file again gives that regular file, never
    // whatever has the name by now. Without /proc the name is opened, and
    // must still be the same file.
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    r.error = input.open(access(self.c_str(), F_OK) == 0 ? self : path);
    if (r.error == 0 && !same_file(input.stream(), st)) r.error = EAGAIN;
    return r;
}

}  // namespace cli
