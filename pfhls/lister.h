// lister.h: the listing of every FILE: the reading of each FILE, the rows
// written as they are read or kept to be put in order, and the output.
//
// list() is the one place where a FILE is read: it is opened, its kind
// told, and it is walked with reading::Walker; every header goes to the Lister,
// every stretch that is not a header is reported on standard error, and the
// file's status comes back.
//
// Unsorted, the Lister writes rows as they come, so memory stays constant.
// Sorted, reversed or with --latest, each row is kept in compact form until
// finish(): 32 bytes, whatever the header holds (the FILE, offset and length
// of its header, its file number and upload time, and a number key or the
// first 8 bytes of a text key), and 4 more for its place in the order. Text
// keys alike in those bytes are told apart by their next 8, read again from
// the FILE, and so on. With no filter, only the key's item is looked for;
// rows already in order are not sorted. finish() reads the headers again in
// batches of rows in their new order, each batch read in file order (pread,
// headers near one another in one read) into a bounded buffer and rendered
// from there, so every FILE stays open until then, and one that cannot seek
// (a pipe) is first spooled to an unnamed temporary file.
// With --latest a header takes the place of the one kept for its file
// number unless that one's upload time is later (chosen in finish(), from
// the rows sorted by file number); the filters then choose among the latest
// headers. The page of --html (html::Page) takes its rows as they come, or
// in order from finish(), and is written at the end; every report on
// standard error about a FILE goes to the page too (message()), and with
// no FILE read at all there is no page.
#ifndef PFHLS_LISTER_H_
#define PFHLS_LISTER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pfhls/options.h"
#include "reading/input.h"

namespace html {
class Page;
}

namespace pfhls {

class Downloads;
class FittedTable;
struct Fields;
struct Local;
struct Place;

// Exit statuses: every file read whole; some damage found (bytes skipped, a
// header cut off or running over others, a single file of the wrong size;
// the listing still printed); a usage error, or a file that could not be
// opened or read.
inline constexpr int kWhole = 0;
inline constexpr int kSkipped = 1;
inline constexpr int kTrouble = 2;

class Lister {
  public:
    // `downloads`: the folder of --have, or null.
    Lister(const Options& o, const Downloads* downloads);
    ~Lister();
    Lister(const Lister&) = delete;
    Lister& operator=(const Lister&) = delete;

    // One header of the FILE files[file_index]: written at once, or kept.
    void add(std::size_t file_index, std::string_view file, std::uint64_t offset, const std::uint8_t* header,
             std::size_t length);

    // The header added last, at `offset` of files[file_index], runs over
    // others (the walk's runs_over step): with --pfh and --latest, it is
    // left out, and said so.
    void ran_over(std::size_t file_index, std::uint64_t offset);

    // Rows are kept: the FILE files[file_index] that `input` reads is to
    // stay open until finish().
    void keep_open(std::size_t file_index, reading::Input input);

    // Writes the kept rows in order, and whatever is left. Returns 0, or 2
    // when a header could not be read again.
    int finish();

    // Once a write has failed, nothing more is written; its error number
    // is kept for the message at the end, as later calls may change errno.
    void flush();
    int write_error() const { return write_error_; }

    // Before a message on standard error: rows that stream are written out
    // first, so that the message stands after the rows before its place.
    void before_message();

    // "pfhls: FILE: TEXT" on standard error, and on the page.
    void message(const std::string& file, const std::string& text);
    // The FILE files[file_index] was opened and its kind told.
    void opened(std::size_t file_index);

  private:
    struct Row;
    class Rows;
    Local local(const Fields& f) const;
    void render(const Place& at, const std::uint8_t* header, const Fields& f, const Local& local);
    static std::uint16_t key_item(Key k);
    bool text_key() const;
    Row row(std::size_t file, std::uint64_t offset, std::size_t length, const std::uint8_t* header, const Fields* f);
    std::optional<std::string_view> key_text(const std::uint8_t* header, const Fields* f, std::string& scratch) const;
    std::size_t read_at(std::size_t file, std::uint64_t offset, std::size_t length, std::vector<std::uint8_t>& into);
    const std::uint8_t* header_of(const Row& r);
    void keep_latest();
    std::size_t pfh_written(std::size_t file, std::uint64_t offset, std::size_t length);
    void drop_inside();
    void leave_out_runs_over();
    void sort();
    void sort_run(std::size_t from, std::size_t to, std::size_t depth);

    const Options& o_;
    const Downloads* downloads_;
    std::uint16_t key_item_;              // the item of the sort key, 0 for none or the name
    bool key_only_;                       // rows kept with their key alone (see add())
    std::vector<std::size_t> file_rank_;  // --sort=file: each FILE's place among the FILEs sorted by name
    std::string out_;
    std::string cells_;  // a row's cells for fit_
    int write_error_ = 0;
    std::unique_ptr<Rows> rows_;        // as they were read
    std::vector<std::uint32_t> order_;  // in finish(): the rows to write, in order
    std::unique_ptr<html::Page> page_;  // with --html
    bool any_opened_ = false;
    std::unique_ptr<FittedTable> fit_;  // the table on a terminal
    bool heading_due_ = false;          // the table's heading is written before its first row
    bool reported_ = false;             // a message was written: no heading for no rows
    // A stretch of a FILE read again, for the keys of kept rows.
    std::vector<std::uint8_t> window_;
    std::size_t window_file_ = static_cast<std::size_t>(-1);
    std::uint64_t window_from_ = 0;
    std::size_t window_got_ = 0;
    std::vector<reading::Input> inputs_;  // by file index, while rows are kept
    // --pfh, unsorted: the bytes of the last header written.
    std::size_t pfh_file_ = static_cast<std::size_t>(-1);
    std::uint64_t pfh_from_ = 0, pfh_end_ = 0;
};

// Lists the FILE o.files[index] into `lister`; returns its status.
int list(Lister& lister, const Options& o, std::size_t index);

}  // namespace pfhls

#endif  // PFHLS_LISTER_H_
