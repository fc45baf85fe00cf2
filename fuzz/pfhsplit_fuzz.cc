// Fuzzes pfhsplit's main on an arbitrary PFHDIR.PFH, answering y, and checks
// that no byte is lost unreported: the archive files hold whole headers of
// the input in order, every other byte is named in a line of the report,
// and the status is 0 exactly when nothing was reported.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/program_harness.h"
#include "tests/no_loss.h"

int pfhsplit_main();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_harness::enter_scratch();
    program_harness::clean("");
    program_harness::write_input("PFHDIR.PFH", data, size);
    program_harness::stdin_with("y");
    program_harness::capture_stdout();
    const int status = pfhsplit_main();
    const std::string report = program_harness::captured_stdout();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string broken = pfhsplit_check::no_loss(input, program_harness::files("PFHDIR.PFH"), report, status);
    if (!broken.empty()) {
        std::fprintf(stderr, "pfhsplit lost bytes unreported: %s\nits report:\n%s", broken.c_str(), report.c_str());
        std::abort();
    }
    program_harness::clean("");
    return 0;
}
