// Tests of copying a body while summing it: the sum against a plain
// byte-by-byte one, and the copy's bytes, length and failures.
#include "cli/copy.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/write.h"
#include "pfh/format.h"

namespace {

std::uint16_t plain_sum(std::uint16_t sum, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) sum = static_cast<std::uint16_t>(sum + p[i]);
    return sum;
}

// `n` bytes, random but for a run of 0xff that makes every 16-bit lane wrap.
std::vector<std::uint8_t> bytes_of(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> v(n);
    for (std::uint8_t& b : v) b = static_cast<std::uint8_t>(random());
    for (std::size_t i = 0; i < n && i < 70000; ++i) v[i] = 0xff;
    return v;
}

// Every length around the sum's blocks, from every alignment, carried on
// from a sum that is not 0.
TEST(ByteSum, AgreesWithAPlainSum) {
    const std::vector<std::uint8_t> data = bytes_of(3 * 4096 + 64, 1);
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t n : {0u, 1u, 7u, 4095u, 4096u, 4097u, 8191u, 8192u, 2 * 4096u + 333u, 3 * 4096u + 48u}) {
            SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(n));
            EXPECT_EQ(pfh_format::byte_sum(data.data() + offset, n, 0xfedc),
                      plain_sum(0xfedc, data.data() + offset, n));
        }
    }
    const std::vector<std::uint8_t> large = bytes_of(5'000'000, 2);
    EXPECT_EQ(pfh_format::byte_sum(large.data(), large.size()), plain_sum(0, large.data(), large.size()));
}

std::string read_all(int fd) {
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// A file of `content` open for reading at `offset`.
int file_at(const std::string& content, off_t offset) {
    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(base::write_all(fileno(f), content.data(), content.size()), 0);
    const int fd = dup(fileno(f));
    std::fclose(f);
    EXPECT_EQ(lseek(fd, offset, SEEK_SET), offset);
    return fd;
}

// From where the input stands to its end, in several blocks and in none.
TEST(CopySumming, CopiesTheRestAndSumsIt) {
    const std::vector<std::uint8_t> data = bytes_of(2 * cli::kCopyBlock + 777, 3);
    const std::string content(data.begin(), data.end());
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{300}, cli::kCopyBlock, content.size()}) {
        SCOPED_TRACE(from);
        const int in = file_at(content, static_cast<off_t>(from));
        FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        const cli::Copied c = cli::copy_summing(in, fileno(out));
        EXPECT_EQ(c.error, 0);
        EXPECT_EQ(c.length, content.size() - from);
        EXPECT_EQ(c.sum, plain_sum(0, data.data() + from, data.size() - from));
        lseek(fileno(out), 0, SEEK_SET);
        EXPECT_TRUE(read_all(fileno(out)) == content.substr(from));
        close(in);
        std::fclose(out);
    }
}

// An input longer than the limit: the copy ends at the read that passes it,
// which is neither written nor counted; an input of the limit's length is
// copied whole.
TEST(CopySumming, EndsAtAReadPastTheLimit) {
    const std::string content(2 * cli::kCopyBlock + 777, 'l');
    struct Case {
        std::uint64_t limit;
        bool over;
        std::uint64_t length;
    };
    for (const Case& k : {Case{content.size(), false, content.size()},
                          Case{content.size() - 1, true, 2 * cli::kCopyBlock}, Case{cli::kCopyBlock - 1, true, 0}}) {
        SCOPED_TRACE(k.limit);
        const int in = file_at(content, 0);
        FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        const cli::Copied c = cli::copy_summing(in, fileno(out), k.limit);
        EXPECT_EQ(c.error, 0);
        EXPECT_EQ(c.over, k.over);
        EXPECT_EQ(c.length, k.length);
        EXPECT_EQ(c.sum, plain_sum(0, reinterpret_cast<const std::uint8_t*>(content.data()), k.length));
        lseek(fileno(out), 0, SEEK_SET);
        EXPECT_TRUE(read_all(fileno(out)) == content.substr(0, k.length));
        close(in);
        std::fclose(out);
    }
}

// A read that fails after some bytes: those are written, and the failure is
// the reading's. The peer of a stream socket goes away with bytes it never
// read, so the bytes sent before are read and then the connection is reset.
TEST(CopySumming, ReadErrorAfterSomeBytes) {
    int s[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
    const std::string sent(20000, 'r');  // well within the socket's buffer
    ASSERT_EQ(base::write_all(s[1], sent.data(), sent.size()), 0);
    ASSERT_EQ(write(s[0], "x", 1), 1);  // left unread by the peer
    close(s[1]);
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const cli::Copied c = cli::copy_summing(s[0], fileno(out));
    EXPECT_EQ(c.error, ECONNRESET);
    EXPECT_TRUE(c.read);
    EXPECT_EQ(c.length, sent.size());
    lseek(fileno(out), 0, SEEK_SET);
    EXPECT_TRUE(read_all(fileno(out)) == sent);
    close(s[0]);
    std::fclose(out);
}

// A write that fails: the failure is the writing's.
TEST(CopySumming, WriteError) {
    const int in = file_at(std::string(5000, 'w'), 0);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const cli::Copied c = cli::copy_summing(in, full);
    EXPECT_EQ(c.error, ENOSPC);
    EXPECT_FALSE(c.read);
    EXPECT_EQ(base::write_all(full, "x", 1), ENOSPC);
    close(in);
    close(full);
}

}  // namespace
