// Tests of the files of a FOLDER operand: which entries, in which order,
// and that nothing but a regular file or a folder below is followed.
#include "cli/folder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program.h"

namespace {

struct Seen {
    std::vector<std::string> files, errors;
};

Seen walk(const std::string& path, bool recurse, int* status) {
    Seen seen;
    *status = cli::for_each_file(
        path, recurse,
        [&](int folder, const std::string& entry, const std::string& shown) {
            struct stat st {};
            // The entry is named relative to its folder's descriptor.
            EXPECT_EQ(fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0) << shown;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << shown;
            seen.files.push_back(shown);
        },
        [&](const std::string& shown, int error) { seen.errors.push_back(shown + ": " + std::to_string(error)); });
    return seen;
}

TEST(Folder, RegularFilesInNameOrderAndNothingFollowed) {
    program::TempDir dir;
    const std::string top = dir.file("dl");
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    program::TempDir outside;
    program::write_file(outside.file("secret.PFH"), "s");
    ASSERT_EQ(mkdir(outside.file("far").c_str(), 0755), 0);
    program::write_file(outside.file("far/deep.PFH"), "d");
    for (const char* name : {"b.PFH", "A.PFH", "a.PFH", "sub/c.PFH", "sub/sub/d.PFH", "z.PFH"}) {
        const std::string path = top + "/" + name;
        if (path.find("sub/") != std::string::npos) mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
        program::write_file(path, name);
    }
    // None of these is a file of the folder: a link to a file or a folder
    // (inside it or out), a dangling link, a FIFO (opening it would wait),
    // a device, a socket.
    ASSERT_EQ(symlink("a.PFH", (top + "/link.PFH").c_str()), 0);
    ASSERT_EQ(symlink(outside.file("secret.PFH").c_str(), (top + "/out.PFH").c_str()), 0);
    ASSERT_EQ(symlink(outside.file("far").c_str(), (top + "/far").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (top + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", (top + "/loop").c_str()), 0);
    ASSERT_EQ(mkfifo((top + "/fifo.PFH").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (top + "/zero").c_str()), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = top + "/sock";
    if (socket_path.size() < sizeof address.sun_path) {
        socket_path.copy(address.sun_path, socket_path.size());
        EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    close(sock);

    int status = -1;
    Seen flat = walk(top, false, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(flat.files, (std::vector<std::string>{top + "/A.PFH", top + "/a.PFH", top + "/b.PFH", top + "/z.PFH"}));
    EXPECT_TRUE(flat.errors.empty());
    Seen deep = walk(top + "/", true, &status);  // one '/' between, however given
    EXPECT_EQ(status, 0);
    EXPECT_EQ(deep.files, (std::vector<std::string>{top + "/A.PFH", top + "/a.PFH", top + "/b.PFH", top + "/sub/c.PFH",
                                                    top + "/sub/sub/d.PFH", top + "/z.PFH"}));
    EXPECT_TRUE(deep.errors.empty());

    EXPECT_EQ(cli::for_each_file(top + "/a.PFH", false, {}, {}), ENOTDIR);
    EXPECT_EQ(cli::for_each_file(top + "/none", false, {}, {}), ENOENT);
}

}  // namespace
