// callshow: lists the call signs of a call log file of 7-byte records, ten
// to a line, and how many it listed.
//
// Where the log ends, the listing's format, the lines on standard error and
// the exit statuses are those of man/callshow.1. A call sign is formatted
// here without printf, and the file is read and the listing written in
// large blocks (cli/record_listing.h). On a terminal, the call signs (and
// the path) are escaped (cli::escape) and padded by the columns the
// terminal shows (cli/width.h); into a pipe or a file the bytes are exactly
// the format's.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/escape.h"
#include "cli/output.h"
#include "cli/record_listing.h"
#include "cli/width.h"
#include "pfhtools/version.h"

namespace {

constexpr std::size_t kRecordSize = 7;
constexpr std::size_t kCallShown = 6;
constexpr std::size_t kRecordsPerRead = 18724;  // 128 KiB
constexpr int kCallsPerLine = 10;
constexpr int kFailure = 1;
constexpr char kBlanks[] = "        ";

// The most a call sign and a line end take of the output, and how far past
// the last call sign its blanks are written.
constexpr std::size_t kMostPerCall = 8;
constexpr std::size_t kScratch = 8;

// The length of a record's call sign: the place of the first zero byte among
// its first six, or 6. `record` has 8 readable bytes. A zero byte is one
// whose high bit stays clear when its low seven bits are added to 0x7F and
// it is or-ed with itself; bytes 6 and 7 count as zero.
std::size_t call_length(const char* record) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kPastTheCall =
        std::endian::native == std::endian::little ? 0x8080000000000000ull : 0x8080ull;
    std::uint64_t w;
    std::memcpy(&w, record, sizeof w);
    const std::uint64_t zeros = ~(((w & kLow7) + kLow7) | w | kLow7) | kPastTheCall;
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(zeros)) / 8;
    }
}

// "%-6.6s " for a terminal: the call sign escaped, blanks up to six
// columns, a blank.
void put_escaped(cli::BlockOutput& out, std::string& shown, std::string_view call) {
    shown.clear();
    cli::append_escaped_padded(shown, call, kCallShown);
    shown += ' ';
    out.put(shown);
}

}  // namespace

int main(int argc, char** argv) {
    // The file is opened before the banner: standard output appended to the
    // file itself is refused before anything is written, on standard error.
    const char* path = argc < 2 ? nullptr : argv[1];
    std::FILE* file = path == nullptr ? nullptr : std::fopen(path, "rbe");
    if (file != nullptr && cli::is_standard_output(fileno(file))) {
        std::fprintf(stderr, "File %s is standard output too.\n", cli::escape_for(stderr, path).c_str());
        std::fclose(file);
        return kFailure;
    }
    std::printf("callshow v%s    Copyright (c) 2026 the pfhtools developers\n", pfhtools::kVersion);
    if (path == nullptr) {
        std::fprintf(stderr, "usage: callshow <CL file>\n");
        return kFailure;
    }
    const bool terminal = cli::is_terminal(stdout);
    std::printf("File : %s\n", cli::escape_for(stdout, path).c_str());
    if (file == nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "File %s could not be opened.\n", cli::escape_for(stderr, path).c_str());
        return kFailure;
    }

    // Whole records are listed from each read. One byte more than the
    // records lets a record be taken as 8 bytes.
    cli::BlockOutput out;
    std::array<char, kRecordSize * kRecordsPerRead + 1> block{};
    cli::RecordReader reader(file, block.data(), block.size() - 1, kRecordSize);
    std::string shown;
    long count = 0;
    int left_in_line = kCallsPerLine;
    bool ended = false;
    while (!ended && !out.failed() && reader.fill()) {
        // The calls of this read are written in one stretch of the output
        // block, with the count and the place in the line kept in locals.
        const char* record = block.data();
        const std::size_t records = reader.records();
        char* o = out.room(records * kMostPerCall + kScratch);
        std::size_t listed = 0;
        int left = left_in_line;
        if (!terminal) {
            for (; listed < records; ++listed, record += kRecordSize) {
                const std::size_t n = call_length(record);
                if (n == 0) break;
                std::memcpy(o, record, 8);
                std::memcpy(o + n, kBlanks, 8);
                o += kCallShown + 1;
                if (--left == 0) {
                    *o++ = '\n';
                    left = kCallsPerLine;
                }
            }
        } else {
            for (; listed < records; ++listed, record += kRecordSize) {
                const std::size_t n = call_length(record);
                if (n == 0) break;
                out.took(o);
                put_escaped(out, shown, std::string_view(record, n));
                o = out.room(kMostPerCall + kScratch);
                if (--left == 0) {
                    *o++ = '\n';
                    left = kCallsPerLine;
                }
            }
        }
        left_in_line = left;
        ended = listed < records;  // an empty call sign ends the log
        out.took(o);
        count += static_cast<long>(listed);
        if (!ended) reader.drop(listed);
    }
    std::array<char, 48> count_line;
    const int n = std::snprintf(count_line.data(), count_line.size(), "\n%ld calls in log.\n", count);
    out.put(std::string_view(count_line.data(), static_cast<std::size_t>(n)));
    std::fclose(file);
    return cli::end_listing("callshow", path, out, reader, "a call log") ? 0 : kFailure;
}
