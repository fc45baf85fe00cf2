// Fuzzes pfhdump's main on an arbitrary file, read in each of its ways:
// guessed, as a directory, and checked as a single PFH file.
#include <string>
#include <utility>
#include <vector>

#include "fuzz/program_harness.h"

int pfhdump_main(int argc, char** argv);

namespace {

int run(std::vector<std::string> words) { return program_harness::run_main(pfhdump_main, std::move(words)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_harness::enter_scratch();
    program_harness::clean("");
    program_harness::write_input("IN.PFH", data, size);
    const int guessed = run({"pfhdump", "IN.PFH"});
    const int directory = run({"pfhdump", "--directory", "IN.PFH"});
    const int checked = run({"pfhdump", "--check", "--single", "IN.PFH"});
    // Reading a file that is there never fails.
    if (guessed == 2 || directory == 2 || checked == 2) std::abort();
    program_harness::clean("");
    return 0;
}
