// Tests of writing a whole buffer: where the bytes go, and how far a write
// that fails came.
#include "base/write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string contents(int fd) {
    std::string out(4096, '\0');
    const ssize_t n = pread(fd, out.data(), out.size(), 0);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// At the offset, which moves on; or at a given offset, which the
// descriptor's own offset does not follow.
TEST(WriteAll, WritesAtTheOffsetOrAtTheOneGiven) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const int fd = fileno(f);
    EXPECT_EQ(base::write_all(fd, "abcdef", 6), 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 6);
    std::size_t written = 99;
    EXPECT_EQ(base::write_all(fd, "XY", 2, 1, &written), 0);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 6);
    EXPECT_EQ(base::write_all(fd, "gh", 2), 0);
    EXPECT_EQ(contents(fd), "aXYdefgh");
    std::fclose(f);
}

// A write that takes part of the buffer and then fails: the part is
// counted, and the failure and errno are the failed write's.
TEST(WriteAll, CountsWhatWasWrittenBeforeAFailure) {
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_NONBLOCK | O_CLOEXEC), 0);
    const int capacity = fcntl(pipe_ends[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const std::string bytes(static_cast<std::size_t>(capacity) + 1000, 'p');
    std::size_t written = 0;
    EXPECT_EQ(base::write_all(pipe_ends[1], bytes.data(), bytes.size(), base::kAtOffset, &written), EAGAIN);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(written, static_cast<std::size_t>(capacity));
    close(pipe_ends[0]);
    close(pipe_ends[1]);

    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    written = 99;
    EXPECT_EQ(base::write_all(full, "x", 1, base::kAtOffset, &written), ENOSPC);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(base::write_all(full, "", 0), 0);  // nothing to write is no failure
    close(full);
}

}  // namespace
