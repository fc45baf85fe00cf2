// html.h: a listing as one HTML page, for pfhls --html.
//
// The page is one self-contained HTML5 document: its style and script
// inline, nothing loaded from outside (a Content-Security-Policy of its
// own forbids it), so it opens from a disk, a mail or a club's web space.
// Without the script it is a plain table; with it, a click on a heading
// sorts by that column (again: reversed), a search box keeps the rows that
// hold its text, and a line says how many rows are shown and their total
// size. Above the table, an inline SVG chart of the uploads per day.
//
// Every text from a file is text to the page, never markup: the caller
// gives each cell's text escaped as on a terminal (cli::escape), and the
// page HTML-escapes it. The script reads nothing but the table's cells and
// their data- attributes, which hold numbers only.
//
// The page is written at the end, as the chart stands above the table: the
// rows are kept as markup until then (a few hundred bytes a row).
#ifndef PFHLS_HTML_H_
#define PFHLS_HTML_H_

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
};

class Page {
  public:
    // `files`: the FILE names the rows were read from, as given (the page
    // escapes them); `made`: the time the page is made.
    Page(std::vector<Column> columns, std::vector<std::string> files, std::time_t made);

    void add(const Row& row);

    // Writes the whole document to `out`. Returns 0, or the error number
    // of a failed write.
    int write(std::FILE* out) const;

  private:
    std::vector<Column> columns_;
    std::vector<std::string> files_;
    std::time_t made_;
    std::vector<std::size_t> widths_;    // each column's longest text, in characters
    std::string body_;                   // the rows' markup
    std::vector<std::uint32_t> days_;    // the day of each upload (days since 1970-01-01)
    std::size_t rows_ = 0;
    std::int64_t total_ = 0;
};

// `text` with & < > " ' as character references.
std::string escape(std::string_view text);

}  // namespace html

#endif  // PFHLS_HTML_H_
