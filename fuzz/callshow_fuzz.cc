// Fuzzes callshow's main on an arbitrary call log.
#include "fuzz/program_harness.h"

int callshow_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_harness::enter_scratch();
    program_harness::write_input("CALLS.CL", data, size);
    char name[] = "callshow", path[] = "CALLS.CL";
    char* argv[] = {name, path, nullptr};
    callshow_main(2, argv);
    return 0;
}
