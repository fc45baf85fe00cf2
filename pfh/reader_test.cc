// Tests of the stream readers: the block returned, the header length, and
// where the stream stands afterwards with its end-of-file state, for every
// outcome; on real files, under allocation failures, and on a stream whose
// reads fail.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "tests/failing_heap.h"
#include "tests/failing_stream.h"
#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::header;
using pfh_bytes::header_of_length;
using pfh_bytes::item;

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

// What one call of a reader left.
struct Outcome {
    std::optional<std::string> block;  // the first `shown` bytes of the block, if any
    std::int16_t length = -99;         // what the reader stored (-99: untouched)
    long position = -1;
    bool eof = false;

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << "{block " << (o.block ? std::to_string(o.block->size()) + " bytes" : "null") << ", length " << o.length
       << ", position " << o.position << ", eof " << o.eof << "}";
    return os;
}

Outcome next(std::FILE* f) {
    Outcome o;
    std::uint8_t* b = pfh_next_header(f, &o.length);
    if (b != nullptr) o.block.emplace(reinterpret_cast<char*>(b), static_cast<std::size_t>(o.length));
    std::free(b);
    o.position = std::ftell(f);
    o.eof = std::feof(f) != 0;
    return o;
}

// `shown`: how many bytes of a pfh_read_header block to keep; the block
// holds at least that many.
Outcome read_header(std::FILE* f, std::size_t shown) {
    Outcome o;
    std::uint8_t* b = pfh_read_header(f, &o.length);
    if (b != nullptr) o.block.emplace(reinterpret_cast<char*>(b), shown);
    std::free(b);
    o.position = std::ftell(f);
    o.eof = std::feof(f) != 0;
    return o;
}

Outcome found(const std::string& block, long position, bool eof = false) {
    return {block, static_cast<std::int16_t>(block.size()), position, eof};
}
Outcome none(long position, bool eof) { return {std::nullopt, -99, position, eof}; }

class ReaderTest : public testing::Test {
  protected:
    void TearDown() override { failing_heap::fail_take(0); }
};

TEST_F(ReaderTest, IsHeader) {
    struct Case {
        std::string content;
        int result;
        long position;
    };
    for (const Case& c :
         {Case{"", 0, 0}, Case{bytes({0xAA}), 0, 1}, Case{bytes({0xAA, 0x56}), 0, 2},
          Case{bytes({0x55, 0xAA, 0}), 0, 2}, Case{bytes({0xAA, 0x55}), 1, 2}, Case{header({}), 1, 2}}) {
        File f(pfh_bytes::file_with(c.content));
        std::fseek(f.get(), 3, SEEK_SET);  // it seeks to the start itself
        EXPECT_EQ(pfh_is_header(f.get()), c.result) << c.content.size() << " bytes";
        EXPECT_EQ(std::ftell(f.get()), c.position);
    }
}

TEST_F(ReaderTest, NextHeaderShortestHeaderThenEndOfFile) {
    File f(pfh_bytes::file_with(header({})));
    EXPECT_EQ(next(f.get()), found(header({}), 5));
    EXPECT_EQ(next(f.get()), none(5, true));
}

