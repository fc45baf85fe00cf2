// outside_cc14.cc: built by a project that asks for C++14 only; pfh::pfh
// raises it to C++17, which the C++ side of pfh.h needs (a header included
// from an imported target's folder gives no warning, so only the standard in
// force can tell). Prints the longest header the readers return.
#include <pfh/pfh.h>

#include <cstdio>

static_assert(__cplusplus >= 201703L, "pfh::pfh asks its users for C++17");

int main() {
    std::printf("%zu\n", static_cast<std::size_t>(PFH_MAX_HEADER));
    return 0;
}
