// failing_heap.h: a library heap for tests that fails the Nth take.
//
// Test binaries link tests/failing_heap.cc in place of the library's heap.cc.
// Every take comes from std::malloc as usual, until the one that the test
// asked to fail, which gives null; the takes after it succeed again.
#ifndef TESTS_FAILING_HEAP_H_
#define TESTS_FAILING_HEAP_H_

#include <cstddef>

namespace failing_heap {

// Makes the nth take from now fail (1 is the next one); 0 fails none.
void fail_take(std::size_t n);

// The number of takes since the last fail_take call.
std::size_t takes();

}  // namespace failing_heap

#endif  // TESTS_FAILING_HEAP_H_
