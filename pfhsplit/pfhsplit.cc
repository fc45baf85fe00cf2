// pfhsplit: splits the directory file PFHDIR.PFH, PFH headers stored back to
// back, into archive files KX__0000.PFH, KX__0001.PFH, ... in the current
// directory. Every header is copied byte for byte and in order, none is split
// between two files, and each archive file is closed as soon as it holds more
// than 25000 bytes. The program asks for a one-key confirmation first and
// writes all its text to standard output.
//
// Exit statuses:
//   0  every header of PFHDIR.PFH was copied
//   2  the answer to "OK to Continue? " was not Y or y
//   5  KX__0000.PFH exists already; an archive file could not be created,
//      written or closed; PFHDIR.PFH could not be opened for reading; or
//      KX__9999.PFH is full and another archive file would be needed
//   7  PFHDIR.PFH does not exist
//   9  the headers that could be read were copied, but some bytes of
//      PFHDIR.PFH were not: the lines after the closing line say where
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pfh/pfh.h"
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

// Writes number / 10 and number % 10 as two digits at place; no terminating zero.
void put_two_digits(std::int16_t number, char* place) {
    if (place == nullptr) return;
    place[0] = static_cast<char>('0' + number / 10);
    place[1] = static_cast<char>('0' + number % 10);
}

// The archive name "KX__nnnn.PFH" for 0 to 9999: the last two digits carry
// the number up to 99, the first two count the hundreds beyond.
void set_archive_number(int number, char* name) {
    put_two_digits(static_cast<std::int16_t>(number / 100), name + 4);
    put_two_digits(static_cast<std::int16_t>(number % 100), name + 6);
}

// A stream that the program opened; closed on every way out.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Closes the stream; false when anything written to it could not be stored.
bool close_checked(File& f) { return std::fclose(f.release()) == 0; }

bool exists(const char* name) {
    return File(std::fopen(name, "r")) != nullptr;
}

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

// Why no header could be read at `offset`, where the reader neither moved nor
// reached the end of the file.
const char* unreadable_reason(std::FILE* in, int reader_errno, long offset) {
    if (std::ferror(in) != 0) return "read error";
    if (reader_errno == ENOMEM) return "out of memory";
    struct stat st {};
    if (fstat(fileno(in), &st) == 0 && st.st_size - offset >= static_cast<long>(PFH_MAX_HEADER)) {
        return "no end of header within 32512 bytes";
    }
    return "header cut off by the end of the file";
}

// Creates (or empties) the archive file `name`; reports a failure.
File create_archive(const char* name) {
    File archive(std::fopen(name, "wb"));
    if (!archive) std::printf("Unable to open archive file %s\n", name);
    return archive;
}

int report_write_failure(const char* name) {
    std::printf("Unable to write archive file %s\n", name);
    return kFileError;
}

}  // namespace

int main() {
    // A file size limit makes a write fail rather than end the program.
    std::signal(SIGXFSZ, SIG_IGN);

    std::printf("PFHDIR.PFH File Splitter\n");
    std::printf("Splits PFHDIR.PFH into a number of smaller files\n");
    std::printf("OK to Continue? ");
    std::fflush(stdout);
    const int key = read_key();
    if (key >= 0) std::putchar(key);
    std::putchar('\n');
    if (key != 'Y' && key != 'y') return kDeclined;

    char name[] = "KX__0000.PFH";
    if (exists(name)) {
        std::printf("Archive file %s already exists\n", name);
        return kFileError;
    }
    if (!exists(kDirectoryName)) {
        std::printf("PFHDIR.PFH does not exist\n");
        return kNoDirectory;
    }
    File archive = create_archive(name);
    if (!archive) return kFileError;
    File in(std::fopen(kDirectoryName, "rb"));
    if (!in) {
        std::printf("Unable to open PFHDIR.PFH\n");
        return kFileError;
    }

    std::int32_t count = 0;
    int number = 0;
    std::vector<Stretch> skipped;
    long unreadable_at = -1;
    const char* unreadable_why = nullptr;
    do {
        const long before = std::ftell(in.get());
        errno = 0;
        std::int16_t length = 0;
        std::uint8_t* header = pfh_next_header(in.get(), &length);
        if (header == nullptr) {
            const long after = std::ftell(in.get());
            if (after > before) {
                note_stretch(skipped, before, after - before);
            } else if (std::feof(in.get()) == 0) {
                unreadable_why = unreadable_reason(in.get(), errno, before);
                unreadable_at = before;
                break;
            }
            continue;
        }
        const std::size_t size = static_cast<std::uint16_t>(length);
        const std::size_t written = std::fwrite(header, 1, size, archive.get());
        std::free(header);
        if (written != size) return report_write_failure(name);
        count += length;
        if (count > kArchiveLimit) {
            if (!close_checked(archive)) return report_write_failure(name);
            std::printf("%ld bytes written to file %s\n", static_cast<long>(count), name);
            count = 0;
            if (number == kLastArchive) {
                std::printf("No archive file name left after %s\n", name);
                return kFileError;
            }
            set_archive_number(++number, name);
            archive = create_archive(name);
            if (!archive) return kFileError;
        }
    } while (std::feof(in.get()) == 0);

    in.reset();
    if (!close_checked(archive)) return report_write_failure(name);
    std::printf("%ld bytes written to file %s\n", static_cast<long>(count), name);

    for (const Stretch& s : skipped) {
        std::printf("Skipped %ld bytes at offset %ld of PFHDIR.PFH: not a header\n", s.length,
                    s.offset);
    }
    if (unreadable_at >= 0) {
        std::printf("Stopped at offset %ld of PFHDIR.PFH: %s\n", unreadable_at, unreadable_why);
    }
    return skipped.empty() && unreadable_at < 0 ? kDone : kDataLost;
}
