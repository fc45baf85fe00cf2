// failing_heap.cc: the test build's pfh_heap::take.
#include "tests/failing_heap.h"

#include <cstdlib>

#include "pfh/heap.h"

namespace {
std::size_t fail_at = 0;
std::size_t taken = 0;
}  // namespace

void failing_heap::fail_take(std::size_t n) {
    fail_at = n;
    taken = 0;
}

std::size_t failing_heap::takes() { return taken; }

void* pfh_heap::take(std::size_t size) {
    // Counted before the comparison, so the first take is number 1 and a fail_at of 0 matches
    // none; failed takes count too.
    ++taken;
    if (taken == fail_at) return nullptr;
    return std::malloc(size);
}
