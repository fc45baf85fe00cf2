// walk.cc: walking the headers of a file (see walk.h).
#include "reading/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "reading/check.h"
#include "base/error.h"
#include "pfh/format.h"
#include "pfh/pfh.h"

namespace reading {
namespace {

// Bytes that do not begin a header are stepped over this many at a time,
// as pfh_next_header's first read is this long.
constexpr std::size_t kStep = 256;
using pfh_format::is_terminator;
using pfh_format::item_fits;
using pfh_format::item_id;
using pfh_format::item_length;
using pfh_format::kFirstItem;
using pfh_format::kItemHead;
using pfh_format::kSmallestHeader;
using pfh_format::next_item;

bool has_magic(const std::uint8_t* p, std::size_t n) { return n >= kSmallestHeader && pfh_format::has_magic(p); }

}  // namespace

// ---------------------------------------------------------------------------
// HeaderFinder

HeaderFinder::Node* HeaderFinder::find(std::uint64_t at) {
    Node& n = nodes_[at & (kSlots - 1)];
    return n.at == at ? &n : nullptr;
}

HeaderFinder::Node& HeaderFinder::make(std::uint64_t at, bool terminator) {
    Node& n = nodes_[at & (kSlots - 1)];
    n = Node{at, at, terminator};
    return n;
}

std::uint64_t HeaderFinder::last_known(std::uint64_t from) {
    std::uint64_t x = from;
    for (;;) {
        Node* n = find(x);
        if (n->to == x) break;
        if (find(n->to) == nullptr) {  // its slot went to another position
            n->to = x;
            break;
        }
        x = n->to;
    }
    const std::uint64_t last = x;
    for (x = from; x != last;) {
        Node* n = find(x);
        const std::uint64_t next = n->to;
        n->to = last;
        x = next;
    }
    return last;
}

std::int32_t HeaderFinder::length(const std::uint8_t* p, std::size_t n, std::uint64_t at) {
    if (!has_magic(p, n)) return -1;
    if (!nodes_) nodes_ = std::make_unique<Node[]>(kSlots);
    // First the plain walk, looking into the table at every kLook-th item.
    // A header found so costs its items (the walk then takes its bytes);
    // a walk that fails, or meets a position a walk reached before, is
    // walked again through the table, so that its positions are known.
    const std::size_t end = std::min(n, PFH_MAX_HEADER);
    for (std::size_t x = kFirstItem, items = 0; item_fits(x, end); x = next_item(p, x), ++items) {
        if (items % kLook == 0 && find(at + x) != nullptr) break;
        if (is_terminator(p + x)) return static_cast<std::int32_t>(x + kItemHead);
    }
    return recorded(p, n, at);
}

std::int32_t HeaderFinder::recorded(const std::uint8_t* p, std::size_t n, std::uint64_t at) {
    if (!has_magic(p, n)) return -1;
    if (!nodes_) nodes_ = std::make_unique<Node[]>(kSlots);
    // Every item's id and length byte must lie below `limit`.
    const std::uint64_t limit = at + std::min(n, PFH_MAX_HEADER);
    const auto terminator_at = [&](std::uint64_t x) { return is_terminator(p + (x - at)); };
    std::uint64_t x = at + kFirstItem;
    if (find(x) == nullptr) make(x, terminator_at(x));
    for (;;) {
        x = last_known(x);
        Node& last = *find(x);
        if (x + kItemHead > limit) return -1;
        if (last.terminator) return static_cast<std::int32_t>(x + kItemHead - at);
        const std::uint64_t next = x + kItemHead + item_length(p + (x - at));
        if (next + kItemHead > limit) return -1;
        last.to = next;
        if (find(next) == nullptr) make(next, terminator_at(next));
        x = next;
    }
}

// ---------------------------------------------------------------------------
// Walker

Walker::Walker(std::FILE* stream, Reading reading, std::uint64_t base, const std::vector<std::uint8_t>* head)
    : stream_(stream),
      reading_(reading),
      buffer_(std::max(kChunk + 2 * PFH_MAX_HEADER, head != nullptr ? head->size() : 0)),
      offset_(base) {
    if (head != nullptr) {
        std::copy(head->begin(), head->end(), buffer_.begin());
        end_ = head->size();
    }
}

std::size_t Walker::fill(std::size_t want) {
    if (available() >= want || at_end_ || error_ != 0) return available();
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, available());
        end_ -= begin_;
        begin_ = 0;
    }
    while (available() < want && !at_end_) {
        const std::size_t n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, stream_);
        end_ += n;
        if (n == 0 || end_ < buffer_.size()) {
            if (std::ferror(stream_) != 0) {
                error_ = base::errno_or_eio();
                break;
            }
            if (std::feof(stream_) != 0) at_end_ = true;
        }
    }
    return available();
}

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
    push(then);
    return s;
}

