// output_to.cc: "-o FILE" (see output_to.h).
#include "cli/output_to.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/conventions.h"
#include "cli/error.h"
#include "cli/output.h"

namespace cli {
namespace {

// Whether the entry at `path` (not followed) is a regular file that one of
// `inputs` reads.
bool is_an_input(const std::string& path, const std::vector<std::string>& inputs) {
    // Device and inode are compared, so an input is found under another spelling, through a
    // symlink or by a hard link. `path` itself is not followed: a symlink to an input is no input,
    // as replacing the link leaves its target alone.
    struct stat at {};
    if (lstat(path.c_str(), &at) != 0 || !S_ISREG(at.st_mode)) return false;
    for (const std::string& input : inputs) {
        struct stat st {};
        const int got = input == "-" ? fstat(STDIN_FILENO, &st) : stat(input.c_str(), &st);
        if (got == 0 && st.st_dev == at.st_dev && st.st_ino == at.st_ino) return true;
    }
    return false;
}

int refuse(const char* program, const std::string& path, const char* why) {
    file_message(program, path, why);
    return kUsageStatus;
}

}  // namespace

const char* in_the_way(const std::string& path, bool replace) {
    switch (occupant(AT_FDCWD, path.c_str())) {
        case Occupant::kNone: return nullptr;
        case Occupant::kFolder: return "a folder (not replaced, even with --force)";
        case Occupant::kOther: return "not a regular file (not replaced, even with --force)";
        case Occupant::kReplaceable: break;
    }
    return replace ? nullptr : "exists already (use --force to replace it)";
}

OutputTo::OutputTo() = default;
OutputTo::~OutputTo() = default;

int OutputTo::begin(const char* program, const std::string& path, const std::vector<std::string>& inputs, bool force,
                    bool headers) {
    input_ = is_an_input(path, inputs);
    if (input_ && !headers) return refuse(program, path, "is a FILE read, and the output is no PFH file: not replaced");
    // An input may be replaced without --force, but only headers get this far.
    replace_ = force || input_;
    // Asked before anything is made. finish() asks again after a failed commit, as an entry may
    // have appeared meanwhile.
    if (const char* why = in_the_way(path, replace_)) return refuse(program, path, why);
    file_ = std::make_unique<OutputFile>(path);
    if (file_->error() != 0) {
        file_error(program, path, file_->error());
        return kUsageStatus;
    }
    // Text still in the buffer would otherwise go into the new file after dup2.
    std::fflush(stdout);
    // Descriptor 1 now shares the temporary file's open description, so what is printed lands in
    // the file that commit() puts in place.
    if (dup2(fileno(file_->stream()), STDOUT_FILENO) < 0) {
        file_error(program, path, errno_or_eio());
        return kUsageStatus;
    }
    // A file, not a terminal: written in blocks.
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    return 0;
}

int OutputTo::finish(const char* program, int status, int write_error) {
    // Cleared so that an older errno is not taken for the flush's. The tool's own first error goes
    // before one found here.
    errno = 0;
    int error = write_error;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && error == 0) error = errno_or_eio();
    if (error != 0) {
        file_error(program, file_->path(), error);
        return kUsageStatus;
    }
    // Returning without commit() leaves the temporary file to the OutputFile's destructor.
    if (status >= kUsageStatus) return status;
    if (status != 0 && input_) {
        // Not an input read in part in place of the whole.
        file_message(program, file_->path(), "left as it was: not every FILE was read whole");
        return status;
    }
    if (const int e = file_->commit(replace_); e != 0) {
        if (const char* why = in_the_way(file_->path(), replace_)) return refuse(program, file_->path(), why);
        file_error(program, file_->path(), e);
        return kUsageStatus;
    }
    return status;
}

}  // namespace cli
