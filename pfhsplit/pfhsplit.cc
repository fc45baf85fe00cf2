// pfhsplit: splits the directory file PFHDIR.PFH, PFH headers stored back to
// back, into archive files KX__0000.PFH, KX__0001.PFH, ... in the current
// directory, after a one-key confirmation. Every header is copied byte for
// byte and in order, none is split between two files, and an archive file
// is closed once it holds more than 25000 bytes. All its text goes to
// standard output; only a standard output that is one of its files or that
// cannot be written is reported on standard error.
//
// An archive file is always a new file (O_EXCL: never through a link, never
// a FIFO or a device), filled in memory and written at its close in one
// write; a write that fails is cut back to the whole headers that reached
// the file. Which files may be taken over, what is reported for damaged
// input and after a failed write, and the exit statuses: man/pfhsplit.1.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/descriptor.h"
#include "base/write.h"
#include "cli/error.h"
#include "pfh/format.h"
#include "pfh/pfh.h"
#include "pfh/stream_access.h"
#include "pfhsplit/key.h"

namespace {

constexpr int kDone = 0;
constexpr int kDeclined = 2;
constexpr int kFileError = 5;
constexpr int kNoDirectory = 7;
constexpr int kDataLost = 9;

constexpr const char* kDirectoryName = "PFHDIR.PFH";
constexpr std::int32_t kArchiveLimit = 25000;
constexpr int kLastArchive = 9999;

// An archive file holds at most the limit plus one longest header, and so at
// most this many headers of the smallest size.
constexpr std::size_t kArchiveCapacity = kArchiveLimit + PFH_MAX_HEADER;
constexpr std::size_t kMaxHeadersPerArchive = kArchiveLimit / pfh_format::kSmallestHeader + 1;

// The input's stream buffer: large reads, few system calls, into a block
// aligned to a page, which the system's copy fills fastest.
constexpr std::size_t kInputBuffer = 128 * 1024;
constexpr std::size_t kInputAlignment = 4096;

// Writes number / 10 and number % 10 as two digits at place; no terminating zero.
void put_two_digits(std::int16_t number, char* place) {
    place[0] = static_cast<char>('0' + number / 10);
    place[1] = static_cast<char>('0' + number % 10);
}

// The archive name "KX__nnnn.PFH" for 0 to 9999: the last two digits carry
// the number up to 99, the first two count the hundreds beyond.
void set_archive_number(int number, char* name) {
    put_two_digits(static_cast<std::int16_t>(number / 100), name + 4);
    put_two_digits(static_cast<std::int16_t>(number % 100), name + 6);
}

// Standard output, remembering the first failure to write it.
class Console {
  public:
    [[gnu::format(printf, 2, 3)]] void say(const char* format, ...) {
        std::va_list args;
        va_start(args, format);
        const int n = std::vprintf(format, args);
        va_end(args);
        if (n < 0) note_failure();
    }
    void flush() {
        if (std::fflush(stdout) != 0) note_failure();
    }
    // Flushes standard output. When it could not be written, says so on
    // standard error and turns a report of success or of lost bytes into a
    // failure; the statuses of other failures stand.
    int finish(int status) {
        flush();
        if (error_ == 0 && std::ferror(stdout) != 0) error_ = EIO;
        if (error_ == 0) return status;
        cli::output_error("pfhsplit", error_);
        return status == kDone || status == kDataLost ? kFileError : status;
    }

