// Tests of reading a run of bytes at an offset: the whole run across short
// reads, fewer at the end, and an error told from the end.
#include "base/read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ReadAt, TheRunOrWhatTheFileHolds) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const int fd = fileno(f);
    ASSERT_EQ(pwrite(fd, "0123456789", 10, 0), 10);
    ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
    std::string to(8, '-');
    EXPECT_EQ(base::read_at(fd, to.data(), 4, 5), 4u);
    EXPECT_EQ(to, "5678----");
    EXPECT_EQ(base::read_at(fd, to.data(), 8, 6), 4u);  // the end of the file
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(to.substr(0, 4), "6789");
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3);  // the offset stays
    std::fclose(f);

    int pipe_ends[2];  // a pipe cannot be read at an offset
    ASSERT_EQ(pipe(pipe_ends), 0);
    EXPECT_EQ(base::read_at(pipe_ends[0], to.data(), 4, 0), 0u);
    EXPECT_EQ(errno, ESPIPE);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

}  // namespace
