// header_search.h: the search for headers behind damage, at a cost linear
// in the input on any bytes (the walk's part that looks at every byte; see
// walk.h and docs/pfh-format.md, "How the tools read a file").
#ifndef READING_HEADER_SEARCH_H_
#define READING_HEADER_SEARCH_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace reading {

// Whether the n bytes at p begin with the magic and are enough for a
// header.
bool has_magic(const std::uint8_t* p, std::size_t n);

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

}  // namespace reading

#endif  // READING_HEADER_SEARCH_H_
