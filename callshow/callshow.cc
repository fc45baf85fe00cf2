// callshow: lists the call signs of a call log file, ten to a line, and how
// many it listed.
//
// A call log file is a plain sequence of 7-byte records, each a call sign of
// at most six characters ended by a zero byte. The log ends at the end of the
// file, at a partial last record, or at the first record whose first byte is
// zero; nothing behind it is listed.
//
// Each call sign is "%-6.6s " (ten to a line), formatted here without printf:
// the file is read and the listing written in large blocks. When standard
// output is a terminal, the call signs (and the path) are shown through
// cli::escape, so that their control bytes cannot act on it; the padding
// then counts characters. Into a pipe or a file the bytes are exactly those
// of the format.
//
// Standard error gets a line when reading the file fails part way (the calls
// read so far and the count line stand) and a hint when the file begins with
// the PFH magic bytes 0xAA 0x55: such a file holds PFH headers, which other
// tools read.
//
// Exit statuses: 0 after the count line; 1 without an argument, when the file
// cannot be opened or reading it failed, or when standard output could not
// be written.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/escape.h"
#include "pfhtools/version.h"

namespace {

constexpr std::size_t kRecordSize = 7;
constexpr std::size_t kCallShown = 6;
constexpr std::size_t kRecordsPerRead = 18724;  // 128 KiB
constexpr int kCallsPerLine = 10;
constexpr int kFailure = 1;
constexpr char kBlanks[] = "        ";

// Standard output through a block of its own, so that a call sign costs no
// call: the listing is formatted in place and the block is written when
// full. The first failed write is remembered with its errno; nothing more
// is written after it.
class Output {
  public:
    static constexpr std::size_t kMostPerCall = 8;  // a call sign and a line end
    static constexpr std::size_t kScratch = 8;      // written past the last call sign

    // Room for `n` bytes at the end of the block.
    char* room(std::size_t n) {
        if (block_.size() - used_ < n) flush();
        return block_.data() + used_;
    }
    // The bytes up to `end` (within the room given) are part of the output.
    void took(const char* end) { used_ = static_cast<std::size_t>(end - block_.data()); }

    void put(std::string_view text) {
        while (!text.empty()) {
            if (used_ == block_.size()) flush();
            const std::size_t n = std::min(text.size(), block_.size() - used_);
            std::memcpy(block_.data() + used_, text.data(), n);
            used_ += n;
            text.remove_prefix(n);
        }
    }

    void flush() {
        if (used_ > 0 && error_ == 0 && std::fwrite(block_.data(), 1, used_, stdout) != used_) {
            error_ = errno != 0 ? errno : EIO;
        }
        used_ = 0;
    }
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }

  private:
    std::array<char, 1 << 18> block_;
    std::size_t used_ = 0;
    int error_ = 0;
};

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

// The text for a stream: escaped when the stream is a terminal.
std::string for_stream(std::FILE* stream, std::string_view text) {
    return cli::is_terminal(stream) ? cli::escape(text) : std::string(text);
}

// "%-6.6s " for a terminal: the call sign escaped, blanks up to six
// characters (a UTF-8 sequence kept by the escape is one character), a blank.
void put_escaped(Output& out, std::string& shown, std::string_view call) {
    shown.clear();
    cli::append_escaped(shown, call);
    std::size_t characters = 0;
    for (char c : shown) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    }
    shown.append(characters < kCallShown ? kCallShown - characters + 1 : 1, ' ');
    out.put(shown);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("callshow v%s    Copyright (c) 2026 the pfhtools developers\n", pfhtools::kVersion);
    if (argc < 2) {
        std::fprintf(stderr, "usage: callshow <CL file>\n");
        return kFailure;
    }
    const char* path = argv[1];
    const bool terminal = cli::is_terminal(stdout);
    std::printf("File : %s\n", for_stream(stdout, path).c_str());
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "File %s could not be opened.\n", for_stream(stderr, path).c_str());
        return kFailure;
    }

    // Whole records are listed from each read; the bytes of a record that a
    // read left unfinished move to the front for the next. One byte more
    // than the records lets a record be taken as 8 bytes.
    Output out;
    std::array<char, kRecordSize * kRecordsPerRead + 1> block{};
    std::string shown;
    std::size_t held = 0;
    long count = 0;
    int left_in_line = kCallsPerLine;
    bool magic_known = false;
    bool begins_with_magic = false;
    int read_error = 0;
    bool ended = false;
    while (!ended && !out.failed()) {
        const ssize_t got = read(fileno(file), block.data() + held, block.size() - 1 - held);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) read_error = errno;
            break;  // the end of the file, or a failed read
        }
        held += static_cast<std::size_t>(got);
        if (!magic_known && held >= 2) {  // no record is taken before
            magic_known = true;
            begins_with_magic = block[0] == '\xAA' && block[1] == '\x55';
        }
        // The calls of this read are written in one stretch of the output
        // block, with the count and the place in the line kept in locals.
        const char* record = block.data();
        const std::size_t records = held / kRecordSize;
        char* o = out.room(records * Output::kMostPerCall + Output::kScratch);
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
                o = out.room(Output::kMostPerCall + Output::kScratch);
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
        held -= listed * kRecordSize;
        if (ended) break;
        std::memmove(block.data(), record, held);
    }
    std::array<char, 48> count_line;
    const int n = std::snprintf(count_line.data(), count_line.size(), "\n%ld calls in log.\n", count);
    out.put(std::string_view(count_line.data(), static_cast<std::size_t>(n)));
    out.flush();
    std::fclose(file);

    int status = 0;
    errno = out.error();
    if (out.failed() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "callshow: cannot write standard output: %s\n", std::strerror(errno));
        status = kFailure;
    }
    if (begins_with_magic) {
        std::fprintf(stderr,
                     "callshow: %s: this is a file of PFH headers, not a call log; "
                     "pfhls lists it, pfhdump shows it\n",
                     for_stream(stderr, path).c_str());
    }
    if (read_error != 0) {
        std::fprintf(stderr, "callshow: %s: %s\n", for_stream(stderr, path).c_str(), std::strerror(read_error));
        status = kFailure;
    }
    return status;
}
