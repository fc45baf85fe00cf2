// html.h: a listing as one HTML page, for pfhls --html.
//
// The page is one self-contained HTML5 document: its style and script
// inline, nothing loaded from outside (a Content-Security-Policy of its
// own, with a nonce drawn for each page, forbids it), so it opens from a
// disk, a mail or a club's web space. It carries its rows as data (one JSON
// array a row, in a <script type="application/json"> block) and its script
// draws only the rows in and near the window, so that half a million rows
// open in seconds; a click on a heading sorts by that column (again:
// reversed), a search box keeps the rows that hold all its words, a line
// says how many rows are shown and their total size, and a chart the
// uploads per day of those rows. Without the script it shows the first
// kPlainRows rows as a plain table, and says that the rest needs script.
// Above the table: the options that chose the rows, and every report made
// while reading the FILEs (the first kReports of them).
//
// Every text from a file is text to the page, never markup: the caller
// gives each cell's text escaped as on a terminal (cli::escape), and the
// page HTML-escapes it, or writes it in the data block with every '<', '>'
// and '&' (and U+2028, U+2029) as \u escapes, so that nothing there can end
// the block. The script is a constant and reads nothing but the data block.
//
// The rows' data go to an unnamed temporary file as they come: the page
// keeps a fixed amount whatever the number of rows, and is written at the
// end, as the options and reports stand above the table.
#ifndef PFHLS_HTML_H_
#define PFHLS_HTML_H_

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace html {

// How a column sorts and shows: text by its characters; numbers and times
// by their values; a state as text, coloured by its word (have, differs,
// damaged, missing).
enum class Kind { text, number, time, state };

struct Column {
    std::string heading;  // the table's own word: "File", "Size", "State" ...
    Kind kind = Kind::text;
};

// A cell whose header lacks the item has `missing` set and its text shown
// (pfhls gives "-"); it sorts before every other, as with --sort.
struct Cell {
    std::string text;                   // escaped as on a terminal
    std::optional<std::int64_t> value;  // numbers and times: the value sorted by
    bool missing = false;
};

struct Row {
    std::vector<Cell> cells;              // one per column, in the columns' order
    std::optional<std::int64_t> size;     // the file's size, for the total
    std::optional<std::uint32_t> upload;  // the upload time, for the chart (UTC seconds)
    int state = -1;                       // with count_states(): have, differs, damaged, missing as 0 to 3
};

// Rows shown without the script; reports listed, the rest counted.
inline constexpr std::size_t kPlainRows = 1000;
inline constexpr std::size_t kReports = 100;

class Page {
  public:
    // `files`: the FILE names the rows were read from, as given (the page
    // escapes them); `made`: the time the page is made.
    Page(std::vector<Column> columns, std::vector<std::string> files, std::time_t made);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // The options that chose the rows, as given ("--source=G9XAA").
    void selected_by(std::vector<std::string> options);
    // Each row has a state: a line counts the rows shown in each.
    void count_states();
    void add(const Row& row);
    // A report made while reading ("FILE: skipped 3 bytes at offset 7"),
    // escaped as on a terminal.
    void report(std::string text);

    // Writes the whole document to `out`. Returns 0, or the error number
    // of a failed write (or of the temporary file's).
    int write(std::FILE* out);

  private:
    int spool();

    std::vector<Column> columns_;
    std::vector<std::string> files_;
    std::time_t made_;
    std::vector<std::string> options_;
    bool states_ = false;
    std::vector<std::size_t> widths_;  // each column's longest text, in characters
    std::string plain_;                // the markup of the first kPlainRows rows
    std::string data_;                 // rows' data not yet in the temporary file
    std::FILE* spool_ = nullptr;       // the rows' data
    int error_ = 0;
    std::vector<std::string> reports_;
    std::size_t more_reports_ = 0;
    std::size_t rows_ = 0;
    std::int64_t plain_total_ = 0;               // of the first kPlainRows rows
    std::array<std::size_t, 4> plain_states_{};  // the same
};

// `text` with & < > " ' as character references.
std::string escape(std::string_view text);

}  // namespace html

#endif  // PFHLS_HTML_H_
