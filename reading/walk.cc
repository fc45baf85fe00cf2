// walk.cc: walking the headers of a file (see walk.h).
#include "reading/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "pfh/format.h"
#include "pfh/pfh.h"
#include "reading/check.h"
#include "reading/run_over.h"

namespace reading {
namespace {

// Bytes that do not begin a header are stepped over this many at a time,
// as pfh_next_header's first read is this long.
constexpr std::size_t kStep = 256;

}  // namespace

// ---------------------------------------------------------------------------
// Walker

Walker::Walker(std::FILE* stream, Reading reading, std::uint64_t base, const std::vector<std::uint8_t>* head)
    : stream_(stream),
      reading_(reading),
      buffer_(std::max(kChunk + 2 * PFH_MAX_HEADER, head != nullptr ? head->size() : 0)),
      offset_(base) {
    // The bytes of `head` count as already read: they fill the buffer from its start, so `base` is
    // the input offset of the first of them and the stream is read from behind them.
    if (head != nullptr) {
        std::copy(head->begin(), head->end(), buffer_.begin());
        end_ = head->size();
    }
}

// Returns how many unread bytes the buffer holds, which is less than `want` only at the input's
// end, its limit or a read error. `want` must not exceed the buffer's size. Reading more moves the
// unread bytes to the front, so pointers from at() taken before the call no longer hold.
std::size_t Walker::fill(std::size_t want) {
    if (available() >= want || at_end_ || error_ != 0) return available();
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, available());
        end_ -= begin_;
        begin_ = 0;
    }
    while (available() < want && !at_end_) {
        // The limit is measured in input offsets, so the bytes that wait in the buffer count
        // towards it.
        const std::uint64_t reached = offset_ + available();
        const std::uint64_t room = limit_ > reached ? limit_ - reached : 0;
        if (room == 0) {
            // At the limit: one byte more tells whether the input goes on.
            const int c = std::fgetc(stream_);
            if (c != EOF) {
                // The byte is put back, not kept: with room for 10 bytes and 11 in the input, 10
                // are handed out and stopped_ tells of the rest.
                std::ungetc(c, stream_);
                stopped_ = true;
                at_end_ = true;
                break;
            }
            if (std::ferror(stream_) != 0) {
                error_ = base::errno_or_eio();
                break;
            }
            at_end_ = true;
            break;
        }
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - end_, room));
        const std::size_t n = std::fread(buffer_.data() + end_, 1, ask, stream_);
        end_ += n;
        // A short read may be an error or the end. The error is looked at first, so that a file
        // that fails halfway is not taken for one that ends there.
        if (n == 0 || n < ask) {
            if (std::ferror(stream_) != 0) {
                error_ = base::errno_or_eio();
                break;
            }
            if (std::feof(stream_) != 0) at_end_ = true;
        }
    }
    return available();
}

// Only the positions move, the bytes stay where they are: a header step's `data` remains readable
// after its header is consumed, until a later fill moves or overwrites it.
void Walker::consume(std::size_t n) {
    begin_ += n;
    offset_ += n;
}

// Keeps the steps in file order: a skipped stretch in front of `then` is returned first, and
// `then` waits in the queue for the next call. A caller with a further step pushes it after this
// call, or it would overtake `then`.
Step Walker::flush_skipped(Step then) {
    if (skipped_ == 0) return then;
    Step s;
    s.kind = Step::skipped;
    s.offset = skipped_at_;
    s.length = static_cast<std::size_t>(skipped_);
    skipped_ = 0;
    push(then);
    return s;
}

// Until the first damage the walk goes forward header by header. Behind damage the same bytes may
// be looked at from several starts, so salvage asks the finder, which remembers the positions it
// walked.
std::int32_t Walker::header_length(const std::uint8_t* p, std::size_t n, std::uint64_t at) {
    if (damaged_ && reading_ == Reading::salvage) return finder_.length(p, n, at);
    return pfh_header_length(p, n);
}

