// Fuzzes pfhsplit's main on an arbitrary PFHDIR.PFH, answering y.
#include "fuzz/program_harness.h"

int pfhsplit_main();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_harness::enter_scratch();
    program_harness::clean("");
    program_harness::write_input("PFHDIR.PFH", data, size);
    program_harness::stdin_with("y");
    pfhsplit_main();
    program_harness::clean("");
    return 0;
}
