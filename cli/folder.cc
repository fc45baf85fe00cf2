// folder.cc: the files of a folder named where a tool takes FILEs (see
// folder.h).
#include "cli/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "cli/error.h"

namespace cli {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// Goes through the folder open as `fd` (taken over), shown as `shown`.
int walk(int fd, const std::string& shown, bool recurse, const FileInFolder& file, const FolderError& error) {
    const Dir dir(fdopendir(fd));
    if (!dir) {
        const int e = errno_or_eio();
        close(fd);
        return e;
    }
    std::vector<std::string> names;
    errno = 0;
    for (const dirent* d; (d = readdir(dir.get())) != nullptr; errno = 0) {
        const std::string name = d->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (errno != 0) return errno_or_eio();
    std::sort(names.begin(), names.end());
    const std::string prefix = shown.empty() || shown.back() == '/' ? shown : shown + "/";
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since it was listed: nothing to read.
            if (errno != ENOENT) error(prefix + name, errno_or_eio());
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            file(dirfd(dir.get()), name, prefix + name);
        } else if (S_ISDIR(st.st_mode) && recurse) {
            const int sub = openat(dirfd(dir.get()), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int e = sub < 0 ? errno_or_eio() : walk(sub, prefix + name, recurse, file, error);
            if (e != 0 && e != ENOENT) error(prefix + name, e);
        }
    }
    return 0;
}

}  // namespace

int for_each_file(const std::string& path, bool recurse, const FileInFolder& file, const FolderError& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno_or_eio();
    return walk(fd, path, recurse, file, error);
}

}  // namespace cli
