// floor_records: the least a lister of fixed-size records could spend on
// FILE. It reads FILE in 128 KiB blocks, counts the whole records of
// RECORD_SIZE bytes in what it read (a partial last record is left over, as
// the listers leave it) and, as it goes, writes OUTPUT_BYTES bytes in all to
// standard output from a buffer prepared before it starts: the records read
// so far earn their share of the output, written in 128 KiB pieces, and the
// rest follows at the end. The bytes are lines of dots; only their number is
// the lister's.
//
//   floor_records RECORD_SIZE OUTPUT_BYTES FILE
//
// Exit statuses: 0 done; 1 FILE could not be read or standard output not
// written; 2 a usage error.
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

constexpr const char* kProgram = "floor_records";
constexpr std::size_t kLine = 64;

// Writes output up to `due` bytes in all, in whole pieces of the prepared
// buffer unless `finish` asks for the last, shorter one too.
void write_output(const char* buffer, unsigned long long due, bool finish, unsigned long long* written) {
    while (due - *written >= floor_io::kBlock || (finish && due > *written)) {
        const unsigned long long left = due - *written;
        const std::size_t piece = left < floor_io::kBlock ? static_cast<std::size_t>(left) : floor_io::kBlock;
        if (const int e = base::write_all(STDOUT_FILENO, buffer, piece); e != 0) {
            floor_io::fail(kProgram, "standard output", e);
        }
        *written += piece;
    }
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long record_size = 0;
    unsigned long long output_bytes = 0;
    if (argc != 4 || !floor_io::parse_count(argv[1], &record_size) || record_size == 0 ||
        !floor_io::parse_count(argv[2], &output_bytes)) {
        std::fprintf(stderr, "usage: floor_records RECORD_SIZE OUTPUT_BYTES FILE\n");
        return floor_io::kUsage;
    }
    const char* input_name = argv[3];
    base::Descriptor in(::open(input_name, O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) floor_io::fail(kProgram, input_name, errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) floor_io::fail(kProgram, input_name, errno);
    const unsigned long long records = static_cast<unsigned long long>(st.st_size) / record_size;

    const floor_io::Block<char> output = floor_io::take<char>(floor_io::kBlock, kProgram);
    std::memset(output.get(), '.', floor_io::kBlock);
    for (std::size_t i = kLine - 1; i < floor_io::kBlock; i += kLine) output[i] = '\n';
    const floor_io::Block<char> block = floor_io::take<char>(floor_io::kBlock, kProgram);

    unsigned long long bytes_read = 0;
    unsigned long long written = 0;
    for (;;) {
        const ssize_t got = floor_io::read_some(in.get(), block.get(), floor_io::kBlock);
        if (got < 0) floor_io::fail(kProgram, input_name, errno);
        if (got == 0) break;
        bytes_read += static_cast<unsigned long long>(got);
        unsigned long long done = bytes_read / record_size;
        if (done > records) done = records;
        if (records > 0) {
            // done * output_bytes / records, without overflowing
            const unsigned long long due = output_bytes / records * done + output_bytes % records * done / records;
            write_output(output.get(), due, false, &written);
        }
    }
    write_output(output.get(), output_bytes, true, &written);
    return 0;
}
