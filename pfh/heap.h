// heap.h: where the library takes its heap blocks.
//
// Every block that the library takes goes through pfh_heap::take, which the
// library's own heap.cc defines as std::malloc; blocks are released with
// std::free. A test build links its own definition instead (one that can be
// told to fail the Nth take), so that every "no block could be had" path can
// be run. Internal to the library.
#ifndef PFH_HEAP_H_
#define PFH_HEAP_H_

#include <cstddef>

namespace pfh_heap {

// A block of `size` bytes that std::free releases, or null.
void* take(std::size_t size);

}  // namespace pfh_heap

#endif  // PFH_HEAP_H_
