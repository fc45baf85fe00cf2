// Fuzzes upavg's main on an arbitrary WZ.LOG.
#include "fuzz/program_harness.h"

int upavg_main();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_harness::enter_scratch();
    program_harness::write_input("WZ.LOG", data, size);
    upavg_main();
    return 0;
}
