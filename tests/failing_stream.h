// failing_stream.h: a read-only stdio stream over bytes in memory whose reads
// fail on demand, for the paths where a read stops on an error rather than
// at the end of the file. Built with glibc's fopencookie.
#ifndef TESTS_FAILING_STREAM_H_
#define TESTS_FAILING_STREAM_H_

#include <cstdio>
#include <string>

namespace failing_stream {

// When reads fail: a read whose range reaches the byte at `fail_offset`
// delivers the bytes before it and then fails, `fail_count` times (each a
// separate read call); after that, reads succeed again. A fail_count of -1
// fails for ever.
struct Faults {
    long fail_offset = -1;
    int fail_count = 0;
    bool writable = false;  // writes go into the bytes; else every write fails
    // When not -1, a write whose range reaches this byte stores the bytes
    // before it and then fails, and so does every later write.
    long write_fail_offset = -1;
};

// A stream opened for reading ("rb", or "r+b" when writable) over `bytes`,
// seekable, with the given faults. The stream is unbuffered, so each fread
// reaches the faults. When `contents` is not null, it receives the bytes as
// they are when the stream is closed. Close it with std::fclose.
std::FILE* open(const std::string& bytes, Faults faults, std::string* contents = nullptr);

}  // namespace failing_stream

#endif  // TESTS_FAILING_STREAM_H_
