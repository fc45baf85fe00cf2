// walk.h: walking the headers of a file, with their offsets, the one way
// every modern tool reads a file.
//
// A Walker reads a stream from where it stands to its end (or its limit)
// in large chunks and hands out, in file order, every header and every
// stretch that is not one: skipped bytes, a header cut off, a damaged
// header (one that runs over others, or holds an item of a length its kind
// does not accept), then the end. Offsets are counted from the walk's
// start, never asked of the stream, so a pipe is read as well as a file;
// memory stays constant. Where bytes are not a header, salvage looks at
// every byte and stepping goes 256 bytes at a time, as the library does.
// The full rule (the search, the run-over decision, what it cannot see) is
// docs/pfh-format.md, "How the tools read a file".
#ifndef READING_WALK_H_
#define READING_WALK_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "reading/check.h"
#include "reading/header_search.h"

namespace reading {

enum class Reading { salvage, step };

struct Step {
    enum Kind {
        header,      // a header: `data`, `length` bytes, at `offset`
        skipped,     // `length` bytes at `offset` that are not a header
        cut_off,     // a header at `offset` that the input's end cuts off
        too_long,    // stepping only: a magic at `offset` with no terminator
                     // within PFH_MAX_HEADER bytes (the walk ends there)
        end,         // the input has ended; nothing more comes
        read_error,  // a read error, its number in `error`; nothing more comes
        runs_over,   // the header at `offset` (the step before) is damaged:
                     // it runs over the headers at the offsets in `over`,
                     // or holds an item 0 with data (stray_item), or both
        bad_item,    // the header at `offset` (the step before) is damaged: its
                     // item at `item.at` has a length its kind does not accept
                     // (or is a second one of an id held once; see check.h);
                     // not given for a header with a runs_over step
        stopped,     // the walk read `offset` bytes, its limit (stop_at), and
                     // the input goes on; nothing more comes
    };
    Kind kind = end;
    std::uint64_t offset = 0;
    std::size_t length = 0;
    const std::uint8_t* data = nullptr;  // valid until the next call
    int error = 0;
    const std::vector<std::uint64_t>* over = nullptr;  // runs_over: valid until the next call
    // runs_over: whether the header holds an item with id 0 and data
    // before its terminator, and that item's offset.
    bool stray_item = false;
    std::uint64_t stray_at = 0;
    // bad_item: the item, its offset `item.at` in the input.
    BadItem item;
};

// The words of a step that reports damage or an end (all kinds but header,
// end and read_error), as every tool prints them after "PROG: FILE: ".
// The kinds skipped, cut_off and too_long read "skipped N bytes at offset
// X", "header cut off at offset X" and "no header end within ...".
std::string step_text(const Step& step);
// "N bytes at offset X are not a header" ("1 byte ... is"): a skipped
// stretch as a verdict.
std::string not_a_header_text(std::uint64_t length, std::uint64_t offset);
// "read stopped at N bytes (--max-input)"
std::string stopped_text(std::uint64_t offset);

class Walker {
  public:
    static constexpr std::size_t kChunk = 256 * 1024;

    // `base`: the offset of the stream's position in the file. `head`, when
    // given: bytes already read from the stream, walked first.
    explicit Walker(std::FILE* stream, Reading reading = Reading::salvage, std::uint64_t base = 0,
                    const std::vector<std::uint8_t>* head = nullptr);

    // The next header or stretch, then `end` (or `error`) for ever.
    Step next();

    // The offset reached: bytes handed out so far, plus the base.
    std::uint64_t offset() const { return offset_; }

    // Reads no byte at or past the offset `limit` (counted as offset() is):
    // where the input goes on there, the walk ends with a `stopped` step.
    void stop_at(std::uint64_t limit) { limit_ = limit; }

  private:
    // Makes at least `want` bytes available from the current position,
    // fewer only at the input's end; returns how many there are.
    std::size_t fill(std::size_t want);
    std::size_t available() const { return end_ - begin_; }
    const std::uint8_t* at() const { return buffer_.data() + begin_; }
    void consume(std::size_t n);
    Step flush_skipped(Step then);
    std::int32_t header_length(const std::uint8_t* p, std::size_t n, std::uint64_t at);
    // The offset of the first header that the header p[0, h) runs over,
    // or 0; fills over_ (run_over.h). `stray`: the offset of its item 0
    // with data, or 0.
    std::size_t run_over(const std::uint8_t* p, std::size_t n, std::size_t h, std::size_t stray);
    void push(const Step& s) { pending_[pending_count_++] = s; }

    std::FILE* stream_;
    Reading reading_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    int error_ = 0;
    bool done_ = false;
    std::uint64_t offset_ = 0;
    // A stretch of skipped bytes not yet reported.
    std::uint64_t skipped_at_ = 0;
    std::uint64_t skipped_ = 0;
    std::uint64_t limit_ = ~std::uint64_t{0};
    bool stopped_ = false;  // the limit was reached and the input goes on
    // Steps to hand out before reading on, first first.
    Step pending_[4];
    std::size_t pending_count_ = 0;
    std::size_t pending_next_ = 0;
    // Whether the walk has met bytes that are not a header: from then on
    // every header is found through the finder.
    bool damaged_ = false;
    HeaderFinder finder_;
    std::vector<std::uint64_t> over_;
};

// "header at offset P runs over the header at offset Q" (or "the headers
// at offsets Q, R"): the words of a runs_over step.
std::string runs_over_text(const Step& runs_over);

}  // namespace reading

#endif  // READING_WALK_H_
