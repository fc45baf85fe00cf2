// reader.cc: reading PFH headers from a stream.
//
// What the readers promise (their outcomes, where they leave the stream) is
// in pfh.h, and in full in docs/pfh-format.md; this file says how.
//
// Both readers are defined by attempts: an attempt takes a block of S bytes,
// reads up to S bytes, tests the magic and walks the items to the
// terminator; when the terminator is not within the bytes read, the next
// attempt reads again from the header's start with S + 256 bytes, unless the
// read came short at the end of the file. pfh_read_header makes exactly
// those attempts (500, 756, ... bytes): it returns the block of the
// successful one, so its size and contents are part of the result.
//
// pfh_next_header must return exactly the header and leave the stream right
// behind it, so it reads exactly the header's bytes instead: the magic and
// the first item's id and length, then each item's data together with the
// next item's id and length, growing its block as it goes. The attempts'
// results depend only on where the terminator lies (H) and how many bytes
// the stream holds from the entry position (A):
//   - fewer than kSmallestHeader bytes, or no magic: the first attempt
//     consumes min(256, A) bytes, and null is returned;
//   - a terminator with H <= A and H <= PFH_MAX_HEADER: the header, the
//     stream at entry + H with end of file clear;
//   - otherwise: null, the stream back at the entry position;
// so reading only what the header holds gives exactly these results, at a
// cost linear in the header's length rather than quadratic. A header found
// costs nothing but the stream's buffered reads: the entry position is never
// asked for (a tell is a system call on a file), and a failure goes back by
// the count of bytes this call read (a relative seek). A read that comes
// short on an error (not at the end of the file) is followed, as with the
// attempts, by a new reading from the header's start, at most as often as
// the attempts' growing blocks allow.
//
// Where the stream's buffer can be seen (stream_access.h), a header that
// lies wholly within the bytes already buffered is found there by
// pfh_header_length, copied once into a block of exactly its length, and
// consumed without a call into the stream: the same result the item-by-item
// reading gives on those bytes, so everything else (a header that crosses
// the buffer's end, bytes without the magic, a failure, a block that cannot
// be had) is left to that reading, which starts from the same position. The
// item-by-item reading also takes, in one read, the run of items that the
// buffer already holds. The stream is locked once for the whole call, so that
// no other thread's reading falls within a header.
//
// A stream that cannot go back (a pipe, a terminal, a socket) is read the
// same way; where a reader would have to seek and cannot, it gives up with
// the stream's error indicator set, so that no caller takes the bytes it
// consumed for bytes still to come.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pfh/format.h"
#include "pfh/heap.h"
#include "pfh/pfh.h"
#include "pfh/stream_access.h"

