// Fuzzes pfhextract's main on an arbitrary file: a dry run, the extraction
// into a folder, the body to standard output with the checks ignored, and
// the members of a compressed body unpacked (only regular files and folders
// under safe names, inside the folder).
// Whatever the file holds, the run never fails to read or write, writes
// nothing outside its folder, writes one file under a safe name or none,
// and the dry run foretells the status of the extraction.
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/program_harness.h"

int pfhextract_main(int argc, char** argv);

namespace {

int run(std::vector<std::string> words) { return program_harness::run_main(pfhextract_main, std::move(words)); }

bool safe(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '.' || name[0] == '-') return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-' || c == '+';
        if (!ok) return false;
    }
    return true;
}

// True when everything under `path` is a regular file or a folder with a
// safe name; removes it all.
bool only_safe_files(const std::string& path) {
    bool ok = true;
    for (const std::string& name : program::entries(path)) {
        const std::string full = path + "/" + name;
        struct stat st {};
        if (!safe(name) || lstat(full.c_str(), &st) != 0) ok = false;
        if (S_ISDIR(st.st_mode)) {
            ok = only_safe_files(full) && ok;
            rmdir(full.c_str());
        } else {
            ok = ok && S_ISREG(st.st_mode);
            unlink(full.c_str());
        }
    }
    return ok;
}

void empty_out() {
    for (const std::string& name : program::entries("out")) unlink(("out/" + name).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_harness::enter_scratch();
    program_harness::clean("out");
    mkdir("out", 0755);
    empty_out();
    program_harness::write_input("IN.PFH", data, size);
    const int dry = run({"pfhextract", "-q", "--dry-run", "-C", "out", "IN.PFH"});
    const int extracted = run({"pfhextract", "-q", "-C", "out", "IN.PFH"});
    const int to_stdout = run({"pfhextract", "-q", "-O", "--ignore-checks", "IN.PFH"});
    if (dry == 2 || extracted == 2 || to_stdout == 2 || dry != extracted) std::abort();
    // Nothing beside the input and the folder, and in the folder one file
    // under a safe name when extracted, none when refused.
    if (program::entries(".").size() != 2) std::abort();
    const std::set<std::string> out = program::entries("out");
    if (out.size() != (extracted == 0 ? 1u : 0u)) std::abort();
    if (!out.empty() && !safe(*out.begin())) std::abort();
    empty_out();
    if (run({"pfhextract", "-q", "--unpack", "-C", "out", "IN.PFH"}) == 2) std::abort();
    if (program::entries(".").size() != 2 || !only_safe_files("out")) std::abort();
    program_harness::clean("out");
    return 0;
}
