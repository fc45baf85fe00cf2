// Fuzzes callshow's main on an arbitrary call log.
#include "fuzz/program_harness.h"

int callshow_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_harness::enter_scratch();
    program_harness::write_input("CALLS.CL", data, size);
    program_harness::run_main(callshow_main, {"callshow", "CALLS.CL"});
    return 0;
}
