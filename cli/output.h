// output.h: making an output file so that no one loses data by it.
//
// An OutputFile is written in full under no name, or under a hidden
// temporary name, in the folder of its final name, and appears under that
// name only when it is complete:
//
// - The temporary file is unnamed (O_TMPFILE) where the file system allows
//   it, so that nothing is left behind even by SIGKILL or a power cut.
//   Elsewhere it is ".NAME.XXXXXX" in the same folder (NAME cut to 200
//   bytes), removed on every failure, when the OutputFile goes, and on
//   SIGINT, SIGTERM, SIGHUP and SIGQUIT (where those are not handled by the
//   program already). While an OutputFile is being made, SIGXFSZ is ignored,
//   so a file size limit makes a write fail (EFBIG) instead of ending the
//   program.
// - commit() flushes the file, has it written to the disk (fsync) and then
//   links it in under its final name. Without `replace` this fails with
//   EEXIST when any entry has the name already: a file, a folder, or a
//   symlink, dangling or not, which is never followed. With `replace` the
//   file is renamed over a regular file or a symlink (the link itself,
//   never its target); a folder is not replaced (EISDIR), nor is any other
//   kind of entry: a FIFO, a device, a socket (kNotReplaceable). What is at
//   the name is looked at (occupant()) just before the rename, relative to
//   the folder's descriptor; an entry put there by another process between
//   that look and the rename is replaced all the same, as no rename can be
//   made to depend on the kind of what it replaces.
// - The file's permissions: those of the regular file it replaces (the
//   permission bits 0777 only, never set-user-id, set-group-id or sticky),
//   and that file's owner and group as far as the system lets this process
//   give them; otherwise 0666 less the umask. Until commit() the temporary
//   file is readable by its owner only.
//
// Failures are errno values (0 is success); the tool shows
// "prog: NAME: strerror(error)".
#ifndef CLI_OUTPUT_H_
#define CLI_OUTPUT_H_

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "base/descriptor.h"

namespace cli {

// A program that writes to standard output what it reads from a file would,
// when standard output is that very file (`prog FILE >> FILE`), read back
// what it wrote, without end or into a wrong result; it refuses that before
// it writes anything, as cat does.

// True when standard output is a regular file and the file open on `fd` is
// that same file (the same device and inode).
bool is_standard_output(int fd);

// The first of `files` (as named on the command line, "-" for standard
// input) that is standard output, after "PROG: FILE: is standard output
// too, not read" on standard error; null when there is none.
const std::string* input_is_output(const char* program, const std::vector<std::string>& files);

// What is at a name, as far as replacing it goes: nothing, an entry that
// may be replaced (a regular file or a symlink, dangling or not, never
// followed), a folder, or an entry of another kind (a FIFO, a device, a
// socket), which is never replaced.
enum class Occupant { kNone, kReplaceable, kFolder, kOther };

// What is at `name` relative to the folder open on `folder` (or a path
// relative to the current folder with AT_FDCWD), not following a symlink.
// kNone also when it cannot be looked at: the making of the file then tells
// why.
Occupant occupant(int folder, const char* name);

// commit(true)'s error for an entry at the name that is neither a regular
// file, a symlink nor a folder.
inline constexpr int kNotReplaceable = ENOTSUP;

class OutputFile {
  public:
    enum class Temporary {
        kUnnamedWherePossible,
        kNamed,  // always a named temporary file (as where O_TMPFILE is missing)
    };

    // Begins the file that is to appear as `path`. error() tells whether the
    // temporary file could be made.
    explicit OutputFile(std::string path, Temporary kind = Temporary::kUnnamedWherePossible);
    // Begins the file that is to appear as `name` (one name, no slash) in the
    // folder open on `folder` (its own descriptor, kept; not closed here):
    // every create, link and rename is made relative to that descriptor, so
    // that the file lands in that folder whatever becomes of its path
    // meanwhile. `path` is how messages name the file.
    OutputFile(int folder, std::string name, std::string path, Temporary kind = Temporary::kUnnamedWherePossible);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~OutputFile();

    // 0 while the file is open for writing and after a commit() that
    // succeeded, else why it could not be made or put in place.
    int error() const { return error_; }
    // The file, open for reading and writing in binary mode ("w+b"); null
    // when error() is not 0 or after commit(). Whatever else the file is to
    // have is set before commit(): its times, say, with futimens on
    // fileno(stream()) once the stream is flushed.
    std::FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }
    // True when the temporary file has no name.
    bool unnamed() const { return unnamed_; }
    // What is at the final name now.
    Occupant occupant() const { return cli::occupant(folder_, name_.c_str()); }

    // Puts the complete file in place as described above, and closes it.
    // Returns 0, or the error; on an error nothing is left of the file and
    // whatever had the name before is unchanged.
    int commit(bool replace);

  private:
    void open_temporary(Temporary kind);
    int link_unnamed(bool replace);
    int rename_named(bool replace);
    void discard();

    std::string path_;
    std::string name_;             // the final name within the folder
    std::string temp_name_;        // the named temporary file's name, when it has one
    base::Descriptor own_folder_;  // the folder, when this OutputFile opened it (O_PATH)
    int folder_ = -1;              // the folder: own_folder_ or the caller's
    std::FILE* stream_ = nullptr;
    int slot_ = -1;         // the signal handler's record of the temporary name
    unsigned mode_ = 0666;  // the permissions a new file gets (0666 less the umask)
    bool unnamed_ = false;
    int error_ = 0;
};

}  // namespace cli

#endif  // CLI_OUTPUT_H_
