// output.cc: making an output file so that no one loses data by it (see
// output.h).
#include "cli/output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <utility>

#include "cli/conventions.h"
#include "cli/error.h"

namespace cli {
namespace {

// Standard output's device and inode, when it is a regular file.
bool standard_output(struct stat* out) { return fstat(STDOUT_FILENO, out) == 0 && S_ISREG(out->st_mode); }

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Keeps a temporary name short: a dot, at most 200 bytes, a dot and six characters make 208 bytes,
// which fits the 256-byte field of Pending with its closing NUL.
constexpr std::size_t kTempStem = 200;  // bytes of the final name kept in a temporary name
constexpr int kAttempts = 100;          // temporary names tried before giving up

// The named temporary files that exist, for the ending signals to remove.
// A signal handler can reach nothing else, so this one table is global.
struct Pending {
    // Non-zero only while folder and name are complete. Its type lets a signal handler read it
    // whole at any moment.
    volatile std::sig_atomic_t used = 0;
    int folder = -1;
    std::array<char, 256> name{};
};
std::array<Pending, 8> pending;

// Uses only calls allowed in a signal handler. The handler runs with the ending signals blocked,
// so the raised one waits until it returns; the default action then ends the program, and its
// parent sees death by that signal.
extern "C" void remove_pending(int signo) {
    for (Pending& p : pending) {
        if (p.used != 0) unlinkat(p.folder, p.name.data(), 0);
    }
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa {};
    sa.sa_handler = remove_pending;
    sigemptyset(&sa.sa_mask);
    for (int signo : kEndingSignals) sigaddset(&sa.sa_mask, signo);
    for (int signo : kEndingSignals) {
        struct sigaction old {};
        // Takes over a signal only while its default action stands, so a signal ignored from the
        // start, as under nohup, or one with its own handler keeps that behaviour.
        if (sigaction(signo, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL) {
            sigaction(signo, &sa, nullptr);
        }
    }
}

// Holds the ending signals back while a temporary name is made and recorded,
// so a signal finds it either not yet made or recorded.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int signo : kEndingSignals) sigaddset(&set, signo);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    // Puts back the mask found at the start instead of unblocking, so signals the caller had
    // already blocked stay blocked.
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

  private:
    sigset_t old_;
};

// Returns the slot taken, or -1 when the name does not fit or all eight slots are in use. The file
// is still usable then: discard() removes it through temp_name_, and forget() ignores a negative
// slot.
int record(int folder, const std::string& name) {
    if (name.size() >= Pending{}.name.size()) return -1;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        Pending& p = pending[i];
        if (p.used != 0) continue;
        p.folder = folder;
        name.copy(p.name.data(), name.size());
        p.name[name.size()] = '\0';
        // Set last: the handler trusts folder and name as soon as this is non-zero.
        p.used = 1;
        return static_cast<int>(i);
    }
    return -1;
}

void forget(int slot) {
    if (slot >= 0) pending[static_cast<std::size_t>(slot)].used = 0;
}

// Builds names such as ".out.bin.k3Zp0Q" for "out.bin". They need not be unique, since callers
// create them in ways that refuse an existing name and try again with another. When random bytes
// are not to be had at once, the time, process id and a counter stand in, the counter setting
// calls within one process apart.
std::string temporary_name(const std::string& name) {
    static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned counter = 0;
    std::array<unsigned char, 6> r{};
    if (getrandom(r.data(), r.size(), GRND_NONBLOCK) != static_cast<ssize_t>(r.size())) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long v = static_cast<unsigned long long>(now.tv_nsec) ^
                               (static_cast<unsigned long long>(getpid()) << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
        for (unsigned char& c : r) {
            c = static_cast<unsigned char>(v);
            v >>= 8;
        }
    }
    std::string temp = "." + name.substr(0, kTempStem) + ".";
    // The remainder picks one of 62 characters: a byte of 64 leaves 2, which is 'C'.
    for (unsigned char c : r) temp += kChars[c % kChars.size()];
    return temp;
}

// A file size limit makes a write fail (EFBIG) instead of ending the program.
void ignore_file_size_signal() {
    struct sigaction xfsz {};
    if (sigaction(SIGXFSZ, nullptr, &xfsz) == 0 && (xfsz.sa_flags & SA_SIGINFO) == 0 && xfsz.sa_handler == SIG_DFL) {
        std::signal(SIGXFSZ, SIG_IGN);
    }
}

// 0666 less the umask.
unsigned new_file_mode() {
    // The umask can be read only by setting it, so it is put back at once. With a umask of 022 the
    // result is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

// Looks at the name itself, not at what a link points to: a rename replaces the link and leaves
// its target alone.
Occupant occupant(int folder, const char* name) {
    struct stat st {};
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Occupant::kNone;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return Occupant::kReplaceable;
    return S_ISDIR(st.st_mode) ? Occupant::kFolder : Occupant::kOther;
}

bool is_standard_output(int fd) {
    struct stat out {};
    struct stat in {};
    return standard_output(&out) && fstat(fd, &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// Returns a pointer into `files`, valid as long as that vector is unchanged, for the first match.
// Links are followed here, so a link to the output file counts as that file; a name that stat()
// fails on is passed over.
const std::string* input_is_output(const char* program, const std::vector<std::string>& files) {
    struct stat out {};
    if (!standard_output(&out)) return nullptr;
    for (const std::string& file : files) {
        struct stat in {};
        const int got = file == "-" ? fstat(STDIN_FILENO, &in) : stat(file.c_str(), &in);
        if (got == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            file_message(program, file, "is standard output too, not read");
            return &file;
        }
    }
    return nullptr;
}

OutputFile::OutputFile(std::string path, Temporary kind) : path_(std::move(path)) {
    ignore_file_size_signal();
    const std::size_t slash = path_.find_last_of('/');
    name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    // "out" gives ".", "/out" gives "/" and "a/b/out" gives "a/b". The root needs its own case
    // because the text before its slash is empty.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    // Tested before the name, which is empty here too and would give EISDIR, the answer meant for
    // a path like "a/".
    if (path_.empty()) {
        error_ = ENOENT;
        return;
    }
    if (name_.empty() || name_ == "." || name_ == "..") {
        error_ = EISDIR;
        return;
    }
    mode_ = new_file_mode();
    own_folder_.reset(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    folder_ = own_folder_.get();
    if (folder_ < 0) {
        error_ = errno;
        return;
    }
    open_temporary(kind);
}

// The folder's descriptor is borrowed: the caller must keep it open as long as this object lives,
// since discard() and commit() work relative to it.
OutputFile::OutputFile(int folder, std::string name, std::string path, Temporary kind)
    : path_(std::move(path)), name_(std::move(name)), folder_(folder) {
    ignore_file_size_signal();
    mode_ = new_file_mode();
    if (name_.empty()) {
        error_ = ENOENT;
        return;
    }
    if (name_ == "." || name_ == "..") {
        error_ = EISDIR;
        return;
    }
    if (name_.find('/') != std::string::npos) {
        error_ = EINVAL;
        return;
    }
    if (folder_ < 0) {
        error_ = EBADF;
        return;
    }
    open_temporary(kind);
}

void OutputFile::open_temporary(Temporary kind) {
    int fd = -1;
    // Linking an unnamed file in goes through /proc/self/fd.
    if (kind == Temporary::kUnnamedWherePossible && access("/proc/self/fd", X_OK) == 0) {
        // An unnamed file vanishes with its last descriptor, so it needs no slot in the table.
        // Mode 0600 keeps the contents private until commit() sets the final mode.
        fd = openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // These three errors mean that the kernel or file system has no unnamed files, so a named
        // one is tried; any other error is final.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error_ = errno;
            return;
        }
        unnamed_ = fd >= 0;
    }
    if (fd < 0) {
        install_handlers();
        for (int attempt = 0; fd < 0 && attempt < kAttempts; ++attempt) {
            const std::string temp = temporary_name(name_);
            const SignalsHeld held;
            fd = openat(folder_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                temp_name_ = temp;
                slot_ = record(folder_, temp);
            } else if (errno != EEXIST) {
                error_ = errno;
                return;
            }
        }
        if (fd < 0) {
            error_ = EEXIST;
            return;
        }
    }
    stream_ = fdopen(fd, "w+b");
    if (stream_ == nullptr) {
        error_ = errno;
        close(fd);
        discard();
    }
}

OutputFile::~OutputFile() {
    if (stream_ != nullptr) std::fclose(stream_);
    discard();
}

void OutputFile::discard() {
    // Removed before the slot is freed, so a signal in between still finds the name recorded.
    if (!temp_name_.empty()) unlinkat(folder_, temp_name_.c_str(), 0);
    forget(slot_);
    slot_ = -1;
    temp_name_.clear();
}

// Works once: the stream is closed at the end whatever happens, so a second call returns the
// earlier error, or EBADF after a success. The data is flushed and synced before the file gets its
// final name.
int OutputFile::commit(bool replace) {
    if (error_ != 0) return error_;
    if (stream_ == nullptr) return EBADF;
    const int fd = fileno(stream_);
    int e = 0;
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) e = errno_or_eio();
    if (e == 0 && fsync(fd) != 0 && errno != EINVAL) e = errno;
    unsigned mode = mode_;
    if (e == 0 && replace) {
        struct stat st {};
        const Occupant there = occupant();
        if (there == Occupant::kFolder) e = EISDIR;
        if (there == Occupant::kOther) e = kNotReplaceable;
        if (e == 0 && fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            // Keeps the permissions of the file replaced, but not its set-user-ID, set-group-ID or
            // sticky bits.
            mode = st.st_mode & 0777;
            // The second try leaves the owner alone and sets only the group, which an ordinary
            // user may do for a group they belong to.
            if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
                // Not allowed to give the file that owner or group: it stays ours.
            }
        }
    }
    if (e == 0 && fchmod(fd, mode) != 0) e = errno;
    if (e == 0) e = unnamed_ ? link_unnamed(replace) : rename_named(replace);
    // Closed only now, because link_unnamed() reaches the file through its open descriptor.
    std::fclose(stream_);
    stream_ = nullptr;
    discard();
    error_ = e;
    return e;
}

int OutputFile::link_unnamed(bool replace) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fileno(stream_));
    if (!replace) return linkat(AT_FDCWD, proc.c_str(), folder_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    // A link never replaces a name: link the file in under a temporary name
    // and rename that over the final one.
    install_handlers();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string temp = temporary_name(name_);
        const SignalsHeld held;
        if (linkat(AT_FDCWD, proc.c_str(), folder_, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_name_ = temp;
            slot_ = record(folder_, temp);
            // If this fails, temp_name_ stays set and discard() in commit() removes the link. The
            // signals stay held until the rename is over.
            return rename_named(true);
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int OutputFile::rename_named(bool replace) {
    const char* temp = temp_name_.c_str();
    if (replace) {
        // Looked at again as late as can be: the permissions were taken
        // from what was there a moment ago, and writing took a while.
        switch (occupant()) {
            case Occupant::kFolder: return EISDIR;
            case Occupant::kOther: return kNotReplaceable;
            case Occupant::kNone:
            case Occupant::kReplaceable: break;
        }
        if (renameat(folder_, temp, folder_, name_.c_str()) != 0) return errno;
    } else if (renameat2(folder_, temp, folder_, name_.c_str(), RENAME_NOREPLACE) != 0) {
        // These errors mean that the kernel or file system lacks the no-replace rename; others,
        // such as EEXIST, are the answer.
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // Where renaming cannot refuse an existing name, a link does.
        if (linkat(folder_, temp, folder_, name_.c_str(), 0) != 0) return errno;
        unlinkat(folder_, temp, 0);
    }
    // The temporary name is gone, so neither the signal handler nor discard() may go on trying to
    // remove it.
    forget(slot_);
    slot_ = -1;
    temp_name_.clear();
    return 0;
}

}  // namespace cli
