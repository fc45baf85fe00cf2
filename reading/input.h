// input.h: opening a file a modern tool reads, and telling its kind.
//
// A FILE argument names a file, or is "-" for standard input. Input owns
// the stream it opened (standard input is never closed) and knows whether
// the stream can seek: a pipe cannot, so everything that reads an input
// counts offsets itself and never asks the stream. Opening never waits: a
// FIFO is opened without waiting for a writer (with none, it reads as
// empty), and a terminal never becomes the program's controlling one.
//
// A tool that reads a FILE whole can take a named FILE only when it is a
// regular file (open_regular): a FIFO or a device may never end. The file
// is checked on the descriptor that was opened, so it cannot be swapped
// for another between the check and the reading. "-" is standard input,
// whatever it is: the user chose it.
//
// A PFH file is one of two kinds:
//   - a single PFH file: one header, then the file's body;
//   - a directory: headers stored back to back (PFHDIR.PFH, the archive
//     files of pfhsplit).
// classify() decides, by one rule that every modern tool shares:
//   1. --single or --directory, where given, decides (Forced);
//   2. else a file that begins with a header whose "file size" item (a
//      signed 32-bit number) is the file's length is a single PFH file;
//   3. else a file that holds that header and nothing else, or in which
//      another header is found after the first one (right behind it, or
//      later: looking at every byte, as salvage does), is a directory,
//      damaged where bytes lie between headers;
//   4. else it is a single PFH file, a damaged one.
// An empty file, and one that does not begin with a header, are told as
// such (with --directory, nothing is read: the walk tells).
//
// Telling the kind of an input that cannot seek means copying it into a
// temporary file, and a device or pipe may never end (/dev/zero, `yes |`).
// So only an input that begins with a header is copied whole; one that is
// empty or does not begin with a header is told from its first bytes alone,
// and nothing of it but those bytes is read. --single reads the header at
// offset 0 and looks for no other.
#ifndef READING_INPUT_H_
#define READING_INPUT_H_

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace reading {

struct Opened {
    int error = 0;             // an error number (a folder gives EISDIR), or 0
    bool not_regular = false;  // a named FILE that is not a regular file: refused, not opened
};

class Input {
  public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    Input(Input&& other) noexcept;
    Input& operator=(Input&& other) noexcept;
    ~Input();

    // Opens `path` ("-": standard input) for reading. Returns 0, or the
    // error number when it cannot be opened; a folder gives EISDIR.
    int open(const std::string& path);
    // The same, but a named FILE that is neither a regular file nor a
    // folder is refused (not_regular) and the object left closed.
    Opened open_regular(const std::string& path);
    // Opens `entry` of the folder open as `folder`, never following a
    // symbolic link there; a file that is not regular is refused as by
    // open_regular. `label` is the name it goes by (name()), as shown.
    Opened open_in(int folder, const std::string& entry, const std::string& label);

    std::FILE* stream() const { return stream_; }
    // The name as given on the command line.
    const std::string& name() const { return name_; }
    // Whether the stream can go back to its start (a regular file or a
    // block device).
    bool seekable() const { return seekable_; }
    // What the opened file is (its type, device and inode, size), as it
    // was opened; for a temporary copy made by rewind(), still the original.
    const struct stat& status() const { return status_; }
    bool regular() const { return S_ISREG(status_.st_mode); }

    // Goes back to the start. A stream that cannot seek is first copied,
    // from where it stands to its end, into an unnamed temporary file that
    // replaces it. Returns 0 or the error number.
    int rewind();
    // The same for a stream of which `head` has been read already: a
    // stream that cannot seek is copied, `head` first, into an unnamed
    // temporary file that replaces it; the copy then holds `head` and, with
    // `whole`, everything that follows it.
    int rewind_after(const std::uint8_t* head, std::size_t size, bool whole);

  private:
    int open(const std::string& path, bool regular_only, bool* refused);
    // Takes over `fd`, just opened for reading (or standard input's).
    int adopt(int fd, bool regular_only, bool* refused);
    void close();
    std::FILE* stream_ = nullptr;
    bool owned_ = false;
    bool seekable_ = false;
    struct stat status_ {};
    std::string name_;
};

enum class Kind { empty, not_pfh, single, directory };
enum class Forced { none, single, directory };

struct Classified {
    Kind kind = Kind::empty;
    // For a file that begins with a header: its "file size" item (signed),
    // when it has one, and the file's length.
    bool has_size = false;
    std::int64_t stored_size = 0;
    std::uint64_t length = 0;
    // Whether the stored size is the file's length.
    bool size_matches = false;
    int error = 0;  // a read error's number (the kind is then meaningless)
    // For an input that cannot seek and does not begin with a header: the
    // bytes read from it to tell so (the stream stands behind them), for a
    // Walker to begin with.
    std::vector<std::uint8_t> head;

    // For a single PFH file whose size does not match: "file size: stored
    // 70, computed 74", or "file size missing".
    std::string size_failure() const;
};

// Tells the kind of `input` (see the top of the file) and leaves it at its
// start; an input that cannot seek is copied into a temporary file, whole
// only when it begins with a header. With Forced::directory nothing is
// read and the input is left where it stands.
Classified classify(Input& input, Forced forced = Forced::none);

}  // namespace reading

#endif  // READING_INPUT_H_
