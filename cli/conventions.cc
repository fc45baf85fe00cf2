// conventions.cc: what every modern tool does the same way at its edges
// (see conventions.h).
#include "cli/conventions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/escape.h"
#include "pfhtools/version.h"

namespace cli {

int write_out(const char* program, const std::string& text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0) return 0;
    const int e = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(e));
    return kUsageStatus;
}

int write_version(const char* program) {
    return write_out(program, std::string(program) + " " + pfhtools::kVersion +
                                  "\n"
                                  "Copyright (c) 2026 the pfhtools developers\n"
                                  "License MIT: <https://opensource.org/licenses/MIT>\n"
                                  "This is free software: you are free to change and redistribute it.\n"
                                  "There is NO WARRANTY, to the extent permitted by law.\n");
}

int try_help(const char* program) {
    std::fprintf(stderr, "Try '%s --help'.\n", program);
    return kUsageStatus;
}

int usage_error(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return try_help(program);
}

void file_message(const char* program, const std::string& file, const std::string& message) {
    std::fprintf(stderr, "%s: %s: %s\n", program, escape(file).c_str(), message.c_str());
}

void file_error(const char* program, const std::string& file, int error) {
    file_message(program, file, std::strerror(error));
}

int finish(const char* program, int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    const int e = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(e));
    return kUsageStatus;
}

int finish(const char* program, int status, int write_error) {
    if (write_error == 0) return finish(program, status);
    std::fflush(stdout);
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(write_error));
    return kUsageStatus;
}

std::string count_of(std::uint64_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace cli