std::int32_t Walker::header_length(const std::uint8_t* p, std::size_t n, std::uint64_t at) {
    if (damaged_ && reading_ == Reading::salvage) return finder_.length(p, n, at);
    return pfh_header_length(p, n);
}

std::size_t Walker::earlier_header(const std::uint8_t* p, std::size_t n, std::size_t q) {
    // From the back: a magic leads to q when its header ends at q, or at a
    // magic that leads to q.
    std::vector<bool> leads(q + 1, false);
    leads[q] = true;
    std::size_t first = q;
    // From P + 2 on: the damaged header may be junk a few bytes long in
    // front of the header it ran over.
    for (std::size_t m = q; m-- > kFirstItem;) {
        if (!pfh_format::has_magic(p + m)) continue;
        const std::int32_t l = finder_.length_kept(p + m, std::min(n - m, PFH_MAX_HEADER), offset_ + m);
        if (l > 0 && m + static_cast<std::size_t>(l) <= q && leads[m + static_cast<std::size_t>(l)]) {
            leads[m] = true;
            first = m;
        }
    }
    return first;
}

std::size_t Walker::inner_header(const std::uint8_t* p, std::size_t n, std::size_t h, std::uint64_t at) {
    for (std::size_t q = 1; q < h; ++q) {
        const void* magic = std::memchr(p + q, pfh_format::kMagic[0], h - q);
        if (magic == nullptr) return 0;
        q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(magic) - p);
        if (q + 1 >= n || !pfh_format::has_magic(p + q)) continue;
        if (finder_.length(p + q, std::min(n - q, PFH_MAX_HEADER), at + q) > 0) return q;
    }
    return 0;
}

std::size_t Walker::run_over(const std::uint8_t* p, std::size_t n, std::size_t h, std::size_t stray) {
    // The header's items are followed along with q: `item` is the first
    // item that begins at or after the position looked at.
    std::size_t item = 2;
    const auto item_at = [&](std::size_t at) {
        while (item < at) item = next_item(p, item);
        return item == at;
    };
    // Where the header is damaged already, any whole header that begins
    // there is one it ran over: behind an item 0 with data, and from an
    // item of its own whose id is the magic on (a terminator whose id
    // bytes were hit is an item of no data, and the next header's magic is
    // read as the next item; junk made of magics reads so).
    // Found at the first magic met, as most headers hold none.
    std::size_t damaged_from = 0;
    const auto find_damaged_from = [&] {
        damaged_from = stray != 0 ? stray + kItemHead : h;
        for (std::size_t x = kFirstItem; item_fits(x, h) && x < damaged_from; x = next_item(p, x)) {
            if (pfh_format::has_magic(p + x)) damaged_from = x;
        }
    };
    for (std::size_t q = kFirstItem; q < h; ++q) {
        const void* magic = std::memchr(p + q, pfh_format::kMagic[0], h - q);
        if (magic == nullptr) break;
        q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(magic) - p);
        if (q + 1 >= n || !pfh_format::has_magic(p + q)) continue;
        if (damaged_from == 0) find_damaged_from();
        const bool damaged = q >= damaged_from;
        if (!damaged && (q < kItemHead || !is_terminator(p + q - kItemHead))) continue;
        const std::int32_t length = finder_.length_kept(p + q, std::min(n - q, PFH_MAX_HEADER), offset_ + q);
        if (length <= 0) continue;
        // A header before it, whose terminator the damage hit, may lead to
        // it back to back: the earliest such one is the first run over.
        std::size_t first = earlier_header(p, n, q);
        // A magic whose items are the header's own from the next one on
        // is item data, unless a whole header before it inside this one
        // leads to it (the damaged header's walk came back into step with
        // the last of the headers it ran over); any other whole header
        // that begins there is not.
        if (!damaged && first == q && q + static_cast<std::size_t>(length) == h && item_at(q + 2)) continue;
        // The first one is taken as the salvage search takes a header: not
        // one inside which a whole header begins.
        for (;;) {
            const std::int32_t l = finder_.length_kept(p + first, std::min(n - first, PFH_MAX_HEADER), offset_ + first);
            // The bytes looked at end 2 * PFH_MAX_HEADER after P's start,
            // as many as every walk has, whatever the buffer holds.
            const std::size_t i =
                inner_header(p + first, std::min(n, 2 * PFH_MAX_HEADER) - first, static_cast<std::size_t>(l), offset_ + first);
            if (i == 0) break;
            first += i;
        }
        if (first >= h) return 0;
        return list_over(p, n, h, first);
    }
    // A header that no header follows may have run, damaged, into the
    // next one: a whole header that begins inside it and ends behind it is
    // one it ran over. An intact directory never meets this, as its
    // headers follow one another back to back to its end.
    for (std::size_t q = kFirstItem; q < h; ++q) {
        const void* magic = std::memchr(p + q, pfh_format::kMagic[0], h - q);
        if (magic == nullptr) return 0;
        q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(magic) - p);
        if (q + 1 >= n || !pfh_format::has_magic(p + q)) continue;
        const std::int32_t length = finder_.length_kept(p + q, std::min(n - q, PFH_MAX_HEADER), offset_ + q);
        if (length <= 0 || q + static_cast<std::size_t>(length) <= h) continue;
        if (h >= n || finder_.length_kept(p + h, std::min(n - h, PFH_MAX_HEADER), offset_ + h) > 0) return 0;
        return list_over(p, n, h, earlier_header(p, n, q));
    }
    return 0;
}

