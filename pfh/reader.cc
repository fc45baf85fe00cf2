// reader.cc: reading PFH headers from a stream.
//
// A reading attempt takes a block of S bytes, reads up to S bytes (N is the
// count read), tests the magic and walks the items looking for the terminator
// item, which here is only an item whose id and length are all zero. When
// the terminator does not lie within the N bytes read, the attempt fails and
// the next one is made with S + 256 bytes from the header's start; when the
// failed attempt's read came short at the end of the file, the reader gives
// up instead. No block grows past PFH_MAX_BLOCK bytes.
//
// pfh_read_header makes its attempts literally (500, 756, ... bytes, each
// read from the start of the file): it returns the block of the successful
// attempt, so its size and contents are part of the result.
//
// pfh_next_header returns exactly the header and leaves the stream right
// behind it, so it reads exactly the header's bytes instead: the magic and
// the first item's id and length, then each item's data together with the
// next item's id and length, growing its block as it goes. The attempts'
// results depend only on where the terminator item lies (H) and how many
// bytes the stream holds from the entry position (A):
//   - fewer than 5 bytes, or no magic: the first attempt's read of
//     min(256, A) bytes is consumed, and null returned;
//   - a terminator with H <= A and H <= 32512: the header, the stream at
//     entry + H with end of file clear;
//   - otherwise: null, the stream back at the entry position.
// Reading only what the header holds gives exactly these results, at a cost
// linear in the header's length. A header found costs nothing but the
// stream's buffered reads: the entry position is never asked for, and a
// failure goes back by the count of bytes this call read (a relative seek).
// A read that comes short on an error (not at the end of the file) is
// followed, as with the attempts, by a new reading from the header's start,
// at most as often as the attempts' growing blocks allow.
//
// A stream that cannot go back (a pipe, a terminal, a socket) is read the
// same way; where a reader would have to seek and cannot, it gives up with
// the stream's error indicator set, so that no caller takes the bytes it
// consumed for bytes still to come.
#include <stdio_ext.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pfh/heap.h"
#include "pfh/pfh.h"

namespace {

constexpr std::uint8_t kMagic0 = 0xAA;
constexpr std::uint8_t kMagic1 = 0x55;
constexpr std::size_t kStep = 256;
constexpr std::size_t kFirstReadHeader = 500;
constexpr std::size_t kFirstNextHeader = 256;
constexpr std::size_t kSmallestHeader = 5;

bool has_magic(const std::uint8_t* block) { return block[0] == kMagic0 && block[1] == kMagic1; }

// Sets the error indicator of a stream that could not seek, keeping errno as
// the seek left it. A stream that is not open for writing refuses a write
// and sets its error indicator (EBADF, as POSIX specifies for fputc), which
// stdio offers no other way to set; nothing is written. A stream that is
// open for writing too is left with errno alone: writing to it would send a
// byte.
void set_error(std::FILE* stream) {
    const int seek_error = errno;
    if (__fwritable(stream) == 0) std::fputc(0, stream);
    errno = seek_error;
}

// Seeks to `offset` from `whence`; on failure sets the error indicator.
bool seek(std::FILE* stream, long offset, int whence) {
    if (std::fseek(stream, offset, whence) == 0) return true;
    set_error(stream);
    return false;
}

// Walks the items of block[0, n). Returns the header's length when the
// terminator item lies wholly within the n bytes, otherwise 0.
std::size_t walk_to_terminator(const std::uint8_t* block, std::size_t n) {
    for (std::size_t p = 2; p + 2 < n; p += 3 + block[p + 2]) {
        if (block[p] == 0 && block[p + 1] == 0 && block[p + 2] == 0) return p + 3;
    }
    return 0;
}

// A heap block that is released unless it is handed out.
class Block {
  public:
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { std::free(data_); }

    std::uint8_t* get() const { return data_; }
    std::size_t capacity() const { return capacity_; }

    // Makes room for `size` bytes, keeping the first `keep` bytes. Grows
    // geometrically up to `limit`. False when no block could be had.
    bool reserve(std::size_t size, std::size_t keep, std::size_t limit) {
        if (size <= capacity_) return true;
        std::size_t grown = capacity_ * 2;
        if (grown > limit) grown = limit;
        const std::size_t want = grown > size ? grown : size;
        auto* bigger = static_cast<std::uint8_t*>(pfh_heap::take(want));
        if (bigger == nullptr) return false;
        if (keep > 0) std::memcpy(bigger, data_, keep);
        std::free(data_);
        data_ = bigger;
        capacity_ = want;
        return true;
    }

