// walk.h: walking the headers of a directory file, with their offsets.
//
// A Walker reads a stream from where it stands to its end in large chunks
// and hands out, in file order, every header and every stretch that is not
// one. Offsets are counted from the walk's start, never asked of the
// stream, so a pipe is read as well as a file. Memory stays constant: one
// buffer of a little over kChunk + PFH_MAX_HEADER bytes.
//
// Where the bytes at an offset do not begin a header, the walk goes on in
// one of two ways:
//   - stepping (the default) goes as pfh_next_header does: 256 bytes at a
//     time, or what is left when fewer remain, so a header that begins
//     inside a step is stepped over with it. A magic whose header does not
//     end within the bytes that remain, or within PFH_MAX_HEADER bytes,
//     ends the walk: the reader can go no further there.
//   - salvaging looks for the next header at every following byte: the
//     next magic that begins a header the reader would return.
// Consecutive steps are reported as one stretch. A header that the end of
// the input cuts off is reported with its offset; its bytes are not also
// reported as a stretch.
#ifndef CLI_WALK_H_
#define CLI_WALK_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace cli {

struct Step {
    enum Kind {
        header,    // a header: `data`, `length` bytes, at `offset`
        skipped,   // `length` bytes at `offset` that are not a header
        cut_off,   // a header at `offset` that the input's end cuts off
        too_long,  // a magic at `offset` with no terminator within
                   // PFH_MAX_HEADER bytes (stepping ends there)
        end,       // the input has ended; nothing more comes
        read_error,  // a read error, its number in `error`; nothing more comes
    };
    Kind kind = end;
    std::uint64_t offset = 0;
    std::size_t length = 0;
    const std::uint8_t* data = nullptr;  // valid until the next call
    int error = 0;
};

class Walker {
  public:
    static constexpr std::size_t kChunk = 256 * 1024;

    Walker(std::FILE* stream, bool salvage);

    // The next header or stretch, then `end` (or `error`) for ever.
    Step next();

    // Bytes handed out so far (headers, stretches, cut-off headers).
    std::uint64_t offset() const { return offset_; }

  private:
    // Makes at least `want` bytes available from the current position,
    // fewer only at the input's end; returns how many there are.
    std::size_t fill(std::size_t want);
    std::size_t available() const { return end_ - begin_; }
    const std::uint8_t* at() const { return buffer_.data() + begin_; }
    void consume(std::size_t n);
    Step flush_skipped(Step then);

    std::FILE* stream_;
    bool salvage_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    int error_ = 0;
    bool done_ = false;
    std::uint64_t offset_ = 0;
    // A stretch of steps not yet reported, and what comes after it.
    std::uint64_t skipped_at_ = 0;
    std::uint64_t skipped_ = 0;
    bool have_pending_ = false;
    Step pending_;
};

}  // namespace cli

#endif  // CLI_WALK_H_
