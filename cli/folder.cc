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
#include <string_view>
#include <vector>

#include "base/descriptor.h"
#include "cli/error.h"

namespace cli {

namespace {

// Goes through the folder open as `fd` (taken over), shown as `shown`.
int walk(int fd, const std::string& shown, bool recurse, const FileInFolder& file, const FolderError& error) {
    const base::Descriptor folder(fd);
    std::vector<std::string> names;
    if (const int e = sorted_names(fd, names); e != 0) return e;
    const std::string prefix = shown.empty() || shown.back() == '/' ? shown : shown + "/";
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since it was listed: nothing to read.
            if (errno != ENOENT) error(prefix + name, errno_or_eio());
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            file(fd, name, prefix + name);
        } else if (S_ISDIR(st.st_mode) && recurse) {
            const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int e = sub < 0 ? errno_or_eio() : walk(sub, prefix + name, recurse, file, error);
            if (e != 0 && e != ENOENT) error(prefix + name, e);
        }
    }
    return 0;
}

}  // namespace

int sorted_names(int folder, std::vector<std::string>& names) {
    // Read through a descriptor of its own: `folder` stays where it is.
    const int fd = dup(folder);
    if (fd < 0) return errno_or_eio();
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    if (!dir) {
        const int e = errno_or_eio();
        close(fd);
        return e;
    }
    errno = 0;
    for (const dirent* d; (d = readdir(dir.get())) != nullptr; errno = 0) {
        const std::string_view name = d->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) return errno_or_eio();
    std::sort(names.begin(), names.end());
    return 0;
}

int for_each_file(const std::string& path, bool recurse, const FileInFolder& file, const FolderError& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno_or_eio();
    return walk(fd, path, recurse, file, error);
}

}  // namespace cli
