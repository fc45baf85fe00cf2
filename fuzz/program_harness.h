// program_harness.h: runs a program's main, compiled under another name,
// in-process on one input file in a scratch folder, with standard output
// going to /dev/null (or, on request, kept for the target to check), and
// tells the target what the run left there.
//
// The programs work on fixed names in the current folder, so the harness
// makes a scratch folder the current one. libFuzzer's own paths (corpus
// folders, artifact prefix, dictionary) may be given relative to the folder
// it was started in: LLVMFuzzerInitialize below makes them absolute before
// libFuzzer reads them, so that new corpus entries and crash reports land
// where they were asked for. The scratch folder is removed at exit.
//
// Include this header in exactly one file of a fuzz target: it defines
// LLVMFuzzerInitialize.
#ifndef FUZZ_PROGRAM_HARNESS_H_
#define FUZZ_PROGRAM_HARNESS_H_

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/entries.h"

namespace program_harness {

// The folder libFuzzer was started in and the scratch folder, absolute.
inline std::string& start_folder() {
    static std::string folder;
    return folder;
}

inline std::string& scratch_folder() {
    static std::string folder;
    return folder;
}

inline std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return start_folder() + "/" + path;
}

// Removes every entry of the folder `path` (not its subfolders' contents:
// the programs make none), then the folder.
inline void remove_folder(const std::string& path) {
    for (const std::string& name : program::entries(path)) {
        const std::string full = path + "/" + name;
        if (unlink(full.c_str()) != 0) rmdir(full.c_str());
    }
    rmdir(path.c_str());
}

inline void remove_scratch() {
    if (!scratch_folder().empty()) remove_folder(scratch_folder());
}

// Makes a scratch folder the current one and silences standard output.
inline void enter_scratch() {
    static bool done = false;
    if (done) return;
    done = true;
    if (start_folder().empty()) {
        char here[4096];
        if (getcwd(here, sizeof here) == nullptr) std::abort();
        start_folder() = here;
    }
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pfhfuzz.XXXXXX";
    if (mkdtemp(templ.data()) == nullptr || chdir(templ.c_str()) != 0) std::abort();
    scratch_folder() = templ;
    std::atexit(remove_scratch);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

inline void write_input(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (f == nullptr) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Standard input: a pipe that holds `bytes` and then ends.
inline void stdin_with(const char* bytes) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const std::size_t n = std::char_traits<char>::length(bytes);
    if (write(fds[1], bytes, n) != static_cast<ssize_t>(n)) std::abort();
    close(fds[1]);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
}

// A file without a name that holds what the program writes to standard
// output between capture_stdout() and captured_stdout().
inline int capture_file() {
    static std::FILE* const file = std::tmpfile();  // kept open to the end
    if (file == nullptr) std::abort();
    return fileno(file);
}

inline void capture_stdout() {
    std::fflush(stdout);
    const int fd = capture_file();
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
    if (dup2(fd, STDOUT_FILENO) < 0) std::abort();
    std::clearerr(stdout);
}

// What the program wrote since capture_stdout(); standard output goes to
// /dev/null again.
inline std::string captured_stdout() {
    std::fflush(stdout);
    const int fd = capture_file();
    std::string out;
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return out;
}

// Every regular file in the current folder but `except`, name to contents.
inline std::map<std::string, std::string> files(const std::string& except) {
    std::map<std::string, std::string> found;
    for (const std::string& name : program::entries(".")) {
        struct stat st {};
        if (name == except || lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string& bytes = found[name];
        if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
            char buf[65536];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
            std::fclose(f);
        }
    }
    return found;
}

// Removes every file in the current folder except `keep`.
inline void clean(const std::string& keep) {
    for (const std::string& name : program::entries(".")) {
        if (name != keep) unlink(name.c_str());
    }
}

// Runs a program's `main` on `words` (its name first) as a process of its
// own would start: argv ends with a null pointer, and getopt starts afresh.
inline int run_main(int (*main)(int, char**), std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    optind = 0;
    return main(static_cast<int>(words.size()), argv.data());
}

// libFuzzer's options whose values are paths.
inline constexpr const char* kPathFlags[] = {"-artifact_prefix=",    "-exact_artifact_path=", "-dict=",
                                             "-merge_control_file=", "-features_dir=",        "-mutation_graph_file="};

// `arg` with every path in it made absolute.
inline std::string absolute_argument(const std::string& arg) {
    if (arg.empty() || arg[0] != '-') return absolute(arg);
    for (const char* flag : kPathFlags) {
        const std::size_t n = std::strlen(flag);
        if (arg.compare(0, n, flag) == 0) {
            return std::string(flag) + absolute(arg.substr(n));
        }
    }
    static constexpr std::string_view kSeeds = "-seed_inputs=";
    if (arg.compare(0, kSeeds.size(), kSeeds) == 0) {
        std::string value = arg.substr(kSeeds.size()), out(kSeeds);
        if (!value.empty() && value[0] == '@') return out + "@" + absolute(value.substr(1));
        for (std::size_t start = 0; start <= value.size();) {
            std::size_t comma = value.find(',', start);
            if (comma == std::string::npos) comma = value.size();
            if (start > 0) out += ",";
            out += absolute(value.substr(start, comma - start));
            start = comma + 1;
        }
        return out;
    }
    return arg;
}

}  // namespace program_harness

// Makes libFuzzer's paths absolute, and gives the artifacts (crash reports)
// the folder it was started in when no prefix is asked for, before it reads
// its options.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) std::abort();
    program_harness::start_folder() = here;
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    bool has_prefix = false;
    for (int i = 0; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        if (arg.rfind("-artifact_prefix=", 0) == 0 || arg.rfind("-exact_artifact_path=", 0) == 0) {
            has_prefix = true;
        }
        args.push_back(i == 0 ? arg : program_harness::absolute_argument(arg));
    }
    if (!has_prefix) args.insert(args.begin() + 1, "-artifact_prefix=" + std::string(here) + "/");
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
    return 0;
}

#endif  // FUZZ_PROGRAM_HARNESS_H_
