// upavg: the average throughput of the uploads recorded in the upload log
// WZ.LOG, on standard output and in the file aveup.res.
//
// The log is read as DOS text in large blocks; every line whose first 255
// characters contain "Throug" counts, with the figure read from it. A
// failed file operation ends the program with "Runtime error NNN at
// XXXX:YYYY." on standard output, NNN (the exit status) the failed call's
// errno or 101 for a full disk, XXXX:YYYY the operation (kPlaces).
// aveup.res is written as a temporary file in its folder and renamed into
// place, so no half-written result stands under its name. WZ.LOG is opened
// as any reader opens a file (a FIFO waits for a writer); standard output
// that is WZ.LOG or aveup.res is refused first. How a line and
// its figure are read, what aveup.res may replace, and every exit status:
// man/upavg.1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/write.h"

namespace {

constexpr const char* kLogName = "WZ.LOG";
constexpr const char* kResultName = "aveup.res";
constexpr std::size_t kKeptPerLine = 255;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = '\x1A';
constexpr int kDiskFull = 101;
constexpr int kBreak = 255;
constexpr int kOutputIsAFile = EEXIST;  // 17: standard output is one of the program's files

// The operations that can fail, with the place that the report names.
enum class Place { open_log, read_log, write_output, close_log, create_result, write_result, close_result };
constexpr std::array<const char*, 7> kPlaces = {
    "0001:0010",  // opening WZ.LOG
    "0001:0020",  // reading WZ.LOG
    "0001:0030",  // writing standard output
    "0001:0040",  // closing WZ.LOG
    "0001:0050",  // creating aveup.res: what stands under the name, the temporary file
    "0001:0060",  // writing aveup.res
    "0001:0070",  // closing aveup.res and renaming it into place
};

// The temporary file of aveup.res while it exists, for the failure paths
// and Ctrl-C to remove (kept where a signal handler can reach it).
constexpr char kTemporaryPattern[] = ".aveup.res.XXXXXX";
char temporary_name[sizeof kTemporaryPattern];
volatile std::sig_atomic_t temporary_made = 0;

void remove_temporary() {
    if (temporary_made != 0) {
        unlink(temporary_name);
        temporary_made = 0;
    }
}

[[noreturn]] void fail(Place place, int error) {
    remove_temporary();
    std::printf("Runtime error %03d at %s.\r\n", error, kPlaces[static_cast<std::size_t>(place)]);
    std::fflush(stdout);
    std::_Exit(error);
}

// The error number of a failed write: a full disk, or a write that stored
// fewer bytes than asked, is 101; any other failure is its errno.
int write_error() { return errno == 0 || errno == ENOSPC || errno == EFBIG ? kDiskFull : errno; }

extern "C" void on_break(int) {
    if (temporary_made != 0) unlink(temporary_name);
    _exit(kBreak);
}

// Finds the counted lines of the log: those whose kept part (the first 255
// characters) contains "Throug". The log is read in large blocks through a
// buffer of its own, and searched for "Throug" first: only around a match
// are the line's start and end looked for, so that the lines in between
// cost no call each. A line returned lies in the buffer and stays valid
// until the next call.
class CountedLines {
  public:
    explicit CountedLines(std::FILE* f) : f_(f) {}

    // The kept part of the next counted line; false when the log has ended
    // (its physical end or a Ctrl-Z).
    bool next(std::string_view* line) {
        for (;;) {
            if (skipping_) {
                // The rest of a line already decided: on to its line end.
                const char* cr = find_byte(pos_, end_, kCarriageReturn);
                if (cr == nullptr) {
                    if (!read_more(end_)) return false;
                    continue;
                }
                pos_ = cr + 1;
                skipping_ = false;
                after_carriage_return_ = true;
            }
            if (after_carriage_return_) {
                // A line feed right after a carriage return belongs to that
                // line end; it may be the first byte of the next read.
                if (pos_ == end_) {
                    if (!read_more(end_)) return false;
                    continue;
                }
                if (*pos_ == kLineFeed) ++pos_;
                after_carriage_return_ = false;
            }
            // A line starts at pos_.
            const char* match = find_mark(pos_, end_);
            if (match == nullptr) {
                // No counted line in what is held, unless the last line goes
                // on in the next read with its kept part unfinished.
                const char* start = pos_;
                if (const char* cr = find_last_byte(pos_, end_, kCarriageReturn)) {
                    start = cr + 1;
                    if (start == end_) {
                        pos_ = end_;
                        after_carriage_return_ = true;
                        if (!read_more(end_)) return false;
                        continue;
                    }
                    if (*start == kLineFeed) ++start;
                }
                if (static_cast<std::size_t>(end_ - start) >= kKeptPerLine) {
                    pos_ = end_;
                    skipping_ = true;
                    if (!read_more(end_)) return false;
                    continue;
                }
                if (!read_more(start)) return false;
                continue;
            }
            // The line of the match: it starts after the last line end
            // before it.
            const char* start = pos_;
            if (const char* cr = find_last_byte(pos_, match, kCarriageReturn)) {
                start = cr + 1;
                if (*start == kLineFeed) ++start;  // the match's 'T' stops it
            }
            if (static_cast<std::size_t>(match + kMark.size() - start) > kKeptPerLine) {
                // The first "Throug" of the line lies past its kept part.
                pos_ = match;
                skipping_ = true;
                continue;
            }
            const char* kept_end = std::min(end_, start + kKeptPerLine);
            const char* from = match + kMark.size();
            if (const char* cr = find_byte(from, kept_end, kCarriageReturn)) {
                *line = std::string_view(start, static_cast<std::size_t>(cr - start));
                pos_ = cr + 1;
                after_carriage_return_ = true;
                return true;
            }
            if (kept_end == start + kKeptPerLine || ended_) {
                *line = std::string_view(start, static_cast<std::size_t>(kept_end - start));
                pos_ = kept_end;
                skipping_ = kept_end != end_ || !ended_;
                return true;
            }
            // The kept part goes on in the next read: look at it again there.
            read_more(start);
        }
    }

