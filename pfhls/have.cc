// have.cc: the PFH files of a downloads folder (see have.h).
#include "pfhls/have.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "cli/conventions.h"
#include "cli/error.h"
#include "cli/folder.h"
#include "pfh/coding.h"
#include "pfh/format.h"
#include "pfh/pfh.h"
#include "reading/check.h"
#include "reading/header.h"

namespace pfhls {
namespace {

constexpr int kRead = 0;
constexpr int kUnreadable = 2;
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens the folder `dir` one name of its path at a time, each relative to
// the folder before it, so that no path longer than one name is handed to
// the system. The descriptor, or -1 with errno set.
int open_folder(const std::string& dir) {
    if (dir.empty()) {
        errno = ENOENT;
        return -1;
    }
    int fd = ::open(dir.front() == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t at = 0; fd >= 0 && at < dir.size();) {
        const std::size_t slash = std::min(dir.find('/', at), dir.size());
        const std::string name = dir.substr(at, slash - at);
        at = slash + 1;
        if (name.empty()) continue;
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        errno = error;
        fd = next;
    }
    return fd;
}

// Opens the regular file `name` of the folder, never through a link and
// never waiting; -1 when it is anything else (errno 0) or cannot be opened.
int open_regular(int folder, const std::string& name, struct stat& st) {
    errno = 0;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = 0;
        return -1;
    }
    const int fd = openat(folder, name.c_str(), kFileFlags);
    if (fd < 0) return -1;
    // Checked again on what was opened: the name may have been swapped.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = 0;
        return -1;
    }
    return fd;
}

}  // namespace

Downloads::~Downloads() {
    if (folder_ >= 0) ::close(folder_);
}

int Downloads::read(const std::string& dir) {
    std::vector<std::string> names;
    folder_ = open_folder(dir);
    const int e = folder_ < 0 ? cli::errno_or_eio() : cli::sorted_names(folder_, names);
    if (e != 0) {
        cli::file_error(kProgram, dir, e);
        if (folder_ >= 0) ::close(folder_);
        folder_ = -1;
        return kUnreadable;
    }
    const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
    int status = kRead;
    // The header and the two bytes behind it: they tell a directory
    // (headers back to back), as reading::classify tells it: its first
    // header's file size is not its length, and a magic follows the header.
    std::vector<std::uint8_t> head(PFH_MAX_HEADER + pfh_format::kMagic.size());
    for (const std::string& name : names) {
        struct stat st {};
        const int fd = open_regular(folder_, name, st);
        if (fd < 0) {
            // Not a regular file (or gone, or a link put there meanwhile):
            // passed over. Any other reason is a file that cannot be read.
            if (errno != 0 && errno != ENOENT && errno != ELOOP) {
                cli::file_error(kProgram, prefix + name, errno);
                status = kUnreadable;
            }
            continue;
        }
        std::size_t n = 0;
        int error = 0;
        while (n < head.size()) {
            const ssize_t got = ::read(fd, head.data() + n, head.size() - n);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error = errno;
            if (got <= 0) break;
            n += static_cast<std::size_t>(got);
        }
        ::close(fd);
        if (error != 0) {
            cli::file_error(kProgram, prefix + name, error);
            status = kUnreadable;
            continue;
        }
        const std::int32_t h = pfh_header_length(head.data(), std::min(n, PFH_MAX_HEADER));
        if (h <= 0) continue;
        const std::uint8_t* header = head.data();
        const auto number = reading::item_u32(header, PFH_ITEM_FILE_NUMBER);
        if (!number) continue;
        const auto stored = reading::item_u32(header, PFH_ITEM_FILE_SIZE);
        const std::int64_t size = stored ? std::int64_t{static_cast<std::int32_t>(*stored)} : -1;
        const auto length = static_cast<std::uint64_t>(st.st_size);
        const auto after = static_cast<std::size_t>(h);
        if (size != static_cast<std::int64_t>(length) && n >= after + pfh_format::kMagic.size() &&
            pfh_format::has_magic(header + after)) {
            continue;  // a directory
        }
        // A header alone is a directory entry, unless its body was lost (as
        // reading::classify tells them apart).
        if (length == after && size != static_cast<std::int64_t>(length) &&
            !reading::body_missing(header, after, length)) {
            continue;
        }
        const auto checksum = reading::item_data(header, PFH_ITEM_BODY_CHECKSUM);
        const std::uint16_t sum = checksum && checksum->size() >= 2
                                      ? pfh_coding::decode16(reinterpret_cast<const std::uint8_t*>(checksum->data()))
                                      : 0;
        by_number_[*number].push_back({name, prefix + name, st.st_dev, st.st_ino, length, size, sum, std::nullopt});
        // A file whose header does not store its length fails the file size
        // check: damaged, without reading its body.
        if (size != static_cast<std::int64_t>(length)) by_number_[*number].back().intact = false;
    }
    return status;
}

bool Downloads::intact(const Copy& c) const {
    if (c.intact) return *c.intact;
    c.intact = false;
    struct stat st {};
    const int fd = open_regular(folder_, c.name, st);
    if (fd < 0 || st.st_dev != c.device || st.st_ino != c.inode) {
        if (fd >= 0) ::close(fd);
        cli::file_message(kProgram, c.path,
                          fd < 0 && errno != 0 ? std::strerror(errno) : "replaced since the folder was read");
        status_ = kUnreadable;
        return false;
    }
    std::FILE* f = fdopen(fd, "rb");
    if (f == nullptr) {
        cli::file_error(kProgram, c.path, cli::errno_or_eio());
        ::close(fd);
        status_ = kUnreadable;
        return false;
    }
    const reading::SingleFile file = reading::check_single(f);
    std::fclose(f);
    if (file.error != 0) {
        cli::file_error(kProgram, c.path, file.error);
        status_ = kUnreadable;
        return false;
    }
    c.intact = file.intact();
    return *c.intact;
}

Local Downloads::local(const Fields& entry) const {
    Local best;
    const auto number = number_of(entry);
    if (!number) return best;
    const auto found = by_number_.find(*number);
    if (found == by_number_.end()) return best;
    const auto size = reading::u32_of(entry.size);
    std::optional<std::uint16_t> checksum;
    if (entry.body_checksum && entry.body_checksum->size() >= 2) {
        checksum = pfh_coding::decode16(reinterpret_cast<const std::uint8_t*>(entry.body_checksum->data()));
    }
    for (const Copy& c : found->second) {
        // Another length is another version, told without reading the body;
        // a file that may be the entry's is read whole once.
        State s = State::damaged;
        if (c.intact == false) {
            s = State::damaged;
        } else if (size && *size != c.length) {
            s = State::differs;
        } else if (!intact(c)) {
            s = State::damaged;
        } else {
            s = checksum && *checksum != c.checksum ? State::differs : State::have;
        }
        if (best.path == nullptr || s < best.state) best = {s, &c.path};
    }
    return best;
}

}  // namespace pfhls
