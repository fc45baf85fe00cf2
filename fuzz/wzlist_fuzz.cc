// Fuzzes wzlist's main on an arbitrary directory file.
#include "fuzz/program_harness.h"

int wzlist_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_harness::enter_scratch();
    program_harness::write_input("FILES.DIR", data, size);
    char name[] = "wzlist", path[] = "FILES.DIR";
    char* argv[] = {name, path, nullptr};
    wzlist_main(2, argv);
    return 0;
}