  private:
    static constexpr std::string_view kMark = "Throug";

    static const char* find_byte(const char* from, const char* to, char c) {
        return from < to ? static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(to - from)))
                         : nullptr;
    }
    static const char* find_last_byte(const char* from, const char* to, char c) {
        return from < to ? static_cast<const char*>(memrchr(from, c, static_cast<std::size_t>(to - from))) : nullptr;
    }
    // The first "Throug" that lies wholly in [from, to). Its last letter is
    // looked for, the least common one in the text of a log.
    static const char* find_mark(const char* from, const char* to) {
        constexpr auto kBefore = static_cast<std::ptrdiff_t>(kMark.size() - 1);
        for (const char* p = from + kBefore; p < to; ++p) {
            p = static_cast<const char*>(std::memchr(p, kMark.back(), static_cast<std::size_t>(to - p)));
            if (p == nullptr) return nullptr;
            if (std::memcmp(p - kBefore, kMark.data(), kMark.size() - 1) == 0) return p - kBefore;
        }
        return nullptr;
    }

    // Keeps the bytes from `keep` on (fewer than 255 of them, the start of a
    // line) and reads more behind them. False when the log has ended and
    // nothing is kept.
    bool read_more(const char* keep) {
        const auto kept = static_cast<std::size_t>(end_ - keep);
        if (ended_) {
            pos_ = end_;
            return false;
        }
        char* const read_area = buffer_.data() + kKeptRoom;
        std::memmove(read_area - kept, keep, kept);
        pos_ = read_area - kept;
        end_ = read_area;
        ssize_t n = 0;
        do {
            n = read(fileno(f_), read_area, kRead);
        } while (n < 0 && errno == EINTR);
        if (n < 0) fail(Place::read_log, errno);
        if (n == 0) {
            ended_ = true;
            return kept > 0;
        }
        const auto got = static_cast<std::size_t>(n);
        if (const void* z = std::memchr(end_, kCtrlZ, got)) {
            end_ = static_cast<const char*>(z);
            ended_ = true;
        } else {
            end_ += got;
        }
        return true;
    }

    std::FILE* f_;
    // Every read fills the same 128 KiB; the start of a line that it left
    // unfinished (fewer than 255 bytes) moves to just before them.
    static constexpr std::size_t kKeptRoom = 256;
    static constexpr std::size_t kRead = 1 << 17;
    alignas(64) std::array<char, kKeptRoom + kRead> buffer_{};
    const char* pos_ = buffer_.data() + kKeptRoom;
    const char* end_ = pos_;
    bool ended_ = false;
    // Inside a line whose kept part has been decided; its rest is passed over.
    bool skipping_ = false;
    // The last byte passed over was a carriage return.
    bool after_carriage_return_ = false;
};

// The figure's text: from the character after the colon of the first " :"
// (counting positions from 1: c + 2) for b - c - 3 characters, b being the
// position of the first "bytes"; then leading blanks removed.
std::string_view figure_text(std::string_view line) {
    const std::size_t colon = line.find(" :");
    const std::size_t unit = line.find("bytes");
    const long c = colon == std::string_view::npos ? 0 : static_cast<long>(colon) + 1;
    const long b = unit == std::string_view::npos ? 0 : static_cast<long>(unit) + 1;
    const long start = c + 2;
    const long length = b - c - 3;
    // "bytes" lies within the line, so a positive length starts inside it.
    if (length <= 0) return {};
    std::string_view text = line.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An optional sign, then decimal digits (magnitude at most 2147483647) or "$"
// and hexadecimal digits (a 32-bit pattern, at most eight significant
// digits), and nothing else. Anything else is 0.
std::int32_t figure(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const bool hex = !text.empty() && text.front() == '$';
    if (hex) text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t magnitude = 0;
    for (char ch : text) {
        const int d = hex ? hex_digit(ch) : (ch >= '0' && ch <= '9' ? ch - '0' : -1);
        if (d < 0) return 0;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<unsigned>(d);
        if (magnitude > (hex ? 0xFFFFFFFFull : 2147483647ull)) return 0;
    }
    const auto pattern = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
}

void write_or_fail(std::FILE* f, std::string_view text, Place place) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) fail(place, write_error());
}

