// Fuzzes wzlist's main on an arbitrary directory file.
#include "fuzz/program_harness.h"

int wzlist_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_harness::enter_scratch();
    program_harness::write_input("FILES.DIR", data, size);
    program_harness::run_main(wzlist_main, {"wzlist", "FILES.DIR"});
    return 0;
}
