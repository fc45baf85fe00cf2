// walk.h: walking the headers of a file, with their offsets, the one way
// every modern tool reads a file.
//
// A Walker reads a stream from where it stands to its end in large chunks
// and hands out, in file order, every header and every stretch that is not
// one. Offsets are counted from the walk's start (plus a base the caller
// gives), never asked of the stream, so a pipe is read as well as a file.
// Memory stays constant: one buffer of a little over kChunk + 2 *
// PFH_MAX_HEADER bytes, and, once damage is met, the table of HeaderFinder.
//
// Where the bytes at an offset do not begin a header, the walk goes on in
// one of two ways:
//   - salvage (the default) looks for the next header at every following
//     byte: the next magic that begins a header the reader would return,
//     and inside which no whole header begins. A header found so that
//     holds the start of another whole header (wherever that one ends) is
//     junk read up to the terminator of a header behind it (junk made of
//     magics reads so at every magic), and is not taken: its bytes up to
//     the inner header are skipped, and the search goes on there. A
//     stretch reported as skipped therefore holds no header but such ones.
//     Only a header found behind skipped bytes is judged so: one read back
//     to back behind a header read whole, as every header of an intact
//     directory is, is taken as it reads, so a magic in an intact header's
//     own data does no harm there. The search is linear in the input on
//     any bytes (HeaderFinder).
//   - stepping (Reading::step) goes as pfh_next_header does: 256 bytes at
//     a time, or what is left when fewer remain, so a header that begins
//     inside a step is stepped over with it. A magic whose header does not
//     end within the bytes that remain, or within PFH_MAX_HEADER bytes,
//     ends the walk: the reader can go no further there.
// Consecutive skipped bytes are reported as one stretch. A header that the
// end of the input cuts off is reported with its offset; its bytes are not
// also reported as a stretch.
//
// A damaged header, and the headers it ran over (salvage only: stepping
// keeps the library's reading exactly). A header at offset P of length H
// is damaged from D on, the first of:
//   - T + 3, where T is its first item with id 0 and data (a terminator
//     whose length byte was hit): damage of its own, as in a single file;
//   - X, its first item whose id bytes are the magic (a terminator whose
//     id byte was hit is an item of no data, and the next header's magic
//     is read as the next item; junk made of magics reads so too).
// It runs over the header at offset Q when P + 2 <= Q < P + H, the bytes at
// Q begin a header that reads whole, and either Q >= D, or the three bytes
// before Q are zero (a terminator item ends there) and that header is not
// made of P's own items: its first item is an item of P (Q + 2 is where
// one of P's items begins), it ends where P ends, and no whole header
// inside P leads back to back to Q. So a magic at the end
// of an item's data of an intact header, followed by the header's own
// items, is never taken for a further header; and the header that a
// damaged one ran over is seen even when the damaged header's walk came
// back into step with that header's items and ended at its terminator. An
// intact header can be taken for damage only when its item data hold three
// zero bytes, then a magic, then bytes that read as a header of their own
// (a header stored inside a header's data), or when it holds an item 0
// with data or an item of id 0x55AA. When there is no such Q and no header
// begins at P + H (before the input's end), a whole header at Q inside P
// that ends behind P + H is one P ran over: P ran, damaged, into it (an
// intact directory's headers follow one another back to back, so it never
// meets this). Only the first such Q counts; the
// headers it ran over begin at M, the earliest header inside P from which
// headers lead back to back to Q (a header right behind P when the damage
// hit P's own terminator), taken as salvage takes a header (while a whole
// header begins inside the one at M, M moves to it), and are M and those
// that follow it back to back while they begin before P + H (none when M
// ends up at P + H or beyond). The walk hands out the header at P (all H
// bytes, as the reader reads it), then a `runs_over` step that lists them
// (and T, if there is one), then goes on from M, so that they come out as
// headers of their own and the walk continues behind the last of them. A
// header with an item 0 with data that ran over nothing gets a `runs_over`
// step with an empty list.
#ifndef READING_WALK_H_
#define READING_WALK_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace reading {

enum class Reading { salvage, step };

struct Step {
    enum Kind {
        header,     // a header: `data`, `length` bytes, at `offset`
        skipped,    // `length` bytes at `offset` that are not a header
        cut_off,    // a header at `offset` that the input's end cuts off
        too_long,   // stepping only: a magic at `offset` with no terminator
                    // within PFH_MAX_HEADER bytes (the walk ends there)
        end,        // the input has ended; nothing more comes
        read_error,  // a read error, its number in `error`; nothing more comes
        runs_over,  // the header at `offset` (the step before) is damaged:
                    // it runs over the headers at the offsets in `over`,
                    // or holds an item 0 with data (stray_item), or both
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
};

// The length of the header at a position, as pfh_header_length gives it,
// at a cost that stays linear in the input over a whole search. The walk
// from a magic follows a chain of item positions, each fixed by the bytes
// (the next item begins 3 + length bytes further on); walks from different
// magics that meet share the rest of their chain. The finder remembers, for
// each position a walk reached, a later position of its chain (with path
// compression) and whether it is a terminator item, so no item is read
// twice while it lies within reach of the later walks. Positions are kept in
// a table of kSlots, indexed by the position modulo kSlots; a slot holds its
// position, so a stale one is only forgotten, never wrong. A walk goes
// plainly first, looking into the table every few items: a header found so
// costs no more than its items, and a walk that fails or meets known
// positions is walked again through the table. Each position is so
// recorded once, and a later walk that meets it stops within a few items.
class HeaderFinder {
  public:
    // pfh_header_length(p, n) for the bytes p[0, n) that stand at offset
    // `at` of the input. Offsets of successive calls should not decrease
    // (for speed only: the result is right whatever the order).
    std::int32_t length(const std::uint8_t* p, std::size_t n, std::uint64_t at);
    // The same, for a header whose bytes the walk will not take: its
    // positions are remembered whatever the result.
    std::int32_t length_kept(const std::uint8_t* p, std::size_t n, std::uint64_t at) { return recorded(p, n, at); }

  private:
    static constexpr std::size_t kSlots = 1 << 16;
    static constexpr std::size_t kLook = 16;
    // The walk through the table, which remembers every position it reaches.
    std::int32_t recorded(const std::uint8_t* p, std::size_t n, std::uint64_t at);
    struct Node {
        std::uint64_t at = ~std::uint64_t{0};  // the position it stands for
        std::uint64_t to = 0;                  // a later position of its chain, or `at` for the last known
        bool terminator = false;
    };
    Node* find(std::uint64_t at);
    Node& make(std::uint64_t at, bool terminator);
    std::uint64_t last_known(std::uint64_t from);
    std::unique_ptr<Node[]> nodes_;
};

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
    // or 0; fills over_. `stray`: the offset of its item 0 with data, or 0.
    std::size_t run_over(const std::uint8_t* p, std::size_t n, std::size_t h, std::size_t stray);
    // Fills over_ with the headers back to back from `first` that begin
    // inside the header p[0, h); returns `first`.
    std::size_t list_over(const std::uint8_t* p, std::size_t n, std::size_t h, std::size_t first);
    // The offset of the first whole header that begins inside the header
    // p[0, h), or 0; p[0, n) are the bytes there are, p[0] at offset `at`
    // of the input.
    std::size_t inner_header(const std::uint8_t* p, std::size_t n, std::size_t h, std::uint64_t at);
    // The first magic before p[q] whose headers lead back to back to q, or q.
    std::size_t earlier_header(const std::uint8_t* p, std::size_t n, std::size_t q);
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
    // Steps to hand out before reading on, first first.
    Step pending_[3];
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
