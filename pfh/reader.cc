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
// pfh_next_header returns exactly the header, so it need not re-read what an
// earlier attempt read in full: a full read leaves the stream right where the
// next, larger attempt's re-read would have got to, so it keeps those bytes,
// reads only the next 256 and resumes the walk where it stopped. That keeps
// the cost of a long header linear in its length, with the same results as
// attempts that re-read from the start. A read that came short on an error
// (not at the end of the file) is followed, as with literal attempts, by a
// re-read from the header's start.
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

// Walks the items of block[0, n) from offset *pos. Returns the header's
// length when the terminator item lies wholly within the n bytes; otherwise 0,
// with *pos at the first item that was not wholly read.
std::size_t walk_to_terminator(const std::uint8_t* block, std::size_t n, std::size_t* pos) {
    std::size_t p = *pos;
    while (p + 2 < n) {
        if (block[p] == 0 && block[p + 1] == 0 && block[p + 2] == 0) return p + 3;
        p += 3 + block[p + 2];
    }
    *pos = p;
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
    std::fseek(stream, 0, SEEK_SET);
    std::uint8_t magic[2];
    return std::fread(magic, 1, 2, stream) == 2 && has_magic(magic) ? 1 : 0;
}

std::uint8_t* pfh_read_header(std::FILE* stream, std::int16_t* length) {
    for (std::size_t size = kFirstReadHeader; size <= PFH_MAX_BLOCK; size += kStep) {
        Block block;
        if (!block.reserve(size, 0, size)) return nullptr;
        const std::size_t n = std::fread(block.get(), 1, size, stream);
        if (n < 2 || !has_magic(block.get())) return nullptr;
        std::size_t pos = 2;
        const std::size_t h = walk_to_terminator(block.get(), n, &pos);
        if (h != 0) {
            if (length != nullptr) *length = static_cast<std::int16_t>(h);
            return block.release();
        }
        const bool at_end = std::feof(stream) != 0;
        std::fseek(stream, 0, SEEK_SET);
        if (at_end) return nullptr;
    }
    return nullptr;
}

std::uint8_t* pfh_next_header(std::FILE* stream, std::int16_t* length) {
    const long entry = std::ftell(stream);
    Block block;
    std::size_t n = 0;          // bytes from the entry position held in the block
    std::size_t pos = 2;        // where the walk goes on
    bool test_magic = true;     // the first read of the header's start
    bool moved = false;         // whether the stream has been read or sought yet
    std::size_t h = 0;
    for (std::size_t size = kFirstNextHeader;; size += kStep) {
        if (size > PFH_MAX_BLOCK || !block.reserve(size, n, PFH_MAX_BLOCK)) {
            if (moved) std::fseek(stream, entry, SEEK_SET);
            return nullptr;
        }
        const std::size_t want = size - n;
        const std::size_t got = std::fread(block.get() + n, 1, want, stream);
        moved = true;
        n += got;
        if (test_magic && (n < kSmallestHeader || !has_magic(block.get()))) return nullptr;
        test_magic = false;
        h = walk_to_terminator(block.get(), n, &pos);
        if (h != 0) break;
        if (got < want) {
            const bool at_end = std::feof(stream) != 0;
            std::fseek(stream, entry, SEEK_SET);
            if (at_end) return nullptr;
            // A read error: the next attempt reads again from the header's start.
            n = 0;
            pos = 2;
            test_magic = true;
        }
    }

    *length = static_cast<std::int16_t>(h);
    std::uint8_t* result = nullptr;
    if (h == block.capacity()) {
        result = block.release();
    } else if (auto* exact = static_cast<std::uint8_t*>(pfh_heap::take(h)); exact != nullptr) {
        std::memcpy(exact, block.get(), h);
        result = exact;
    } else {
        result = block.release();
    }
    // Back over the bytes read behind the header; this also clears end of file.
    std::fseek(stream, static_cast<long>(h) - static_cast<long>(n), SEEK_CUR);
    return result;
}
