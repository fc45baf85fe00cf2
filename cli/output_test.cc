// Tests of the safe making of output files: what is in the folder before and
// after commit(), the no-overwrite and symlink rules, the kept permissions,
// and what is left after a failure or a signal.
#include "cli/output.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/program.h"

namespace {

using Kind = cli::OutputFile::Temporary;
using Names = std::set<std::string>;
using program::entries;

// A null stream, which an OutputFile in error has, counts as a failed write, so a test may call
// this without asking error() first. fwrite only fills the stream's buffer: true does not mean
// that the bytes have reached the file yet.
bool write_bytes(cli::OutputFile& f, const std::string& bytes) {
    return f.stream() != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f.stream()) == bytes.size();
}

// lstat reports on a symlink itself, so a link left in place cannot pass for a file with its
// target's mode. A missing entry gives 0, which no test expects.
unsigned mode_of(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the umask for one test.
class Umask {
  public:
    // The umask belongs to the whole process, and umask() tells the old value only by setting a
    // new one, so that value is kept here for the destructor to put back.
    explicit Umask(mode_t mask) : old_(umask(mask)) {}
    ~Umask() { umask(old_); }

  private:
    mode_t old_;
};

// Each TEST_P below runs once for each kind of temporary file. The folder is a member, and gtest
// makes a new fixture object for each run, so no run sees another's entries.
class OutputFileTest : public testing::TestWithParam<Kind> {
  protected:
    std::string path(const std::string& name) const { return dir_.file(name); }
    program::TempDir dir_;
};

TEST_P(OutputFileTest, AppearsOnlyWhenComplete) {
    // 0666 less 027 is 0640, which differs from the temporary file's 0600, so the check after
    // commit() can tell that the mode was really changed.
    const Umask mask(027);
    cli::OutputFile f(path("OUT.PFH"), GetParam());
    ASSERT_EQ(f.error(), 0);
    ASSERT_TRUE(write_bytes(f, "header and body"));
    const Names during = entries(dir_.path());
    // An unnamed file has no entry in any folder, so the listing stays empty even though the file
    // is open and written to.
    if (f.unnamed()) {
        EXPECT_TRUE(during.empty());
    } else {
        ASSERT_EQ(during.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test. The prefix
        // has 9 characters and the random ending 6, 15 in all.
        EXPECT_EQ(during.begin()->rfind(".OUT.PFH.", 0), 0u) << *during.begin();
        EXPECT_EQ(during.begin()->size(), std::string(".OUT.PFH.").size() + 6);
        EXPECT_EQ(mode_of(path(*during.begin())), 0600u);  // private until complete
    }
    EXPECT_EQ(GetParam() == Kind::kNamed, !f.unnamed());
    ASSERT_EQ(f.commit(false), 0);
    EXPECT_EQ(f.error(), 0);
    EXPECT_EQ(f.stream(), nullptr);
    EXPECT_EQ(program::files(dir_.path()), (std::map<std::string, std::string>{{"OUT.PFH", "header and body"}}));
    EXPECT_EQ(entries(dir_.path()), Names{"OUT.PFH"});
    EXPECT_EQ(mode_of(path("OUT.PFH")), 0640u);  // 0666 less the umask
    EXPECT_EQ(f.commit(false), EBADF);           // once only
}

TEST_P(OutputFileTest, ATimeSetBeforeCommitStays) {
    // The second round replaces this file and the first makes a new name, so both ways of putting
    // a file in place are tried.
    program::write_file(path("old"), "old");
    for (const bool replace : {false, true}) {
        cli::OutputFile f(path(replace ? "old" : "new"), GetParam());
        ASSERT_TRUE(write_bytes(f, "body"));
        // The flush has to come before futimens: bytes still in the buffer would be written by
        // commit(), and that write would set the modification time to now.
        ASSERT_EQ(std::fflush(f.stream()), 0);
        const timespec times[2] = {{1798761600, 0}, {1798761600, 0}};
        ASSERT_EQ(futimens(fileno(f.stream()), times), 0);
        ASSERT_EQ(f.commit(replace), 0);
        struct stat st {};
        ASSERT_EQ(stat(path(replace ? "old" : "new").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1798761600) << replace;
    }
    EXPECT_EQ(program::files(dir_.path()), (std::map<std::string, std::string>{{"old", "body"}, {"new", "body"}}));
}

TEST_P(OutputFileTest, LeftUncommittedLeavesNothing) {
    {
        // The inner block ends the object's life before the folder is listed, since it is the
        // destructor that has to remove the temporary file.
        cli::OutputFile f(path("OUT.PFH"), GetParam());
        ASSERT_TRUE(write_bytes(f, "half"));
    }
    EXPECT_TRUE(entries(dir_.path()).empty());
}

TEST_P(OutputFileTest, NeverReplacesWithoutBeingAsked) {
    program::write_file(path("foreign"), "foreign");
    program::write_file(path("file"), "old");
    // A relative target is resolved from the link's own folder, so this one reaches the file made
    // above, while the next link points to nothing.
    ASSERT_EQ(symlink("foreign", path("link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    for (const char* name : {"file", "link", "dangling", "folder"}) {
        cli::OutputFile f(path(name), GetParam());
        ASSERT_TRUE(write_bytes(f, "new"));
        EXPECT_EQ(f.commit(false), EEXIST) << name;
        EXPECT_EQ(f.error(), EEXIST) << name;
    }
    // The comparison is with the exact set of names, so a temporary file left by any of the four
    // failed commits would show here as well as a lost entry.
    EXPECT_EQ(entries(dir_.path()), (Names{"foreign", "file", "link", "dangling", "folder"}));
    // The contents are read through symlinks: "link" shows the text of its target. The dangling
    // link and the folder have no contents to show and are absent.
    EXPECT_EQ(program::files(dir_.path()),
              (std::map<std::string, std::string>{{"foreign", "foreign"}, {"file", "old"}, {"link", "foreign"}}));
    // Nothing may have been put inside the folder either, as a move to a folder's path would do.
    EXPECT_TRUE(entries(path("folder")).empty());
}

TEST_P(OutputFileTest, ReplacingKeepsTheModeAndNeverFollowsALink) {
    program::write_file(path("file"), "old");
    // Under the umask set below a new file gets 0644, so 0640 afterwards can only be the old
    // file's mode. In the same way the 0600 of "foreign" would show on "link" if the mode were
    // taken from the link's target.
    ASSERT_EQ(chmod(path("file").c_str(), 0640), 0);
    program::write_file(path("foreign"), "foreign");
    ASSERT_EQ(chmod(path("foreign").c_str(), 0600), 0);
    ASSERT_EQ(symlink("foreign", path("link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    const Umask mask(022);
    for (const char* name : {"file", "link", "dangling"}) {
        cli::OutputFile f(path(name), GetParam());
        ASSERT_TRUE(write_bytes(f, std::string("new ") + name));
        EXPECT_EQ(f.commit(true), 0) << name;
    }
    EXPECT_EQ(entries(dir_.path()), (Names{"file", "foreign", "link", "dangling"}));
    EXPECT_EQ(program::files(dir_.path()),
              (std::map<std::string, std::string>{
                  {"file", "new file"}, {"foreign", "foreign"}, {"link", "new link"}, {"dangling", "new dangling"}}));
    EXPECT_EQ(mode_of(path("file")), 0640u);
    EXPECT_EQ(mode_of(path("link")), 0644u);  // a new regular file, not the link's target's mode
    EXPECT_EQ(mode_of(path("dangling")), 0644u);
    EXPECT_EQ(mode_of(path("foreign")), 0600u);
}

TEST_P(OutputFileTest, ReplacingDropsSetIdBitsAndKeepsTheOwnerWhereAllowed) {
    program::write_file(path("file"), "old");
    // 06750 is set-user-id (04000), set-group-id (02000) and 0750. Only the bits in 0777 may pass
    // to the new file, which leaves 0750.
    ASSERT_EQ(chmod(path("file").c_str(), 06750), 0);
    // Giving a file to another user needs privilege, so a foreign owner is tried only as root. The
    // two ids are plain numbers and need no account. Any other user can only find the file still
    // his own.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path("file").c_str(), 4321, 8765), 0);
    }
    cli::OutputFile f(path("file"), GetParam());
    ASSERT_TRUE(write_bytes(f, "new"));
    ASSERT_EQ(f.commit(true), 0);
    struct stat st {};
    ASSERT_EQ(lstat(path("file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
    } else {
        EXPECT_EQ(st.st_uid, geteuid());
    }
}

TEST_P(OutputFileTest, AFolderIsNotReplaced) {
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    cli::OutputFile f(path("folder"), GetParam());
    ASSERT_TRUE(write_bytes(f, "new"));
    // With `replace` a folder gives EISDIR; without it the same folder gives EEXIST, as any entry
    // does.
    EXPECT_EQ(f.commit(true), EISDIR);
    EXPECT_EQ(entries(dir_.path()), Names{"folder"});
}

// Only a regular file or a symlink is replaced: a FIFO, a device or a socket
// put at the name while the file is written is found at commit() and left as
// it was, with nothing of the file left behind. The device is a null device
// made in the test's own folder.
TEST_P(OutputFileTest, NothingButAFileOrALinkIsReplaced) {
    struct Case {
        const char* name;
        unsigned kind;
    };
    for (const Case c : {Case{"fifo", S_IFIFO}, Case{"null", S_IFCHR}, Case{"socket", S_IFSOCK}}) {
        SCOPED_TRACE(c.name);
        const std::string at = path(c.name);
        cli::OutputFile f(at, GetParam());
        ASSERT_TRUE(write_bytes(f, "new"));
        // The name is still free when the file is begun. The entry is made only afterwards, so it
        // is commit() that has to find it, not the constructor.
        EXPECT_EQ(cli::occupant(AT_FDCWD, at.c_str()), cli::Occupant::kNone);
        int made = -1;
        int sock = -1;
        if (c.kind == S_IFIFO) made = mkfifo(at.c_str(), 0644);
        if (c.kind == S_IFCHR) made = mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3));
        if (c.kind == S_IFSOCK) {
            sock = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // sun_path is a short fixed array and copy() adds no terminator. A path strictly
            // shorter than the array leaves at least one of the zeros from `addr{}` to end it.
            ASSERT_LT(at.size(), sizeof addr.sun_path);
            at.copy(addr.sun_path, at.size());
            made = bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        }
        // Making a device needs privilege. Without it this case is passed over: `f` goes
        // uncommitted and the folder is empty again for the next one.
        if (made != 0 && c.kind == S_IFCHR) continue;  // mknod not allowed here
        ASSERT_EQ(made, 0);
        EXPECT_EQ(f.occupant(), cli::Occupant::kOther);
        EXPECT_EQ(f.commit(true), cli::kNotReplaceable);
        struct stat st {};
        ASSERT_EQ(lstat(at.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
        if (c.kind == S_IFCHR) {
            EXPECT_EQ(st.st_rdev, makedev(1, 3));
        }
        // Closing a bound socket does not remove its entry, so the listing below still has to show
        // it.
        if (sock >= 0) close(sock);
        EXPECT_EQ(entries(dir_.path()), Names{c.name});
        // The next round expects to find its own entry alone in the folder.
        ASSERT_EQ(unlink(at.c_str()), 0);
    }
    // What the others are, as occupant() tells them.
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    // A link to a folder has to count as a link, kReplaceable, and not as kFolder: this shows that
    // the link is not followed.
    ASSERT_EQ(symlink("folder", path("link").c_str()), 0);
    ASSERT_EQ(symlink("missing", path("dangling").c_str()), 0);
    program::write_file(path("file"), "old");
    EXPECT_EQ(cli::occupant(AT_FDCWD, path("folder").c_str()), cli::Occupant::kFolder);
    EXPECT_EQ(cli::occupant(AT_FDCWD, path("link").c_str()), cli::Occupant::kReplaceable);
    EXPECT_EQ(cli::occupant(AT_FDCWD, path("dangling").c_str()), cli::Occupant::kReplaceable);
    EXPECT_EQ(cli::occupant(AT_FDCWD, path("file").c_str()), cli::Occupant::kReplaceable);
    EXPECT_EQ(cli::occupant(AT_FDCWD, path("missing").c_str()), cli::Occupant::kNone);
}

TEST_P(OutputFileTest, NamesThatCannotBeMade) {
    struct Case {
        std::string path;
        int error;
    };
    // An empty path names nothing (ENOENT). A path ending in a slash, "." or ".." names a folder
    // (EISDIR). The last case uses a regular file where a folder is needed (ENOTDIR).
    const Case cases[] = {
        {"", ENOENT},
        {path("no/such/OUT.PFH"), ENOENT},
        {path("x") + "/", EISDIR},
        {dir_.path() + "/.", EISDIR},
        {dir_.path() + "/..", EISDIR},
        {path("file/OUT.PFH"), ENOTDIR},
    };
    // The cases above hold only paths, so it is enough that the file exists before the loop uses
    // them.
    program::write_file(path("file"), "f");
    for (const Case& c : cases) {
        cli::OutputFile f(c.path, GetParam());
        EXPECT_EQ(f.error(), c.error) << c.path;
        EXPECT_EQ(f.stream(), nullptr) << c.path;
        // commit() on a file that could not be made gives the constructor's error again, so a
        // caller who checks only commit() still learns the cause.
        EXPECT_EQ(f.commit(false), c.error) << c.path;
    }
    EXPECT_EQ(entries(dir_.path()), Names{"file"});
}

// A child makes an output file, writes to it and is ended by `signo`;
// nothing may be left.
void ended_by_signal(const std::string& dir, Kind kind, int signo) {
    const pid_t pid = fork();
    // A failed ASSERT leaves only this helper. The calling test goes on with its next signal.
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit no_core{0, 0};  // SIGQUIT would leave a core file
        setrlimit(RLIMIT_CORE, &no_core);
        cli::OutputFile f(dir + "/OUT.PFH", kind);
        // The flush makes sure that the file holds data when the signal comes. _exit runs no
        // destructors, so nothing but the signal's handling can have cleaned up.
        if (f.error() != 0 || std::fputs("partial", f.stream()) < 0 || std::fflush(f.stream()) != 0) _exit(1);
        raise(signo);
        // Reached only if the signal did not end the child. The parent then sees an ordinary exit,
        // and WIFSIGNALED fails.
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The child has to die of the signal itself: a handler that cleaned up and then exited with a
    // status would hide from a shell why the program ended.
    EXPECT_EQ(WTERMSIG(status), signo);
    EXPECT_TRUE(entries(dir).empty()) << signo;
}

TEST_P(OutputFileTest, AnEndingSignalLeavesNothing) {
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ended_by_signal(dir_.path(), GetParam(), signo);
}

// Made relative to a folder's descriptor, the file lands in that folder
// though its path now names another (renamed away, a symlink put in its
// place), both temporary forms; a name that is not one name is refused.
TEST_P(OutputFileTest, MadeInTheFolderOpenedWhateverBecomesOfItsPath) {
    ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("elsewhere").c_str(), 0755), 0);
    // The descriptor stands for the folder itself, not for its path, so it stays good through the
    // rename below.
    const int folder = open(path("out").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    {
        cli::OutputFile f(folder, "OUT.PFH", "out/OUT.PFH", GetParam());
        ASSERT_EQ(f.error(), 0);
        ASSERT_TRUE(write_bytes(f, "body"));
        // The swap comes between the making of the file and commit(). A commit that went by path
        // would now land in "elsewhere".
        ASSERT_EQ(rename(path("out").c_str(), path("moved").c_str()), 0);
        ASSERT_EQ(symlink("elsewhere", path("out").c_str()), 0);
        EXPECT_EQ(f.path(), "out/OUT.PFH");
        EXPECT_EQ(f.commit(false), 0);
    }
    EXPECT_EQ(entries(path("moved")), Names{"OUT.PFH"});
    EXPECT_EQ(program::read_file(path("moved/OUT.PFH")), "body");
    EXPECT_EQ(entries(path("elsewhere")), Names{});
    // These three are refused for the name alone, though the folder is good. The last listing
    // shows that they left nothing in it.
    EXPECT_EQ(cli::OutputFile(folder, "a/b", "a/b", GetParam()).error(), EINVAL);
    EXPECT_EQ(cli::OutputFile(folder, "..", "..", GetParam()).error(), EISDIR);
    EXPECT_EQ(cli::OutputFile(folder, "", "", GetParam()).error(), ENOENT);
    // The folder's descriptor stays the caller's, so the test closes it, and only after every
    // OutputFile using it is gone.
    close(folder);
    EXPECT_EQ(entries(path("moved")), Names{"OUT.PFH"});
}

INSTANTIATE_TEST_SUITE_P(Temporary, OutputFileTest, testing::Values(Kind::kUnnamedWherePossible, Kind::kNamed),
                         [](const testing::TestParamInfo<Kind>& info) {
                             // The returned word ends each test's name, as in
                             // "Temporary/OutputFileTest.AFolderIsNotReplaced/Named", so a failure
                             // tells which kind it was.
                             return info.param == Kind::kNamed ? std::string("Named") : std::string("Unnamed");
                         });

TEST(OutputFile, EvenSigkillLeavesNothingOfAnUnnamedFile) {
    program::TempDir dir;
    // The probe shows whether unnamed files work here. When it is unnamed it adds no entry to the
    // folder, which has to be empty after the child's end. SIGKILL cannot be handled, so a named
    // file would stay behind.
    cli::OutputFile probe(dir.file("probe"));
    if (!probe.unnamed()) GTEST_SKIP() << "this file system has no unnamed temporary files";
    ended_by_signal(dir.path(), Kind::kUnnamedWherePossible, SIGKILL);
}

}  // namespace
