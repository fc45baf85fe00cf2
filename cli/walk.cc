// walk.cc: walking the headers of a directory file (see walk.h).
#include "cli/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pfh/pfh.h"

namespace cli {
namespace {

// Bytes that do not begin a header are stepped over this many at a time,
// as pfh_next_header's first read is this long.
constexpr std::size_t kStep = 256;

// Fewer than five bytes never count as a magic, so AA 55 alone at the input's end is reported as
// skipped bytes, not as a cut-off header.
bool has_magic(const std::uint8_t* p, std::size_t n) { return n >= 5 && p[0] == 0xAA && p[1] == 0x55; }

}  // namespace

// With room for a chunk beyond the longest header, fill can keep a partial header and still read
// at least kChunk bytes behind it.
Walker::Walker(std::FILE* stream, bool salvage)
    : stream_(stream), salvage_(salvage), buffer_(kChunk + PFH_MAX_HEADER) {}

std::size_t Walker::fill(std::size_t want) {
    if (available() >= want || at_end_ || error_ != 0) return available();
    if (begin_ > 0) {
        // Fewer than `want` bytes are left here, so the move is short. It invalidates pointers
        // from at(), which is why a step's data lasts only until the next call.
        std::memmove(buffer_.data(), buffer_.data() + begin_, available());
        end_ -= begin_;
        begin_ = 0;
    }
    while (available() < want && !at_end_) {
        const std::size_t n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, stream_);
        end_ += n;
        if (n == 0 || end_ < buffer_.size()) {
            if (std::ferror(stream_) != 0) {
                error_ = errno != 0 ? errno : EIO;
                break;
            }
            if (std::feof(stream_) != 0) at_end_ = true;
        }
    }
    return available();
}

// fill resets begin_ when it moves the bytes down, while offset_ only grows and so keeps the place
// in the stream.
void Walker::consume(std::size_t n) {
    begin_ += n;
    offset_ += n;
}

Step Walker::flush_skipped(Step then) {
    if (skipped_ == 0) return then;
    Step s;
    s.kind = Step::skipped;
    s.offset = skipped_at_;
    s.length = static_cast<std::size_t>(skipped_);
    skipped_ = 0;
    // The step found after the stretch waits here. Its data stays valid, as the following call
    // returns it before any fill can move the buffer.
    pending_ = then;
    have_pending_ = true;
    return s;
}

Step Walker::next() {
    if (have_pending_) {
        have_pending_ = false;
        return pending_;
    }
    Step last;
    last.offset = offset_;
    if (done_) {
        last.kind = error_ != 0 ? Step::read_error : Step::end;
        last.error = error_;
        return last;
    }
    // In salvage, the first magic of the current stretch whose header the
    // end of the input cuts off.
    bool have_cut = false;
    std::uint64_t cut_at = 0;
    for (;;) {
        // Capped, so that n below PFH_MAX_HEADER means the input ends within these bytes.
        const std::size_t n = std::min(fill(PFH_MAX_HEADER), PFH_MAX_HEADER);
        if (error_ != 0) {
            done_ = true;
            last.kind = Step::read_error;
            last.error = error_;
            return flush_skipped(last);
        }
        if (n == 0) {
            done_ = true;
            last.kind = Step::end;
            last.offset = offset_;
            if (!have_cut) return flush_skipped(last);
            Step cut;
            cut.kind = Step::cut_off;
            cut.offset = cut_at;
            cut.length = static_cast<std::size_t>(offset_ - cut_at);
            // The cut-off bytes were counted as skipped while searching on. With a stretch from
            // 20, cut_at 24 and the end at 31, skipped_ goes from 11 to 4: a stretch of 4, then a
            // cut-off header of 7.
            skipped_ -= cut.length;
            return flush_skipped(cut);
        }
        const std::uint8_t* p = at();
        const bool magic = has_magic(p, n);
        const std::int32_t h = magic ? pfh_header_length(p, n) : -1;
        if (h > 0) {
            Step s;
            s.kind = Step::header;
            s.offset = offset_;
            s.length = static_cast<std::size_t>(h);
            s.data = p;
            consume(s.length);
            return flush_skipped(s);
        }
        if (skipped_ == 0) skipped_at_ = offset_;
        if (!salvage_) {
            if (!magic) {
                const std::size_t step = std::min(kStep, n);
                skipped_ += step;
                consume(step);
                continue;
            }
            done_ = true;
            Step s;
            s.offset = offset_;
            if (n < PFH_MAX_HEADER) {
                s.kind = Step::cut_off;
                s.length = n;
                consume(n);
            } else {
                // Nothing is consumed, so the end that follows has this same offset.
                s.kind = Step::too_long;
            }
            return flush_skipped(s);
        }
        // Only the first is kept, as later ones lie within its bytes. If a whole header turns up
        // after it, those bytes stay part of the stretch.
        if (magic && n < PFH_MAX_HEADER && !have_cut) {
            have_cut = true;
            cut_at = offset_;
        }
        // The next byte that could begin a header.
        const void* next_magic = std::memchr(p + 1, 0xAA, n - 1);
        // The search starts one byte on, so each round advances. Only AA is matched here; the next
        // round checks the rest.
        const std::size_t skip =
            next_magic == nullptr ? n : static_cast<std::size_t>(static_cast<const std::uint8_t*>(next_magic) - p);
        skipped_ += skip;
        consume(skip);
    }
}

}  // namespace cli