namespace {

using pfh_format::has_magic;
using pfh_format::is_terminator;
using pfh_format::kItemHead;
using pfh_format::kSmallestHeader;

constexpr std::size_t kStep = 256;
constexpr std::size_t kFirstReadHeader = 500;
constexpr std::size_t kFirstNextHeader = 256;

// Seeks to `offset` from `whence`; on failure sets the error indicator.
bool seek(std::FILE* stream, long offset, int whence) {
    if (std::fseek(stream, offset, whence) == 0) return true;
    pfh_stream::refuse_write(stream);
    return false;
}

// Walks the items of block[0, n). Returns the header's length when the
// terminator item lies wholly within the n bytes, otherwise 0.
std::size_t walk_to_terminator(const std::uint8_t* block, std::size_t n) {
    using pfh_format::next_item;
    for (std::size_t p = pfh_format::kFirstItem; pfh_format::item_fits(p, n); p = next_item(block, p)) {
        if (is_terminator(block + p)) return p + kItemHead;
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
    std::array<std::uint8_t, pfh_format::kMagic.size()> magic{};
    return std::fread(magic.data(), 1, magic.size(), stream) == magic.size() && has_magic(magic.data()) ? 1 : 0;
}

std::uint8_t* pfh_read_header(std::FILE* stream, std::int16_t* length) {
    for (std::size_t size = kFirstReadHeader; size <= PFH_MAX_BLOCK; size += kStep) {
        Block block;
        if (!block.reserve(size, 0, size)) return nullptr;
        const std::size_t n = std::fread(block.get(), 1, size, stream);
        if (n < pfh_format::kMagic.size() || !has_magic(block.get())) return nullptr;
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

using pfh_stream::read_locked;

// The header that lies wholly within the stream's buffered bytes, copied into
// a block of exactly its length and consumed; null, with the stream as it
// was, when the buffer holds no whole header, or cannot be seen, or no block
// could be had. The stream's lock is held.
std::uint8_t* take_buffered_header(std::FILE* stream, std::int16_t* length) {
    const pfh_stream::Buffered view = pfh_stream::buffered(stream);
    if (view.size == 0) return nullptr;
    const std::int32_t h = pfh_header_length(view.bytes, view.size);
    if (h < 0) return nullptr;
    const auto size = static_cast<std::size_t>(h);
    auto* header = static_cast<std::uint8_t*>(pfh_heap::take(size));
    if (header == nullptr) return nullptr;
    std::memcpy(header, view.bytes, size);
    pfh_stream::consume(stream, size);
    *length = static_cast<std::int16_t>(h);
    return header;
}

enum class Scan { found, rejected, cut_off, too_long, read_error, no_memory, no_memory_at_start };

// Reads the header at the stream's position into `block`, as described at
// the top of the file; on Scan::found, *h is its length. *read is the count
// of bytes read from the stream, whatever the result.
Scan scan_header(std::FILE* stream, Block& block, std::size_t* h, std::size_t* read) {
    *read = 0;
    if (!block.reserve(kFirstNextHeader, 0, PFH_MAX_BLOCK)) return Scan::no_memory_at_start;
    std::uint8_t* b = block.get();
    std::size_t& n = *read;
    n = read_locked(b, kSmallestHeader, stream);
    if (n < kSmallestHeader || !has_magic(b)) {
        // The first attempt's read consumes up to 256 bytes before rejecting.
        if (n == kSmallestHeader) read_locked(b + n, kFirstNextHeader - n, stream);
        return Scan::rejected;
    }
    std::size_t p = pfh_format::kFirstItem;  // the item whose id and length are in the block
    for (;;) {
        if (is_terminator(b + p)) {
            *h = p + kItemHead;
            return Scan::found;
        }
        // This item's data and the next item's id and length (the block
        // holds the bytes up to this item's data: n == p + 3).
        std::size_t next = pfh_format::next_item(b, p);
        if (next + kItemHead > PFH_MAX_HEADER) return Scan::too_long;
        // When the stream's buffer holds the items after it too, one read
        // takes them all, up to the last whose successor lies in the buffer
        // and is not the terminator: the same bytes, fewer calls.
        const pfh_stream::Buffered view = pfh_stream::buffered(stream);
        while (next + kItemHead <= n + view.size) {
            const std::uint8_t* item = view.bytes + (next - n);
            if (is_terminator(item)) break;
            const std::size_t after = next + kItemHead + pfh_format::item_length(item);
            if (after + kItemHead > PFH_MAX_HEADER || after + kItemHead > n + view.size) break;
            next = after;
        }
        const std::size_t want = next + kItemHead - n;
        if (!block.reserve(next + kItemHead, n, PFH_MAX_BLOCK)) return Scan::no_memory;
        b = block.get();
        const std::size_t got = read_locked(b + n, want, stream);
        n += got;
        if (got < want) return std::feof(stream) != 0 ? Scan::cut_off : Scan::read_error;
        p = next;
    }
}

}  // namespace

std::uint8_t* pfh_next_header(std::FILE* stream, std::int16_t* length) {
    const pfh_stream::Lock lock(stream);
    if (std::uint8_t* header = take_buffered_header(stream, length); header != nullptr) return header;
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
