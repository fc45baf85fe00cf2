// c_layout.cc: the layout figures of the library's records as the C++
// compiler sees them, for c_test.c to compare with its own.
#include "pfh/c_layout.h"

#include <type_traits>

static_assert(sizeof(pfh_item_kind) == 2 && std::is_same_v<std::underlying_type_t<pfh_item_kind>, std::uint16_t>,
              "item kinds are stored as 16-bit values");
static_assert(std::is_standard_layout_v<pfh_fields> && std::is_standard_layout_v<pfh_item_row> &&
              std::is_standard_layout_v<pfh_node>);

extern "C" const std::size_t pfh_cxx_layout[] = {PFH_LAYOUT_FIGURES};
extern "C" const std::size_t pfh_cxx_layout_count = sizeof pfh_cxx_layout / sizeof pfh_cxx_layout[0];
