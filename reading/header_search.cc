// header_search.cc: the search for headers behind damage (see
// header_search.h).
#include "reading/header_search.h"

#include <algorithm>

#include "pfh/format.h"
#include "pfh/pfh.h"

namespace reading {
namespace {

using pfh_format::is_terminator;
using pfh_format::item_fits;
using pfh_format::item_length;
using pfh_format::kFirstItem;
using pfh_format::kItemHead;
using pfh_format::next_item;

}  // namespace

bool has_magic(const std::uint8_t* p, std::size_t n) {
    return n >= pfh_format::kSmallestHeader && pfh_format::has_magic(p);
}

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

}  // namespace reading