TEST_F(ReaderTest, NextHeaderOutcomes) {
    const std::string h300 = header_of_length(300);
    const std::string h256 = header_of_length(256);
    const std::string h257 = header_of_length(257);
    const std::string longest = header_of_length(PFH_MAX_HEADER);
    const std::string garbage(1000, '\x11');
    const std::string cut = bytes({0xAA, 0x55}) + item(0x30, std::string(200, 'c')) + item(0x30, std::string(200, 'c'));
    struct Case {
        const char* what;
        std::string content;
        long entry;
        Outcome expected;
    };
    const Case cases[] = {
        {"four bytes left", bytes({0xAA, 0x55, 0, 0}), 0, none(4, true)},
        {"300-byte header, then more", h300 + header({}) + h300, 0, found(h300, 300)},
        {"terminator ends at byte 256", h256 + h300, 0, found(h256, 256)},
        {"terminator ends at byte 257", h257 + h300, 0, found(h257, 257)},
        {"header at the end of the file", h300 + h300, 300, found(h300, 600)},
        {"header of 256 bytes that ends the file", h256, 0, found(h256, 256)},
        {"bad magic, more than 256 bytes", garbage, 0, none(256, false)},
        {"bad magic near the end", garbage, 900, none(1000, true)},
        {"magic reversed", bytes({0x55, 0xAA, 0, 0, 0, 0}), 0, none(6, true)},
        {"cut off by the end of the file", h300 + cut, 300, none(300, false)},
        {"longest header", longest + h300, 0, found(longest, PFH_MAX_HEADER)},
        {"no terminator within 32512 bytes", header_of_length(PFH_MAX_HEADER + 8), 0, none(0, false)},
        {"ids with a zero low byte", header({item(0x0100, "a"), item(0x0200, "")}), 0,
         found(header({item(0x0100, "a"), item(0x0200, "")}), 12)},
        {"a zero id with a length does not end the walk", bytes({0xAA, 0x55}) + item(0, "zz") + pfh_bytes::kTerminator,
         0, found(bytes({0xAA, 0x55}) + item(0, "zz") + pfh_bytes::kTerminator, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        File f(pfh_bytes::file_with(c.content));
        std::fseek(f.get(), c.entry, SEEK_SET);
        EXPECT_EQ(next(f.get()), c.expected);
    }
}

TEST_F(ReaderTest, NextHeaderWalksAStreamOfHeadersBackToBack) {
    std::string all;
    std::vector<std::string> headers;
    for (std::size_t len : {5, 8, 255, 256, 257, 511, 512, 513, 1000, 30000, 40}) {
        headers.push_back(header_of_length(len, static_cast<char>('a' + headers.size())));
        all += headers.back();
    }
    File f(pfh_bytes::file_with(all));
    long position = 0;
    for (const std::string& h : headers) {
        position += static_cast<long>(h.size());
        ASSERT_EQ(next(f.get()), found(h, position));
    }
    EXPECT_EQ(next(f.get()), none(position, true));
}

// The outcomes of pfh_next_header from the entry position to the end of the
// stream.
std::vector<Outcome> next_until_end(std::FILE* f) {
    std::vector<Outcome> outcomes;
    for (int calls = 0; calls < 200 && std::feof(f) == 0; ++calls) {
        outcomes.push_back(next(f));
        if (!outcomes.back().block && outcomes.size() > 1 &&
            outcomes.back().position == outcomes[outcomes.size() - 2].position) {
            break;  // a header that cannot be read: nothing moves any more
        }
    }
    return outcomes;
}

// Headers of every shape (items stepped over that have the id 0 and a
// length, empty items, long ones), bytes without the magic between them, a
// header too long to return, and one cut off by the end: however large the
// stream's buffer, and wherever its end falls within a header, the outcomes
// are those of an unbuffered stream, which takes every byte by a read.
TEST_F(ReaderTest, NextHeaderIsTheSameWhereverTheStreamsBufferEnds) {
    const std::string content =
        header_of_length(300) + header({item(0, "ab"), item(7, ""), item(0x30, std::string(255, 'z'))}) +
        header_of_length(5) + std::string(300, '\x01') + header_of_length(700, 'q') +
        header({item(0x100, "\x00\x00"), item(1, "abcd")}) + header_of_length(32512, 'm') +
        header_of_length(32515, 'n') + header_of_length(40) + header_of_length(600).substr(0, 400);
    File reference(pfh_bytes::file_with(content));
    std::setvbuf(reference.get(), nullptr, _IONBF, 0);
    const std::vector<Outcome> expected = next_until_end(reference.get());
    ASSERT_GE(expected.size(), 10u);
    for (std::size_t size : {1, 2, 3, 5, 7, 64, 255, 256, 257, 299, 300, 301, 4096, 40000}) {
        SCOPED_TRACE(testing::Message() << "buffer of " << size << " bytes");
        File f(pfh_bytes::file_with(content));
        std::setvbuf(f.get(), nullptr, _IOFBF, size);
        EXPECT_EQ(next_until_end(f.get()), expected);
    }
}

// Bytes pushed back onto the stream are part of the next header.
TEST_F(ReaderTest, NextHeaderTakesBytesPushedBack) {
    const std::string first = header_of_length(8);
    const std::string second = header_of_length(300, 'b');
    File f(pfh_bytes::file_with(first + second));
    std::setvbuf(f.get(), nullptr, _IOFBF, 256);
    ASSERT_EQ(std::getc(f.get()), 0xAA);
    ASSERT_EQ(std::ungetc(0xAA, f.get()), 0xAA);
    EXPECT_EQ(next(f.get()), found(first, 8));
    ASSERT_EQ(std::getc(f.get()), 0xAA);
    ASSERT_EQ(std::ungetc(0xAA, f.get()), 0xAA);
    EXPECT_EQ(next(f.get()), found(second, 308));
    EXPECT_EQ(next(f.get()), none(308, true));

    // A byte pushed back in place of the one read lies outside the buffer.
    const std::string third = header_of_length(300, 'c');
    File g(pfh_bytes::file_with("\x01" + third.substr(1) + first));
    std::setvbuf(g.get(), nullptr, _IOFBF, 256);
    ASSERT_EQ(std::getc(g.get()), 0x01);
    ASSERT_EQ(std::ungetc(0xAA, g.get()), 0xAA);
    EXPECT_EQ(next(g.get()), found(third, 300));
    EXPECT_EQ(next(g.get()), found(first, 308));
}

TEST_F(ReaderTest, NextHeaderWithoutMemory) {
    // Every take fails in turn: the first ones give null with the stream at
    // the entry position; the last one (the exact block) gives the larger
    // block read, which begins with the header.
    const std::string h = header_of_length(1000);
    for (std::size_t n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "take " << n << " fails");
        File f(pfh_bytes::file_with(h + h));
        std::fseek(f.get(), 1000, SEEK_SET);
        failing_heap::fail_take(n);
        const Outcome o = next(f.get());
        const std::size_t takes = failing_heap::takes();
        failing_heap::fail_take(0);
        if (n > takes) {
            EXPECT_EQ(o, found(h, 2000));
            break;
        }
        if (o.block) {
            EXPECT_EQ(o, found(h, 2000));  // the exact block failed
        } else {
            EXPECT_EQ(o, none(1000, false));
        }
    }
}

TEST_F(ReaderTest, NextHeaderWithoutMemoryAtEndOfFileKeepsEndOfFile) {
    File f(pfh_bytes::file_with(header({})));
    next(f.get());
    EXPECT_EQ(next(f.get()), none(5, true));
    failing_heap::fail_take(1);
    EXPECT_EQ(next(f.get()), none(5, true));
}

TEST_F(ReaderTest, NextHeaderReadErrorOnceIsReadAgainFromTheStart) {
    const std::string h = header_of_length(600);
    failing_stream::Faults faults;
    faults.fail_offset = 400;
    faults.fail_count = 1;
    File f(failing_stream::open(h + h, faults));
    EXPECT_EQ(next(f.get()), found(h, 600));
    EXPECT_EQ(next(f.get()), found(h, 1200));
}

TEST_F(ReaderTest, NextHeaderReadErrorThatPersistsEnds) {
    const std::string h = header_of_length(600);
    failing_stream::Faults faults;
    faults.fail_offset = 400;
    faults.fail_count = -1;
    File f(failing_stream::open(h, faults));
    EXPECT_EQ(next(f.get()), none(0, false));
    EXPECT_NE(std::ferror(f.get()), 0);
}

TEST_F(ReaderTest, NextHeaderReadErrorAtTheFirstByte) {
    failing_stream::Faults faults;
    faults.fail_offset = 0;
    faults.fail_count = 1;
    File f(failing_stream::open(header({}), faults));
    EXPECT_EQ(next(f.get()), none(0, false));  // nothing read, too short for the magic
}

TEST_F(ReaderTest, ReadHeaderOutcomes) {
    const std::string h40 = header_of_length(40);
    const std::string body60(60, '\x77');
    const std::string h600 = header_of_length(600);
    const std::string runs_on = bytes({0xAA, 0x55}) + item(0x30, std::string(100, 'r'));
    struct Case {
        const char* what;
        std::string content;
        std::size_t shown;
        Outcome expected;
    };
    const Case cases[] = {
        {"40-byte header and 60 bytes of body", h40 + body60, 100, {h40 + body60, 40, 100, true}},
        {"600-byte header in a longer file",
         h600 + std::string(2000, 'b'),
         756,
         {h600 + std::string(156, 'b'), 600, 756, false}},
        {"file of exactly one block", h40 + std::string(460, 'b'), 500, {h40 + std::string(460, 'b'), 40, 500, false}},
        {"items run to the end of the file", runs_on, 0, none(0, false)},
        {"no magic", std::string(700, 'x'), 0, none(500, false)},
        {"one byte", bytes({0xAA}), 0, none(1, true)},
        {"just the magic", bytes({0xAA, 0x55}), 0, none(0, false)},
        {"ids with a zero low byte",
         header({item(0x0100, "a"), item(0x0200, "")}),
         12,
         {header({item(0x0100, "a"), item(0x0200, "")}), 12, 12, true}},
        {"a zero id with a length", header({item(0, "z")}), 9, {header({item(0, "z")}), 9, 9, true}},
        {"no terminator within 32767 bytes", header_of_length(PFH_MAX_BLOCK), 0, none(0, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        File f(pfh_bytes::file_with(c.content));
        EXPECT_EQ(read_header(f.get(), c.shown), c.expected);
    }
}

TEST_F(ReaderTest, ReadHeaderLengthMayBeNull) {
    const std::string h = header({item(1, "abcd")});
    File f(pfh_bytes::file_with(h));
    std::uint8_t* b = pfh_read_header(f.get(), nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), h.size()), h);
    std::free(b);
}

TEST_F(ReaderTest, ReadHeaderWithoutMemory) {
    const std::string h = header_of_length(1000);
    for (std::size_t n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "take " << n << " fails");
        File f(pfh_bytes::file_with(h));
        failing_heap::fail_take(n);
        const Outcome o = read_header(f.get(), 1000);
        const std::size_t takes = failing_heap::takes();
        failing_heap::fail_take(0);
        if (n > takes) {
            EXPECT_EQ(o, (Outcome{h, 1000, 1000, true}));
            break;
        }
        EXPECT_EQ(o, none(0, false));
    }
}

