// Fuzzes pfhls's main on an arbitrary directory file, in each of its forms,
// sorted and not, stepping and salvaging, and against its own folder.
#include <string>
#include <utility>
#include <vector>

#include "fuzz/program_harness.h"

int pfhls_main(int argc, char** argv);

namespace {

int run(std::vector<std::string> words) { return program_harness::run_main(pfhls_main, std::move(words)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_harness::enter_scratch();
    program_harness::clean("");
    program_harness::stdin_with("");
    program_harness::write_input("PFHDIR.PFH", data, size);
    const int table = run({"pfhls"});
    const int salvage = run({"pfhls", "--salvage", "--json", "--sort=title", "-r"});
    const int csv = run({"pfhls", "--csv", "--sort=upload", "--grep=a", "PFHDIR.PFH", "-"});
    // The directory against its own folder, the latest of each number.
    const int have = run({"pfhls", "--have=.", "--latest", "--sort=title", "--columns=file_number,state,local,title"});
    // A file that is there is always read: some bytes skipped at worst.
    if (table > 1 || salvage > 1 || csv > 1 || have > 1) std::abort();
    // Salvage finds every header that stepping finds, so it never skips
    // where stepping does not.
    if (salvage > table) std::abort();
    program_harness::clean("");
    return 0;
}
