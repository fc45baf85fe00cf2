// program_harness.h: runs a program's main, compiled under another name,
// in-process on one input file in a scratch folder, with standard output
// going to /dev/null.
#ifndef FUZZ_PROGRAM_HARNESS_H_
#define FUZZ_PROGRAM_HARNESS_H_

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace program_harness {

// Makes a scratch folder the current one and silences standard output.
inline void enter_scratch() {
    static bool done = false;
    if (done) return;
    done = true;
    char templ[] = "/tmp/pfhfuzz.XXXXXX";
    if (mkdtemp(templ) == nullptr || chdir(templ) != 0) std::abort();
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

// Removes every file in the current folder except `keep`.
inline void clean(const std::string& keep) {
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name != keep) unlink(name.c_str());
        }
        closedir(d);
    }
}

}  // namespace program_harness

#endif  // FUZZ_PROGRAM_HARNESS_H_
