// run_over.cc: the run-over decision (see run_over.h).
#include "reading/run_over.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pfh/format.h"
#include "pfh/pfh.h"

namespace reading {
namespace {

using pfh_format::is_terminator;
using pfh_format::item_fits;
using pfh_format::item_id;
using pfh_format::item_length;
using pfh_format::kFirstItem;
using pfh_format::kItemHead;
using pfh_format::next_item;

// The headers back to back from `first` that begin inside the header
// p[0, h), into r.
void list_over(const std::uint8_t* p, std::size_t n, std::size_t h, std::size_t first, std::uint64_t at,
               HeaderFinder& finder, RunOver& r) {
    r.first = first;
    for (std::size_t e = first; e < h;) {
        const std::int32_t l = finder.length_kept(p + e, std::min(n - e, PFH_MAX_HEADER), at + e);
        if (l <= 0) break;
        r.over.push_back(e);
        e += static_cast<std::size_t>(l);
    }
}

}  // namespace

const char* rule_name(RunOverRule rule) {
    switch (rule) {
        case RunOverRule::none: return "none";
        case RunOverRule::own_items: return "own items";
        case RunOverRule::after_damage: return "after damage";
        case RunOverRule::after_terminator: return "after a terminator";
        case RunOverRule::into_next: return "into the next";
        case RunOverRule::nothing_left: return "nothing left";
    }
    return "";
}

std::size_t earlier_header(const std::uint8_t* p, std::size_t n, std::size_t q, std::uint64_t at,
                           HeaderFinder& finder) {
    // From the back: a magic leads to q when its header ends at q, or at a
    // magic that leads to q.
    std::vector<bool> leads(q + 1, false);
    leads[q] = true;
    std::size_t first = q;
    // From P + 2 on: the damaged header may be junk a few bytes long in
    // front of the header it ran over.
    for (std::size_t m = q; m-- > kFirstItem;) {
        if (!pfh_format::has_magic(p + m)) continue;
        const std::int32_t l = finder.length_kept(p + m, std::min(n - m, PFH_MAX_HEADER), at + m);
        if (l > 0 && m + static_cast<std::size_t>(l) <= q && leads[m + static_cast<std::size_t>(l)]) {
            leads[m] = true;
            first = m;
        }
    }
    return first;
}

std::size_t inner_header(const std::uint8_t* p, std::size_t n, std::size_t h, std::uint64_t at, HeaderFinder& finder) {
    for (std::size_t q = 1; q < h; ++q) {
        const void* magic = std::memchr(p + q, pfh_format::kMagic[0], h - q);
        if (magic == nullptr) return 0;
        q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(magic) - p);
        if (q + 1 >= n || !pfh_format::has_magic(p + q)) continue;
        // A probe, whose header the walk may not take: its chain is kept, so
        // that the next probe that meets it stops within a few items.
        if (finder.length_kept(p + q, std::min(n - q, PFH_MAX_HEADER), at + q) > 0) return q;
    }
    return 0;
}

RunOver run_over(const std::uint8_t* p, std::size_t n, std::size_t h, std::size_t stray, std::uint64_t at,
                 HeaderFinder& finder) {
    RunOver r;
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
        const std::int32_t length = finder.length_kept(p + q, std::min(n - q, PFH_MAX_HEADER), at + q);
        if (length <= 0) continue;
        // A header before it, whose terminator the damage hit, may lead to
        // it back to back: the earliest such one is the first run over.
        std::size_t first = earlier_header(p, n, q, at, finder);
        // A magic whose items are the header's own from the next one on
        // is item data, unless a whole header before it inside this one
        // leads to it (the damaged header's walk came back into step with
        // the last of the headers it ran over); any other whole header
        // that begins there is not.
        if (!damaged && first == q && q + static_cast<std::size_t>(length) == h && item_at(q + 2)) {
            r.rule = RunOverRule::own_items;
            continue;
        }
        // The first one is taken as the salvage search takes a header: not
        // one inside which a whole header begins.
        for (;;) {
            const std::int32_t l = finder.length_kept(p + first, std::min(n - first, PFH_MAX_HEADER), at + first);
            // The bytes looked at end 2 * PFH_MAX_HEADER after P's start,
            // as many as every walk has, whatever the buffer holds.
            const std::size_t i = inner_header(p + first, std::min(n, 2 * PFH_MAX_HEADER) - first,
                                               static_cast<std::size_t>(l), at + first, finder);
            if (i == 0) break;
            first += i;
        }
        if (first >= h) {
            r.rule = RunOverRule::nothing_left;
            return r;
        }
        r.rule = damaged ? RunOverRule::after_damage : RunOverRule::after_terminator;
        list_over(p, n, h, first, at, finder, r);
        return r;
    }
    // A header that no header follows may have run, damaged, into the
    // next one: a whole header that begins inside it and ends behind it is
    // one it ran over. An intact directory never meets this, as its
    // headers follow one another back to back to its end.
    for (std::size_t q = kFirstItem; q < h; ++q) {
        const void* magic = std::memchr(p + q, pfh_format::kMagic[0], h - q);
        if (magic == nullptr) return r;
        q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(magic) - p);
        if (q + 1 >= n || !pfh_format::has_magic(p + q)) continue;
        const std::int32_t length = finder.length_kept(p + q, std::min(n - q, PFH_MAX_HEADER), at + q);
        if (length <= 0 || q + static_cast<std::size_t>(length) <= h) continue;
        if (h >= n || finder.length_kept(p + h, std::min(n - h, PFH_MAX_HEADER), at + h) > 0) return r;
        r.rule = RunOverRule::into_next;
        list_over(p, n, h, earlier_header(p, n, q, at, finder), at, finder, r);
        return r;
    }
    return r;
}

}  // namespace reading
