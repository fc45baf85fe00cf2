// run_over.h: whether a damaged header ran over the headers behind it, the
// walk's run-over decision: a function of the bytes alone, which names the
// rule that decided. The rule in full is docs/pfh-format.md, "A damaged
// header, and the headers it ran over".
#ifndef READING_RUN_OVER_H_
#define READING_RUN_OVER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reading/header_search.h"

namespace reading {

enum class RunOverRule {
    none,              // no whole header begins inside it where it could have run over one
    own_items,         // a header begins inside it behind three zero bytes, but is made of its own items
    after_damage,      // a header begins at or behind its damage (an item 0 with data, an item whose id is the magic)
    after_terminator,  // a header begins behind three zero bytes, and is not made of its own items
    into_next,         // no header follows it, and a whole header inside it ends behind it
    nothing_left,      // the first header it ran over, taken as salvage takes one, lies at or behind its end
};
// "none", "own items", "after damage", "after a terminator", "into the
// next", "nothing left".
const char* rule_name(RunOverRule rule);

struct RunOver {
    RunOverRule rule = RunOverRule::none;
    std::size_t first = 0;          // the offset in p of the first header run over, 0 for none
    std::vector<std::size_t> over;  // the offsets in p of the headers run over
};

// The decision for the header p[0, h), which stands at offset `at` of the
// input, among the bytes p[0, n) there are (n >= h; the walk gives
// 2 * PFH_MAX_HEADER of them where the input has them). `stray`: the
// offset in p of its item 0 with data, or 0 (pfh_format::stray_end_item). `finder` remembers the
// positions it walks: the result does not hang on what it holds.
RunOver run_over(const std::uint8_t* p, std::size_t n, std::size_t h, std::size_t stray, std::uint64_t at,
                 HeaderFinder& finder);

// The offset of the first whole header that begins inside the header
// p[0, h), or 0; p[0, n) are the bytes there are, p[0] at offset `at` of
// the input.
std::size_t inner_header(const std::uint8_t* p, std::size_t n, std::size_t h, std::uint64_t at, HeaderFinder& finder);

// The first magic before p[q] whose headers lead back to back to q, or q.
std::size_t earlier_header(const std::uint8_t* p, std::size_t n, std::size_t q, std::uint64_t at, HeaderFinder& finder);

}  // namespace reading

#endif  // READING_RUN_OVER_H_
