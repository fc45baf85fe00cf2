// callshow: lists the call signs of a call log file, ten to a line, and how
// many it listed.
//
// A call log file is a plain sequence of 7-byte records, each a call sign of
// at most six characters ended by a zero byte. The log ends at the end of the
// file, at a partial last record, or at the first record whose first byte is
// zero; nothing behind it is read.
//
// Exit statuses: 0 after the count line; 1 without an argument, when the file
// cannot be opened, or when standard output could not be written.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pfhtools/version.h"

namespace {

constexpr std::size_t kRecordSize = 7;
constexpr long kCallsPerLine = 10;
constexpr int kFailure = 1;

}  // namespace

int main(int argc, char** argv) {
    std::printf("callshow v%s    Copyright (c) 2026 the pfhtools developers\n", pfhtools::kVersion);
    if (argc < 2) {
        std::fprintf(stderr, "usage: callshow <CL file>\n");
        return kFailure;
    }
    const char* path = argv[1];
    std::printf("File : %s\n", path);
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "File %s could not be opened.\n", path);
        return kFailure;
    }

    std::array<char, kRecordSize> call{};
    long count = 0;
    while (std::fread(call.data(), 1, call.size(), file) == call.size() && call[0] != '\0') {
        std::printf("%-6.6s ", call.data());
        if (++count % kCallsPerLine == 0) std::printf("\n");
    }
    std::fclose(file);
    std::printf("\n%ld calls in log.\n", count);

    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "callshow: cannot write standard output: %s\n", std::strerror(errno));
        return kFailure;
    }
    return 0;
}