// Writes all of `text` to `fd`.
void write_all_or_fail(int fd, std::string_view text, Place place) {
    if (base::write_all(fd, text.data(), text.size()) != 0) fail(place, write_error());
}

// What may be replaced by aveup.res: nothing (ENOENT), or a regular file
// that may be written and is not the log. Fails at the place of creation
// otherwise. Gives the mode for the new file: the replaced file's, or what
// the umask leaves of 0666.
mode_t check_result_name(const struct stat& log) {
    struct stat st {};
    if (lstat(kResultName, &st) != 0) {
        if (errno != ENOENT) fail(Place::create_result, errno);
        const mode_t mask = umask(0);
        umask(mask);
        return 0666 & ~mask;
    }
    if (S_ISLNK(st.st_mode)) fail(Place::create_result, ELOOP);
    if (S_ISDIR(st.st_mode)) fail(Place::create_result, EISDIR);
    if (!S_ISREG(st.st_mode) || (st.st_dev == log.st_dev && st.st_ino == log.st_ino)) {
        fail(Place::create_result, EEXIST);
    }
    if (faccessat(AT_FDCWD, kResultName, W_OK, AT_EACCESS) != 0) fail(Place::create_result, errno);
    return st.st_mode & 0777;
}

// In a folder where no file may be created: the existing regular file,
// opened without following a link and without waiting on a FIFO, checked
// again once open, and emptied.
int open_in_place(const struct stat& log) {
    const int fd = open(kResultName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fail(Place::create_result, errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) fail(Place::create_result, errno);
    if (!S_ISREG(st.st_mode) || (st.st_dev == log.st_dev && st.st_ino == log.st_ino)) {
        fail(Place::create_result, EEXIST);
    }
    if (ftruncate(fd, 0) != 0) fail(Place::create_result, errno);
    return fd;
}

// Writes the result line as aveup.res (see the top of the file).
void write_result(std::string_view line, const struct stat& log) {
    const mode_t mode = check_result_name(log);
    std::memcpy(temporary_name, kTemporaryPattern, sizeof kTemporaryPattern);
    errno = 0;
    int fd = mkostemp(temporary_name, O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if ((error == EACCES || error == EPERM || error == EROFS) && lstat(kResultName, &st) == 0) {
            fd = open_in_place(log);
            write_all_or_fail(fd, line, Place::write_result);
            if (close(fd) != 0) fail(Place::close_result, write_error());
            return;
        }
        fail(Place::create_result, error);
    }
    temporary_made = 1;
    if (fchmod(fd, mode) != 0) fail(Place::create_result, errno);
    write_all_or_fail(fd, line, Place::write_result);
    errno = 0;
    if (close(fd) != 0) fail(Place::close_result, write_error());
    if (rename(temporary_name, kResultName) != 0) fail(Place::close_result, errno);
    temporary_made = 0;
}

// The program's file that standard output is (the same device and inode), or
// null. Only a regular file can be one.
const char* file_of_standard_output() {
    struct stat out {};
    if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return nullptr;
    for (const char* name : {kLogName, kResultName}) {
        struct stat st {};
        if (stat(name, &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino) return name;
    }
    return nullptr;
}

}  // namespace

int main() {
    std::signal(SIGINT, on_break);
    std::signal(SIGXFSZ, SIG_IGN);  // a file size limit is a full disk

    // The result line would go into the log and be read back, or into the
    // result file's old inode and be lost.
    if (const char* name = file_of_standard_output()) {
        std::fprintf(stderr, "%s is standard output too.\r\n", name);
        return kOutputIsAFile;
    }

    errno = 0;
    int log_fd = -1;
    do {
        log_fd = open(kLogName, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    } while (log_fd < 0 && errno == EINTR);
    if (log_fd < 0) fail(Place::open_log, errno);
    std::FILE* log = fdopen(log_fd, "rb");
    if (log == nullptr) fail(Place::open_log, errno);
    struct stat log_stat {};
    if (fstat(fileno(log), &log_stat) != 0) fail(Place::open_log, errno);

    std::int64_t count = 0;
    std::int64_t sum = 0;
    {
        CountedLines lines(log);
        std::string_view line;
        while (lines.next(&line)) {
            ++count;
            sum += figure(figure_text(line));
        }
    }
    const std::int64_t average = count == 0 ? 0 : sum / count;

    std::array<char, 96> result{};
    const int n = std::snprintf(result.data(), result.size(), "Average of %lld uploads is %lldbits/sec\r\n",
                                static_cast<long long>(count), static_cast<long long>(average));
    const std::string_view line(result.data(), static_cast<std::size_t>(n));
    write_or_fail(stdout, line, Place::write_output);
    errno = 0;
    if (std::fflush(stdout) != 0) fail(Place::write_output, write_error());

    errno = 0;
    if (std::fclose(log) != 0) fail(Place::close_log, errno);
    write_result(line, log_stat);
    return 0;
}
