// floor_split: the least a splitter could spend on splitting FILE into the
// pieces that pfhsplit writes. It reads FILE in 128 KiB blocks and writes it
// out in order as the pieces listed in SIZES, each to a new file of its own,
// KX__0000.PFH, KX__0001.PFH, ..., with one write each (none for a piece of
// 0 bytes). It does not look at the bytes: the piece sizes are those of the
// archive files a real run left (one decimal size a line).
//
//   floor_split SIZES FILE
//
// Exit statuses: 0 done; 1 a file could not be read, created or written, or
// the sizes do not add up to FILE's size (then no piece is written); 2 a
// usage error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/descriptor.h"
#include "base/write.h"
#include "bench/floor.h"

namespace {

constexpr const char* kProgram = "floor_split";
constexpr std::size_t kMostPieces = 10000;  // KX__0000.PFH to KX__9999.PFH

struct Sizes {
    floor_io::Block<std::size_t> at;
    std::size_t count = 0;
};

Sizes read_sizes(const char* path) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) floor_io::fail(kProgram, path, errno);
    Sizes sizes{floor_io::take<std::size_t>(kMostPieces, kProgram)};
    char line[64];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        unsigned long long size = 0;
        if (!floor_io::parse_count(line, &size)) floor_io::fail(kProgram, path, "not a size a line");
        if (sizes.count == kMostPieces) floor_io::fail(kProgram, path, "more than 10000 sizes");
        sizes.at[sizes.count++] = static_cast<std::size_t>(size);
    }
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error) floor_io::fail(kProgram, path, "read error");
    return sizes;
}

void set_piece_name(std::size_t number, char* name) {
    for (int place = 7; place >= 4; --place, number /= 10) {
        name[place] = static_cast<char>('0' + number % 10);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_split SIZES FILE\n");
        return floor_io::kUsage;
    }
    const char* input_name = argv[2];
    const Sizes sizes = read_sizes(argv[1]);

    base::Descriptor in(::open(input_name, O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) floor_io::fail(kProgram, input_name, errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) floor_io::fail(kProgram, input_name, errno);
    std::size_t total = 0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < sizes.count; ++i) {
        total += sizes.at[i];
        if (sizes.at[i] > largest) largest = sizes.at[i];
    }
    if (total != static_cast<std::size_t>(st.st_size)) {
        floor_io::fail(kProgram, argv[1], "the sizes do not add up to the file's size");
    }

    // A piece is always whole in the buffer: when fewer bytes are left than
    // it needs, the rest moves to the front and a block is read behind it.
    const std::size_t capacity = floor_io::kBlock + largest;
    const floor_io::Block<char> buffer = floor_io::take<char>(capacity, kProgram);
    std::size_t start = 0;
    std::size_t end = 0;
    char name[] = "KX__0000.PFH";
    for (std::size_t number = 0; number < sizes.count; ++number) {
        const std::size_t size = sizes.at[number];
        while (end - start < size) {
            if (capacity - end < floor_io::kBlock) {
                std::memmove(buffer.get(), buffer.get() + start, end - start);
                end -= start;
                start = 0;
            }
            const ssize_t got = floor_io::read_some(in.get(), buffer.get() + end, floor_io::kBlock);
            if (got < 0) floor_io::fail(kProgram, input_name, errno);
            if (got == 0) floor_io::fail(kProgram, input_name, "the file ended early");
            end += static_cast<std::size_t>(got);
        }
        set_piece_name(number, name);
        base::Descriptor out(::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (out.get() < 0) floor_io::fail(kProgram, name, errno);
        if (const int e = base::write_all(out.get(), buffer.get() + start, size); e != 0) {
            floor_io::fail(kProgram, name, e);
        }
        if (const int e = out.close(); e != 0) floor_io::fail(kProgram, name, e);
        start += size;
    }
    return 0;
}