  private:
    void note_failure() {
        if (error_ == 0) error_ = cli::errno_or_eio();
    }
    int error_ = 0;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Any directory entry under `name`: a file, a folder, a FIFO, a link (also
// one that leads nowhere).
bool exists(const char* name) {
    struct stat st {};
    return lstat(name, &st) == 0;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC;

// Creates the archive file `name` as a new file. With `replace`, a regular
// file of that name that is not `input` and that this process may write is
// removed first; anything else under the name (a link, a folder, a FIFO, a
// device, the input, a file made read-only) stays and the creation fails.
// Returns the descriptor, or -1.
int create_archive_file(const char* name, bool replace, const struct stat& input) {
    const int fd = ::open(name, kCreateFlags, 0666);
    if (fd >= 0 || !replace || errno != EEXIST) return fd;
    struct stat st {};
    if (lstat(name, &st) != 0 || !S_ISREG(st.st_mode) || same_file(st, input)) return -1;
    if (faccessat(AT_FDCWD, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (unlink(name) != 0) return -1;
    // Should anything take the name in between, O_EXCL refuses it.
    return ::open(name, kCreateFlags, 0666);
}

// The one input file, PFHDIR.PFH, and what is known of it.
struct Input {
    File stream;
    struct stat st {};
};

// A run of PFHDIR.PFH that the reader consumed without finding a header.
struct Stretch {
    long offset;
    long length;
};

void note_stretch(std::vector<Stretch>& stretches, long offset, long length) {
    if (!stretches.empty() && stretches.back().offset + stretches.back().length == offset) {
        stretches.back().length += length;
    } else {
        stretches.push_back({offset, length});
    }
}

// "no end of header within 32512 bytes", the count being the longest header
// the reader returns.
constexpr std::array<char, 40> kNoEndWithinLimit = [] {
    std::array<char, 40> text{};
    std::size_t n = 0;
    for (const char c : std::string_view("no end of header within ")) text[n++] = c;
    std::array<char, 20> digits{};
    std::size_t count = 0;
    for (std::size_t v = PFH_MAX_HEADER; v != 0; v /= 10) digits[count++] = static_cast<char>('0' + v % 10);
    while (count > 0) text[n++] = digits[--count];
    for (const char c : std::string_view(" bytes")) text[n++] = c;
    return text;
}();

// Why no header could be read at `offset`, where the reader neither moved nor
// reached the end of the file.
const char* unreadable_reason(std::FILE* in, int reader_errno, long offset) {
    if (std::ferror(in) != 0) return "read error";
    if (reader_errno == ENOMEM) return "out of memory";
    struct stat st {};
    if (fstat(fileno(in), &st) == 0 && st.st_size - offset >= static_cast<long>(PFH_MAX_HEADER)) {
        return kNoEndWithinLimit.data();
    }
    return "header cut off by the end of the file";
}

// The archive file being filled: its bytes wait in memory until it is closed,
// with the input offset of every header in it, so that a failed write can be
// cut back to whole headers and the first header not copied named.
class Archive {
  public:
    // Opens the new file `name`; false when it cannot be created.
    bool open(const char* name, bool replace, const struct stat& input) {
        fd_.reset(create_archive_file(name, replace, input));
        size_ = 0;
        headers_ = 0;
        return fd_.get() >= 0;
    }

    // The header must fit: the archive is closed once it passes the limit.
    void add(const std::uint8_t* header, std::size_t length, long input_offset) {
        std::memcpy(bytes_.data() + size_, header, length);
        size_ += length;
        offsets_[headers_] = input_offset;
        ends_[headers_] = size_;
        ++headers_;
    }

    // Writes the held headers and closes the file. On failure the file is
    // cut back to the whole headers that reached it, or removed when even
    // that cannot be done, and *not_copied is the input offset of the first
    // header that is not in the file (`next_offset` when all of them are).
    bool close(const char* name, long next_offset, long* not_copied) {
        std::size_t done = 0;
        base::write_all(fd_.get(), bytes_.data(), size_, base::kAtOffset, &done);
        base::Descriptor fd = std::move(fd_);
        if (done == size_ && fd.close() == 0) return true;
        std::size_t whole = 0, kept = 0;
        while (whole < headers_ && ends_[whole] <= done) kept = ends_[whole++];
        *not_copied = whole < headers_ ? offsets_[whole] : next_offset;
        if (fd.get() < 0 || ftruncate(fd.get(), static_cast<off_t>(kept)) != 0) {
            // The file's contents are not known: it goes, with all its headers.
            unlink(name);
            *not_copied = headers_ > 0 ? offsets_[0] : next_offset;
        }
        return false;
    }

    bool is_open() const { return fd_.get() >= 0; }

  private:
    base::Descriptor fd_;
    std::size_t size_ = 0;
    std::size_t headers_ = 0;
    std::array<std::uint8_t, kArchiveCapacity> bytes_;
    std::array<long, kMaxHeadersPerArchive> offsets_;
    std::array<std::size_t, kMaxHeadersPerArchive> ends_;
};

// An archive name, "KX__" and four digits and ".PFH".
bool is_archive_name(std::string_view name) {
    constexpr std::string_view kPattern = "KX__0000.PFH";
    if (name.size() != kPattern.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (kPattern[i] == '0' ? !digit : name[i] != kPattern[i]) return false;
    }
    return true;
}

// Standard output that is PFHDIR.PFH (`pfhsplit >> PFHDIR.PFH`) would be
// read back as headers, and one that is an archive file would be written
// into or lost with it: refused before anything is written, on standard
// error. The folder is read once, for every archive name in it. Returns the
// status to end with, or kDone.
int check_standard_output() {
    struct stat out {};
    if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return kDone;
    struct stat st {};
    if (stat(kDirectoryName, &st) == 0 && same_file(st, out)) {
        std::fprintf(stderr, "%s is standard output too\n", kDirectoryName);
        return kFileError;
    }
    struct FolderCloser {
        void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, FolderCloser> folder(opendir("."));
    if (!folder) return kDone;
    while (const dirent* entry = readdir(folder.get())) {
        if (!is_archive_name(entry->d_name)) continue;
        if (fstatat(dirfd(folder.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && same_file(st, out)) {
            std::fprintf(stderr, "Archive file %s is standard output too\n", entry->d_name);
            return kFileError;
        }
    }
    return kDone;
}

// Opens PFHDIR.PFH, which must be a regular file; a FIFO is not waited for
// and a device is not opened at all. Returns the status to end with, or
// kDone.
int open_input(Console& out, Input& input) {
    struct stat named {};
    if (stat(kDirectoryName, &named) != 0) {
        out.say("PFHDIR.PFH does not exist\n");
        return kNoDirectory;
    }
    if (!S_ISREG(named.st_mode)) {
        out.say("Unable to open PFHDIR.PFH\n");
        return kFileError;
    }
    base::Descriptor fd(::open(kDirectoryName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        out.say("PFHDIR.PFH does not exist\n");
        return kNoDirectory;
    }
    if (fstat(fd.get(), &input.st) != 0 || !S_ISREG(input.st.st_mode) || fcntl(fd.get(), F_SETFL, 0) != 0) {
        out.say("Unable to open PFHDIR.PFH\n");
        return kFileError;
    }
    input.stream.reset(fdopen(fd.get(), "rb"));
    if (input.stream) fd.release();
    return kDone;
}

// The copy loop and its report; PFHDIR.PFH is open, KX__0000.PFH created.
int split(Console& out, std::FILE* in, const struct stat& input, Archive& archive) {
    char name[] = "KX__0000.PFH";
    std::int32_t count = 0;
    int number = 0;
    long offset = 0;  // of the next byte the reader takes
    std::vector<Stretch> skipped;
    long unreadable_at = -1;
    const char* unreadable_why = nullptr;
    long not_copied = -1;
    const char* failure = nullptr;

    do {
        errno = 0;
        std::int16_t length = 0;
        std::uint8_t* header = pfh_next_header(in, &length);
        if (header == nullptr) {
            const long after = std::ftell(in);
            if (after > offset) {
                note_stretch(skipped, offset, after - offset);
                offset = after;
            } else if (std::feof(in) == 0) {
                unreadable_why = unreadable_reason(in, errno, offset);
                unreadable_at = offset;
                break;
            }
            continue;
        }
        const std::size_t size = static_cast<std::uint16_t>(length);
        if (!archive.is_open()) {
            // KX__9999.PFH is full and another header follows.
            std::free(header);
            failure = "No archive file name left after %s\n";
            not_copied = offset;
            break;
        }
        archive.add(header, size, offset);
        std::free(header);
        offset += static_cast<long>(size);
        count += length;
        if (count > kArchiveLimit) {
            if (!archive.close(name, offset, &not_copied)) {
                failure = "Unable to write archive file %s\n";
                break;
            }
            out.say("%ld bytes written to file %s\n", static_cast<long>(count), name);
            count = 0;
            if (number == kLastArchive) continue;
            set_archive_number(++number, name);
            if (!archive.open(name, true, input)) {
                failure = "Unable to open archive file %s\n";
                break;
            }
        }
    } while (std::feof(in) == 0);

    if (failure == nullptr && not_copied < 0 && archive.is_open()) {
        if (archive.close(name, offset, &not_copied)) {
            out.say("%ld bytes written to file %s\n", static_cast<long>(count), name);
        } else {
            failure = "Unable to write archive file %s\n";
        }
    }
    // The stretches stepped over come first; a failure ends the report.
    for (const Stretch& s : skipped) {
        if (not_copied >= 0 && s.offset >= not_copied) break;
        out.say("Skipped %ld bytes at offset %ld of PFHDIR.PFH: not a header\n", s.length, s.offset);
    }
    if (failure != nullptr) out.say(failure, name);
    if (not_copied >= 0) out.say("First header not copied at offset %ld of PFHDIR.PFH\n", not_copied);
    if (failure != nullptr || not_copied >= 0) return kFileError;
    if (unreadable_at >= 0) {
        out.say("Stopped at offset %ld of PFHDIR.PFH: %s\n", unreadable_at, unreadable_why);
    }
    return skipped.empty() && unreadable_at < 0 ? kDone : kDataLost;
}

int run(Console& out) {
    out.say("PFHDIR.PFH File Splitter\n");
    out.say("Splits PFHDIR.PFH into a number of smaller files\n");
    constexpr const char* kPrompt = "OK to Continue? ";
    out.say("%s", kPrompt);
    out.flush();
    const Answer answer = read_key(kPrompt);
    out.say("%s\n", shown_key(answer).c_str());
    if (answer.key != 'Y' && answer.key != 'y') return kDeclined;

    const char* first = "KX__0000.PFH";
    if (exists(first)) {
        out.say("Archive file %s already exists\n", first);
        return kFileError;
    }
    Input input;
    if (const int status = open_input(out, input); status != kDone) return status;
    Archive archive;
    if (!archive.open(first, false, input.st)) {
        out.say("Unable to open archive file %s\n", first);
        return kFileError;
    }
    if (!input.stream) {
        out.say("Unable to open PFHDIR.PFH\n");
        return kFileError;
    }
    // Without a buffer of its own the stream keeps its default one.
    std::unique_ptr<char, decltype(&std::free)> buffer(
        static_cast<char*>(std::aligned_alloc(kInputAlignment, kInputBuffer)), &std::free);
    if (buffer) std::setvbuf(input.stream.get(), buffer.get(), _IOFBF, kInputBuffer);
    // One thread: the stream's functions need not lock it.
    pfh_stream::lock_by_caller(input.stream.get());
    const int status = split(out, input.stream.get(), input.st, archive);
    input.stream.reset();
    return status;
}

}  // namespace

int main() {
    // A file size limit makes a write fail rather than end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const int status = check_standard_output(); status != kDone) return status;
    Console out;
    const int status = run(out);
    return out.finish(status);
}