std::size_t Walker::list_over(const std::uint8_t* p, std::size_t n, std::size_t h, std::size_t first) {
    over_.clear();
    for (std::size_t e = first; e < h;) {
        const std::int32_t l = finder_.length_kept(p + e, std::min(n - e, PFH_MAX_HEADER), offset_ + e);
        if (l <= 0) break;
        over_.push_back(offset_ + e);
        e += static_cast<std::size_t>(l);
    }
    return first;
}

Step Walker::next() {
    if (pending_next_ < pending_count_) {
        const Step s = pending_[pending_next_++];
        if (pending_next_ == pending_count_) pending_next_ = pending_count_ = 0;
        return s;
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
            last.kind = Step::end;
            last.offset = offset_;
            if (!have_cut) return flush_skipped(last);
            Step cut;
            cut.kind = Step::cut_off;
            cut.offset = cut_at;
            cut.length = static_cast<std::size_t>(offset_ - cut_at);
            skipped_ -= cut.length;
            return flush_skipped(cut);
        }
        const std::uint8_t* p = at();
        const bool magic = has_magic(p, n);
        const std::int32_t h = magic ? header_length(p, n, offset_) : -1;
        // A header that the salvage search found (behind skipped bytes)
        // and inside which a whole header begins is not taken: its bytes up
        // to that header are skipped, and the walk goes on there.
        const std::size_t inner =
            h > 0 && reading_ == Reading::salvage && skipped_ > 0 ? inner_header(p, window, static_cast<std::size_t>(h), offset_) : 0;
        if (inner > 0) {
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
            if (q == 0 && stray == 0) {
                consume(s.length);
                return flush_skipped(s);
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
                consume(q);
            }
            if (skipped_ == 0) {
                push(r);
                return s;
            }
            const Step first = flush_skipped(s);
            push(r);
            return first;
        }
        damaged_ = true;
        if (skipped_ == 0) skipped_at_ = offset_;
        if (reading_ == Reading::step) {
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
                s.kind = Step::too_long;
            }
            return flush_skipped(s);
        }
        if (magic && n < PFH_MAX_HEADER && !have_cut) {
            have_cut = true;
            cut_at = offset_;
        }
        // The next byte that could begin a header.
        const void* next_magic = std::memchr(p + 1, pfh_format::kMagic[0], n - 1);
        const std::size_t skip =
            next_magic == nullptr ? n : static_cast<std::size_t>(static_cast<const std::uint8_t*>(next_magic) - p);
        skipped_ += skip;
        consume(skip);
    }
}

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
