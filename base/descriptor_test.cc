// Tests of the owned descriptor: closed once, when its owner goes or takes
// another, and never when given up.
#include "base/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <gtest/gtest.h>

namespace {

int open_null() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(Descriptor, ClosesWhatItHoldsOnce) {
    int first = -1;
    {
        base::Descriptor d(open_null());
        first = d.get();
        ASSERT_TRUE(is_open(first));
        base::Descriptor moved(std::move(d));
        EXPECT_EQ(d.get(), -1);
        EXPECT_EQ(moved.get(), first);
        moved = base::Descriptor(open_null());  // the first one is closed
        EXPECT_FALSE(is_open(first));
        const int second = moved.get();
        EXPECT_EQ(moved.close(), 0);
        EXPECT_FALSE(is_open(second));
        EXPECT_EQ(moved.close(), 0);  // none held
    }

    base::Descriptor kept(open_null());
    const int fd = kept.release();
    kept.reset();
    EXPECT_TRUE(is_open(fd));
    close(fd);

    base::Descriptor stale(fd);  // closed behind its back: close() says so
    EXPECT_EQ(stale.close(), EBADF);
    EXPECT_EQ(stale.get(), -1);
}

}  // namespace
