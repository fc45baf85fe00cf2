// upavg: the average throughput of the uploads recorded in the upload log
// WZ.LOG, on standard output and in the file aveup.res.
//
// The log is read as DOS text: a line ends at a carriage return, and a line
// feed right after it belongs to the same line end (a lone line feed is an
// ordinary character); the log ends at its physical end or at the first
// Ctrl-Z. Of each line the first 255 characters are kept. Every line whose
// kept characters contain "Throug" counts, and gives a figure: the text from
// just after its first " :" up to the second character before its first
// "bytes", with leading blanks removed, read as an optional sign followed by
// decimal digits or by "$" and hexadecimal digits; anything else gives 0.
//
// The result line, "Average of N uploads is Abits/sec" and CR LF, goes to
// standard output and is then the only line of aveup.res. A failed file
// operation ends the program with "Runtime error NNN at XXXX:YYYY." and CR LF
// on standard output, NNN being the error number and the exit status:
// errno of the failed call, or 101 for a write that stored less than asked
// (a full disk). XXXX:YYYY names the operation (see kPlaces). Ctrl-C ends the
// program with status 255.
//
// aveup.res is written as a temporary file in the same folder and renamed
// into place, so that no half-written result ever stands under its name. It
// replaces only a regular file that may be written and is not WZ.LOG itself;
// anything else under that name fails at 0001:0050 and stays as it is: a
// symbolic link with 40 (ELOOP, what opening it without following links
// reports), a folder with 21 (EISDIR), WZ.LOG under a second name or any
// other kind of file (a FIFO, a device, a socket) with 17 (EEXIST). Only in
// a folder where no file may be created is an existing aveup.res written in
// place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kLogName = "WZ.LOG";
constexpr const char* kResultName = "aveup.res";
constexpr std::size_t kKeptPerLine = 255;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = '\x1A';
constexpr int kDiskFull = 101;
constexpr int kBreak = 255;

// The operations that can fail, with the place that the report names.
enum class Place { open_log, read_log, write_output, close_log, create_result, write_result, close_result };
constexpr std::array<const char*, 7> kPlaces = {
    "0001:0010",  // opening WZ.LOG
    "0001:0020",  // reading WZ.LOG
    "0001:0030",  // writing standard output
    "0001:0040",  // closing WZ.LOG
    "0001:0050",  // creating aveup.res
    "0001:0060",  // writing aveup.res
    "0001:0070",  // closing aveup.res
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

// Reads the log a line at a time through a buffer of its own. A line that
// lies wholly in the buffer is looked at where it lies; only a line that
// crosses the buffer's end is copied. A line returned stays valid until the
// next call.
class LogReader {
  public:
    explicit LogReader(std::FILE* f) : f_(f) {}

    // The kept part of the next line, moving past its line end; false when
    // the log has ended (its physical end or a Ctrl-Z).
    bool next_line(std::string_view* line) {
        if (!fill()) return false;
        if (after_carriage_return_) {
            // A line feed right after a carriage return belongs to that line end.
            after_carriage_return_ = false;
            if (buffer_[pos_] == kLineFeed && (++pos_, !fill())) return false;
        }
        std::size_t kept = 0;
        for (bool first = true;; first = false) {
            const char* start = buffer_.data() + pos_;
            const auto* cr = static_cast<const char*>(std::memchr(start, kCarriageReturn, end_ - pos_));
            const std::size_t length = cr != nullptr ? static_cast<std::size_t>(cr - start) : end_ - pos_;
            if (cr != nullptr && first) {
                *line = std::string_view(start, length < kKeptPerLine ? length : kKeptPerLine);
                pos_ += length + 1;
                after_carriage_return_ = true;
                return true;
            }
            const std::size_t room = kKeptPerLine - kept;
            const std::size_t take = length < room ? length : room;
            std::memcpy(line_.data() + kept, start, take);
            kept += take;
            pos_ += length;
            if (cr != nullptr) {
                ++pos_;
                after_carriage_return_ = true;
                break;
            }
            if (!fill()) break;  // the log ends inside this line
        }
        *line = std::string_view(line_.data(), kept);
        return true;
    }

  private:
    // Makes sure that unread bytes of the log are in the buffer; false when
    // the log has ended.
    bool fill() {
        if (pos_ < end_) return true;
        if (ended_) return false;
        end_ = std::fread(buffer_.data(), 1, buffer_.size(), f_);
        pos_ = 0;
        if (end_ == 0) {
            if (std::ferror(f_) != 0) fail(Place::read_log, errno);
            ended_ = true;
            return false;
        }
        if (const void* z = std::memchr(buffer_.data(), kCtrlZ, end_)) {
            end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data());
            ended_ = true;
        }
        return end_ > 0;
    }

    std::FILE* f_;
    std::array<char, 1 << 16> buffer_{};
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    // The last line ended at a carriage return. The line feed that may follow
    // is looked for on the next call: the buffer may have to be refilled for
    // it, and the line returned may lie in the buffer.
    bool after_carriage_return_ = false;
    std::array<char, kKeptPerLine> line_{};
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

// Writes all of `text` to `fd`, and has it on the disk.
void write_all_or_fail(int fd, std::string_view text, Place place) {
    while (!text.empty()) {
        errno = 0;
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(place, write_error());
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (fsync(fd) != 0 && errno != EINVAL) fail(place, write_error());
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

}  // namespace

int main() {
    std::signal(SIGINT, on_break);
    std::signal(SIGXFSZ, SIG_IGN);  // a file size limit is a full disk

    errno = 0;
    std::FILE* log = std::fopen(kLogName, "rb");
    if (log == nullptr) fail(Place::open_log, errno);
    struct stat log_stat {};
    if (fstat(fileno(log), &log_stat) != 0) fail(Place::open_log, errno);

    std::int64_t count = 0;
    std::int64_t sum = 0;
    {
        LogReader reader(log);
        std::string_view line;
        while (reader.next_line(&line)) {
            if (line.find("Throug") == std::string_view::npos) continue;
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