    std::uint8_t* release() {
        std::uint8_t* d = data_;
        data_ = nullptr;
        capacity_ = 0;
        return d;
    }

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace

int pfh_is_header(std::FILE* stream) {
    if (!seek(stream, 0, SEEK_SET)) return 0;
    std::uint8_t magic[2];
    return std::fread(magic, 1, 2, stream) == 2 && has_magic(magic) ? 1 : 0;
}

std::uint8_t* pfh_read_header(std::FILE* stream, std::int16_t* length) {
    for (std::size_t size = kFirstReadHeader; size <= PFH_MAX_BLOCK; size += kStep) {
        Block block;
        if (!block.reserve(size, 0, size)) return nullptr;
        const std::size_t n = std::fread(block.get(), 1, size, stream);
        if (n < 2 || !has_magic(block.get())) return nullptr;
        const std::size_t h = walk_to_terminator(block.get(), n);
        if (h != 0) {
            if (length != nullptr) *length = static_cast<std::int16_t>(h);
            return block.release();
        }
        const bool at_end = std::feof(stream) != 0;
        if (!seek(stream, 0, SEEK_SET) || at_end) return nullptr;
    }
    return nullptr;
}

namespace {

enum class Scan { found, rejected, cut_off, too_long, read_error, no_memory, no_memory_at_start };

// Reads the header at the stream's position into `block`, as described at
// the top of the file; on Scan::found, *h is its length. *read is the count
// of bytes read from the stream, whatever the result.
Scan scan_header(std::FILE* stream, Block& block, std::size_t* h, std::size_t* read) {
    *read = 0;
    if (!block.reserve(kFirstNextHeader, 0, PFH_MAX_BLOCK)) return Scan::no_memory_at_start;
    std::uint8_t* b = block.get();
    std::size_t& n = *read;
    n = std::fread(b, 1, kSmallestHeader, stream);
    if (n < kSmallestHeader || !has_magic(b)) {
        // The first attempt's read consumes up to 256 bytes before rejecting.
        if (n == kSmallestHeader) std::fread(b + n, 1, kFirstNextHeader - n, stream);
        return Scan::rejected;
    }
    std::size_t p = 2;  // the item whose id and length are in the block
    for (;;) {
        if (b[p] == 0 && b[p + 1] == 0 && b[p + 2] == 0) {
            *h = p + 3;
            return Scan::found;
        }
        // This item's data and the next item's id and length.
        const std::size_t want = b[p + 2] + 3u;
        const std::size_t next = p + 3 + b[p + 2];
        if (next + 3 > PFH_MAX_HEADER) return Scan::too_long;
        if (!block.reserve(next + 3, n, PFH_MAX_BLOCK)) return Scan::no_memory;
        b = block.get();
        const std::size_t got = std::fread(b + n, 1, want, stream);
        n += got;
        if (got < want) return std::feof(stream) != 0 ? Scan::cut_off : Scan::read_error;
        p = next;
    }
}

}  // namespace

std::uint8_t* pfh_next_header(std::FILE* stream, std::int16_t* length) {
    Block block;
    std::size_t h = 0;
    // A read error starts the reading again from the header's start, once for
    // each block size that the attempts would still have had.
    for (std::size_t attempt = kFirstNextHeader;; attempt += kStep) {
        std::size_t read = 0;
        const Scan result = scan_header(stream, block, &h, &read);
        if (result == Scan::found) break;
        if (result == Scan::rejected || result == Scan::no_memory_at_start) return nullptr;
        // Back to the entry position, over the bytes this scan read.
        if (!seek(stream, -static_cast<long>(read), SEEK_CUR)) return nullptr;
        if (result != Scan::read_error || attempt + kStep > PFH_MAX_BLOCK) return nullptr;
    }

    *length = static_cast<std::int16_t>(h);
    if (h == block.capacity()) return block.release();
    if (auto* exact = static_cast<std::uint8_t*>(pfh_heap::take(h)); exact != nullptr) {
        std::memcpy(exact, block.get(), h);
        return exact;
    }
    return block.release();
}