// Streams that cannot seek: a pipe holding `content` (at most what a pipe
// buffers, so the write never blocks), its writing end closed.
std::FILE* pipe_with(const std::string& content) {
    int fds[2];
    if (pipe(fds) != 0) return nullptr;
    EXPECT_EQ(write(fds[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fds[1]);
    return fdopen(fds[0], "rb");
}

// What a reader left on a stream that cannot tell its position.
struct PipeOutcome {
    std::optional<std::string> block;
    bool eof = false;
    bool error = false;
    int error_number = 0;  // errno when the error indicator is set

    bool operator==(const PipeOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PipeOutcome& o) {
    return os << "{block " << (o.block ? std::to_string(o.block->size()) + " bytes" : "null") << ", eof " << o.eof
              << ", error " << o.error << ", errno " << o.error_number << "}";
}

PipeOutcome piped(std::FILE* f, std::uint8_t* block, std::size_t shown) {
    PipeOutcome o;
    const int e = errno;
    if (block != nullptr) o.block.emplace(reinterpret_cast<char*>(block), shown);
    std::free(block);
    o.eof = std::feof(f) != 0;
    o.error = std::ferror(f) != 0;
    if (o.error) o.error_number = e;
    return o;
}

PipeOutcome next_on_pipe(std::FILE* f) {
    std::int16_t length = 0;
    errno = 0;
    std::uint8_t* b = pfh_next_header(f, &length);
    return piped(f, b, b != nullptr ? static_cast<std::size_t>(length) : 0);
}

// Null with the error indicator set; end of file too when the read met it.
const PipeOutcome kCannotSeek{std::nullopt, false, true, ESPIPE};
const PipeOutcome kCannotSeekAtEnd{std::nullopt, true, true, ESPIPE};

TEST_F(ReaderTest, NextHeaderOnAPipeReadsHeadersAndSaysWhenItCannotGoBack) {
    const std::string h300 = header_of_length(300);
    const std::string cut = bytes({0xAA, 0x55}) + item(0x30, std::string(200, 'c'));
    struct Case {
        const char* what;
        std::string content;
        std::vector<PipeOutcome> calls;
    };
    const Case cases[] = {
        {"headers, then the end",
         h300 + header({}),
         {{h300, false, false, 0}, {header({}), false, false, 0}, {std::nullopt, true, false, 0}}},
        {"a cut-off header", h300 + cut, {{h300, false, false, 0}, kCannotSeekAtEnd}},
        {"no terminator within 32512 bytes", header_of_length(PFH_MAX_HEADER + 8), {kCannotSeek}},
        // Bytes without the magic are consumed as on a file: no seek needed.
        {"no magic", std::string(300, 'x') + h300, {{std::nullopt, false, false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        File f(pipe_with(c.content));
        ASSERT_TRUE(f);
        for (const PipeOutcome& expected : c.calls) EXPECT_EQ(next_on_pipe(f.get()), expected);
    }
}

TEST_F(ReaderTest, NextHeaderOnAPipeWithoutMemoryPartWay) {
    File f(pipe_with(header_of_length(1000)));
    failing_heap::fail_take(2);  // the block grows past its first size
    EXPECT_EQ(next_on_pipe(f.get()), kCannotSeek);
}

TEST_F(ReaderTest, ReadHeaderAndIsHeaderOnAPipe) {
    const std::string h40 = header_of_length(40);
    {
        File f(pipe_with(h40 + "body"));  // one attempt, no seek
        std::int16_t length = 0;
        std::uint8_t* b = pfh_read_header(f.get(), &length);
        EXPECT_EQ(length, 40);
        EXPECT_EQ(piped(f.get(), b, 44), (PipeOutcome{h40 + "body", true, false, 0}));
    }
    struct Case {
        std::string content;
        PipeOutcome expected;
    };
    for (const Case& c : {Case{header_of_length(600), kCannotSeek},
                          Case{bytes({0xAA, 0x55}) + item(0x30, "runs on"), kCannotSeekAtEnd}}) {
        SCOPED_TRACE(c.content.size());
        File f(pipe_with(c.content));
        errno = 0;
        EXPECT_EQ(piped(f.get(), pfh_read_header(f.get(), nullptr), 0), c.expected);
    }
    File f(pipe_with(h40));
    errno = 0;
    EXPECT_EQ(pfh_is_header(f.get()), 0);
    EXPECT_EQ(piped(f.get(), nullptr, 0), kCannotSeek);
}

// A stream that cannot seek but is open for writing too: nothing may be
// written to it; errno tells what went wrong.
TEST_F(ReaderTest, NextHeaderNeverWritesToAStreamItCannotSeek) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const std::string cut = bytes({0xAA, 0x55}) + item(0x30, "cut");
    ASSERT_EQ(write(fds[1], cut.data(), cut.size()), static_cast<ssize_t>(cut.size()));
    shutdown(fds[1], SHUT_WR);
    File f(fdopen(fds[0], "r+b"));
    ASSERT_TRUE(f);
    std::int16_t length = 0;
    errno = 0;
    EXPECT_EQ(pfh_next_header(f.get(), &length), nullptr);
    EXPECT_EQ(errno, ESPIPE);
    char got = 0;
    EXPECT_EQ(recv(fds[1], &got, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
    close(fds[1]);
}

// A stream over bytes in memory that counts how often it is asked to seek
// or tell (each a system call on a file).
struct Counted {
    std::string bytes;
    long pos = 0;
    int seeks = 0;
};

std::FILE* open_counted(Counted* c) {
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buf, std::size_t n) -> ssize_t {
        auto* c = static_cast<Counted*>(cookie);
        const std::size_t left = c->bytes.size() - static_cast<std::size_t>(c->pos);
        const std::size_t count = n < left ? n : left;
        std::memcpy(buf, c->bytes.data() + c->pos, count);
        c->pos += static_cast<long>(count);
        return static_cast<ssize_t>(count);
    };
    io.seek = [](void* cookie, off64_t* offset, int whence) -> int {
        auto* c = static_cast<Counted*>(cookie);
        ++c->seeks;
        const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? c->pos : static_cast<long>(c->bytes.size());
        c->pos = base + static_cast<long>(*offset);
        *offset = c->pos;
        return 0;
    };
    return fopencookie(c, "rb", io);
}

// Headers found cost no seek and no tell; a failure goes back with one seek.
TEST_F(ReaderTest, NextHeaderFindsHeadersWithoutSeeking) {
    Counted c;
    const std::string h = header_of_length(300);
    for (int i = 0; i < 100; ++i) c.bytes += h;
    c.bytes += bytes({0xAA, 0x55}) + item(0x30, "cut");
    File f(open_counted(&c));
    ASSERT_TRUE(f);
    for (int i = 0; i < 100; ++i) {
        std::int16_t length = 0;
        std::uint8_t* b = pfh_next_header(f.get(), &length);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b), static_cast<std::size_t>(length)), h);
        std::free(b);
    }
    EXPECT_EQ(c.seeks, 0);
    EXPECT_EQ(next(f.get()), none(30000, false));  // the cut-off header: back at its start
    EXPECT_EQ(c.seeks, 2);                         // the seek back, and the test's ftell
}

}  // namespace
