// record_listing.h: what the programs that list a file of fixed-size records share
// (wzlist, callshow): standard output through a block of their own, the file
// read with read(2) in large blocks of whole records, and the lines on
// standard error that end a listing.
//
// A listing goes on to the end of the file; a read that fails part way ends
// it, and the entries listed so far stand. The file is opened as any reader
// opens one: a FIFO waits for a writer. Behind
// the listing, standard error gets, in this order: that standard output
// could not be written, a hint when the file begins with the PFH magic
// bytes 0xAA 0x55 (such a file holds PFH headers, which other tools read),
// and the failed read.
#ifndef CLI_RECORD_LISTING_H_
#define CLI_RECORD_LISTING_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace cli {

// Standard output through a block of its own, so that an entry costs no
// call: entries are formatted in place and the block is written when full.
// The first failed write is remembered with its errno; nothing more is
// written after it.
class BlockOutput {
  public:
    // Room for `n` bytes (at most the block's size) at the end of the block.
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

    void flush();
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }

  private:
    std::array<char, 1 << 18> block_;
    std::size_t used_ = 0;
    int error_ = 0;
};

// A file of `record_size`-byte records read into the caller's block of
// `capacity` bytes: the whole records held always begin at the block's
// start, and the bytes of a record that a read left unfinished follow them.
class RecordReader {
  public:
    RecordReader(std::FILE* file, char* block, std::size_t capacity, std::size_t record_size)
        : fd_(fileno(file)), block_(block), capacity_(capacity), record_size_(record_size) {}

    // Reads behind the bytes held (again when a signal cut the read short).
    // False at the end of the file and after a failed read.
    bool fill();
    // The number of whole records at the block's start.
    std::size_t records() const { return held_ / record_size_; }
    // Drops the first `n` of them; the bytes behind move to the front.
    void drop(std::size_t n) {
        held_ -= n * record_size_;
        std::memmove(block_, block_ + n * record_size_, held_);
    }
    // Whether the file begins with the PFH magic; known before the first
    // record is.
    bool begins_with_magic() const { return magic_; }
    // The error number of a failed read, or 0.
    int error() const { return error_; }

  private:
    int fd_;
    char* block_;
    std::size_t capacity_;
    std::size_t record_size_;
    std::size_t held_ = 0;
    bool magic_known_ = false;
    bool magic_ = false;
    int error_ = 0;
};

// Flushes `out` and writes the lines that end a listing of `path` on
// standard error (see the top of the file); the hint reads "PROG: PATH: this
// is a file of PFH headers, not NOT_WHAT; pfhls lists it, pfhdump shows it".
// Returns false when standard output could not be written or a read failed.
bool end_listing(const char* program, const char* path, BlockOutput& out, const RecordReader& file,
                 const char* not_what);

}  // namespace cli

#endif  // CLI_RECORD_LISTING_H_
