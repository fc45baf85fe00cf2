// heap.cc: the library's heap blocks come from std::malloc.
#include "pfh/heap.h"

#include <cstdlib>

void* pfh_heap::take(std::size_t size) { return std::malloc(size); }
