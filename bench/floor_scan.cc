// floor_scan: the least a reader of DOS text could spend on FILE. It reads
// FILE in 128 KiB blocks and finds every line-end byte (carriage return) in
// them, then prints how many it found and a line feed.
//
//   floor_scan FILE
//
// Exit statuses: 0 done; 1 FILE could not be read or the count not written;
// 2 a usage error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/descriptor.h"
#include "base/write.h"
#include "bench/floor.h"

namespace {

constexpr const char* kProgram = "floor_scan";
constexpr char kCarriageReturn = '\r';

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor_scan FILE\n");
        return floor_io::kUsage;
    }
    base::Descriptor in(::open(argv[1], O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) floor_io::fail(kProgram, argv[1], errno);
    const floor_io::Block<char> block = floor_io::take<char>(floor_io::kBlock, kProgram);
    unsigned long long line_ends = 0;
    for (;;) {
        const ssize_t got = floor_io::read_some(in.get(), block.get(), floor_io::kBlock);
        if (got < 0) floor_io::fail(kProgram, argv[1], errno);
        if (got == 0) break;
        const char* p = block.get();
        const char* const end = p + got;
        while ((p = static_cast<const char*>(std::memchr(p, kCarriageReturn, static_cast<std::size_t>(end - p)))) !=
               nullptr) {
            ++line_ends;
            ++p;
        }
    }
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%llu\n", line_ends);
    if (const int e = base::write_all(STDOUT_FILENO, line, static_cast<std::size_t>(n)); e != 0) {
        floor_io::fail(kProgram, "standard output", e);
    }
    return 0;
}
