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
// classify() tells what an input is, by the one rule every modern tool
// shares (stated in full in docs/pfh-format.md, "How the tools read a
// file"): empty; not a PFH file (no whole header found: in the whole file,
// or in the first PFH_MAX_HEADER bytes of an input that cannot seek); a
// single PFH file (one header, then its body, or a lone header whose body
// was lost); or a directory (headers back to back), damaged where bytes lie
// before or between headers. The caller may force the kind.
//
// Every input ends: one that is not a regular file is read up to a limit
// (set_max_input, 4 GiB by default); a temporary copy of a pipe holds at
// most the limit and one byte more, which tells that the input went on.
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
    // Takes the open descriptor `fd` (not standard input's: closed with the
    // object, or at once when this fails), named `name`. Returns 0 or the
    // error number; a folder gives EISDIR.
    int open_descriptor(int fd, const std::string& name);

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

    // The most bytes read of an input that is not a regular file.
    static constexpr std::uint64_t kDefaultMaxInput = std::uint64_t{4} << 30;
    void set_max_input(std::uint64_t bytes) { max_input_ = bytes; }
    // The offset at which a walk of this input stops (Walker::stop_at):
    // the limit for an input that is not a regular file, else none.
    std::uint64_t limit() const { return regular() ? ~std::uint64_t{0} : max_input_; }
    // Whether a temporary copy stopped at the limit (the input went on).
    bool stopped() const { return stopped_; }

    // Goes back to the start. A stream that cannot seek is first copied,
    // from where it stands to its end (or the limit), into an unnamed
    // temporary file that replaces it. Returns 0 or the error number.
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
    bool stopped_ = false;
    std::uint64_t max_input_ = kDefaultMaxInput;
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
    // A single file that is its header alone and whose body was lost.
    bool body_lost = false;
    // A directory that does not begin with a header: the offset of the
    // first header found (or of a header the input's end cuts off).
    std::uint64_t first_header = 0;
    bool cut_off = false;  // that header is cut off, and no whole one was found
    // The input went on past the limit before its kind could be told: it
    // is to be reported, stopped_text(stopped_at).
    std::uint64_t stopped_at = 0;
    int error = 0;  // a read error's number (the kind is then meaningless)
    // For an input that cannot seek and was not copied: the bytes read from
    // it to tell its kind (the stream stands behind them), for a Walker to
    // begin with.
    std::vector<std::uint8_t> head;

    // For a single PFH file whose size does not match: "file size: stored
    // 70, computed 74", "file size missing", or "body missing: stored size
    // 70, file holds 52 bytes".
    std::string size_failure() const;
};

// Tells the kind of `input` (see the top of the file) and leaves it at its
// start; an input that cannot seek is copied into a temporary file when it
// begins with a header, else walked from `head`. With Forced::directory
// nothing is read and the input is left where it stands.
Classified classify(Input& input, Forced forced = Forced::none);

// "N bytes at offset 0 are not a header": the damage of a directory that
// does not begin with a header, as a verdict.
std::string damaged_start_text(const Classified& c);

}  // namespace reading

#endif  // READING_INPUT_H_