// Returns how far into p the first header run over begins, or 0. It must run before the header is
// consumed, as offset_ has to be p[0]'s offset while the list is turned into input offsets.
std::size_t Walker::run_over(const std::uint8_t* p, std::size_t n, std::size_t h, std::size_t stray) {
    const RunOver r = reading::run_over(p, n, h, stray, offset_, finder_);
    over_.clear();
    for (const std::size_t e : r.over) over_.push_back(offset_ + e);
    return r.first;
}

Step Walker::next() {
    // Queued steps go out before done_ is looked at, as the walk may have ended while its last
    // steps still wait.
    if (pending_next_ < pending_count_) {
        const Step s = pending_[pending_next_++];
        if (pending_next_ == pending_count_) pending_next_ = pending_count_ = 0;
        return s;
    }
    Step last;
    last.offset = offset_;
    if (done_) {
        last.kind = error_ != 0 ? Step::read_error : stopped_ ? Step::stopped : Step::end;
        last.error = error_;
        return last;
    }
    // In salvage, the first magic of the current stretch whose header the
    // end of the input cuts off.
    bool have_cut = false;
    // Both are local because a salvage stretch never outlives one call: it ends in a header, an
    // error or the input's end, and each of them returns.
    std::uint64_t cut_at = 0;
    for (;;) {
        // Twice the longest header is asked for, so that a header of full length still has the
        // bytes behind it that the run-over decision looks at. The header itself must end within
        // the first n.
        const std::size_t window = fill(2 * PFH_MAX_HEADER);
        const std::size_t n = std::min(window, PFH_MAX_HEADER);
        if (error_ != 0) {
            done_ = true;
            last.kind = Step::read_error;
            last.error = error_;
            return flush_skipped(last);
        }
        if (n == 0) {
            done_ = true;
            last.kind = stopped_ ? Step::stopped : Step::end;
            last.offset = offset_;
            if (!have_cut) return flush_skipped(last);
            Step cut;
            cut.kind = Step::cut_off;
            cut.offset = cut_at;
            cut.length = static_cast<std::size_t>(offset_ - cut_at);
            // The stretch was counted up to the input's end, so the cut-off part is taken out of
            // it. A stretch from 100 with a magic at 130 and the end at 150 gives 30 bytes
            // skipped, then a header cut off at 130.
            skipped_ -= cut.length;
            return flush_skipped(cut);
        }
        const std::uint8_t* p = at();
        const bool magic = has_magic(p, n);
        const std::int32_t h = magic ? header_length(p, n, offset_) : -1;
        // A header that the salvage search found (behind skipped bytes)
        // and inside which a whole header begins is not taken: its bytes up
        // to that header are skipped, and the walk goes on there.
        const std::size_t inner = h > 0 && reading_ == Reading::salvage && skipped_ > 0
                                      ? inner_header(p, window, static_cast<std::size_t>(h), offset_, finder_)
                                      : 0;
        if (inner > 0) {
            // Its chain is kept: the headers behind meet it again.
            finder_.length_kept(p, n, offset_);
            skipped_ += inner;
            consume(inner);
            continue;
        }
        if (h > 0) {
            Step s;
            s.kind = Step::header;
            s.offset = offset_;
            s.length = static_cast<std::size_t>(h);
            s.data = p;
            const bool salvage = reading_ == Reading::salvage;
            const std::size_t stray = salvage ? pfh_format::stray_end_item(p, s.length) : 0;
            const std::size_t q = salvage ? run_over(p, window, s.length, stray) : 0;
            Step b;
            b.item = bad_item(p, s.length);
            if (b.item.found) {
                b.kind = Step::bad_item;
                b.offset = offset_;
                // The item's place was counted from the header's start; it becomes an input offset
                // here, before consume moves offset_.
                b.item.at += offset_;
            }
            if (q == 0 && stray == 0) {
                consume(s.length);
                if (!b.item.found) return flush_skipped(s);
                const Step first = flush_skipped(s);
                push(b);
                return first;
            }
            damaged_ = true;
            Step r;
            r.kind = Step::runs_over;
            r.offset = offset_;
            r.over = &over_;
            r.stray_item = stray != 0;
            r.stray_at = offset_ + stray;
            if (q == 0) {
                over_.clear();
                consume(s.length);
            } else {
                // Its bytes from q on are walked again: its chain is kept.
                finder_.length_kept(p, n, offset_);
                // The step still tells the header's full length, but the walk goes on at q. If the
                // first header run over is at 42, the next call looks for a header there, so the
                // bytes of two header steps can overlap.
                consume(q);
            }
            // Its items' lengths are not told besides: it is damaged already.
            const Step first = flush_skipped(s);
            push(r);
            return first;
        }
        damaged_ = true;
        if (skipped_ == 0) skipped_at_ = offset_;
        if (reading_ == Reading::step) {
            if (!magic) {
                // Stepping tests for a magic only where a step begins, 256 bytes apart, so a
                // header that starts between two such places is passed over.
                const std::size_t step = std::min(kStep, n);
                skipped_ += step;
                consume(step);
                continue;
            }
            done_ = true;
            Step s;
            s.offset = offset_;
            // fill gives fewer bytes than this only where the input ends, so a short window means
            // a header cut off, and a full one means no header end within the longest length.
            if (n < PFH_MAX_HEADER) {
                s.kind = Step::cut_off;
                s.length = n;
                consume(n);
            } else {
                s.kind = Step::too_long;
            }
            return flush_skipped(s);
        }
        // Only the first such magic is kept. If a whole header turns up later, the note is dropped
        // and these bytes are told as skipped.
        if (magic && n < PFH_MAX_HEADER && !have_cut) {
            have_cut = true;
            cut_at = offset_;
        }
        // The next byte that could begin a header.
        const void* next_magic = std::memchr(p + 1, pfh_format::kMagic[0], n - 1);
        // Only the magic's first byte is searched for; the next round tests the whole magic, with
        // the window filled again, so one split at the window's end is not missed. The skip is at
        // least 1, so the loop always moves on.
        const std::size_t skip =
            next_magic == nullptr ? n : static_cast<std::size_t>(static_cast<const std::uint8_t*>(next_magic) - p);
        skipped_ += skip;
        consume(skip);
    }
}

// Header, end and read error steps have no words here and give an empty string.
std::string step_text(const Step& s) {
    const std::string at = " at offset " + std::to_string(s.offset);
    switch (s.kind) {
        case Step::skipped: return "skipped " + std::to_string(s.length) + (s.length == 1 ? " byte" : " bytes") + at;
        case Step::cut_off: return "header cut off" + at;
        case Step::too_long:
            return "no header end within " + std::to_string(PFH_MAX_HEADER) + " bytes" + at + ", the rest not read";
        case Step::runs_over: return runs_over_text(s);
        case Step::bad_item: return "header" + at + ": " + bad_item_text(s.item, s.item.at);
        case Step::stopped: return stopped_text(s.offset);
        case Step::header:
        case Step::end:
        case Step::read_error: break;
    }
    return "";
}

std::string not_a_header_text(std::uint64_t length, std::uint64_t offset) {
    return std::to_string(length) + (length == 1 ? " byte at offset " : " bytes at offset ") + std::to_string(offset) +
           (length == 1 ? " is not a header" : " are not a header");
}

std::string stopped_text(std::uint64_t offset) {
    return "read stopped at " + std::to_string(offset) + " bytes (--max-input)";
}

// `over` must be set, even for a stray item alone. Offsets 42 and 84 without a stray item give
// "runs over the headers at offsets 42, 84"; an empty list is expected only with a stray item,
// whose words then stand alone.
std::string runs_over_text(const Step& s) {
    std::string t = "header at offset " + std::to_string(s.offset);
    if (s.stray_item) {
        t += ": " + stray_end_text(static_cast<long>(s.stray_at));
        if (s.over->empty()) return t;
        t += "; it runs over the header";
    } else {
        t += " runs over the header";
    }
    t += s.over->size() == 1 ? " at offset " : "s at offsets ";
    for (std::size_t i = 0; i < s.over->size(); ++i) t += (i > 0 ? ", " : "") + std::to_string((*s.over)[i]);
    return t;
}

}  // namespace reading
