// rows.h: the row of one header, and its renderers: the table, JSON Lines,
// CSV, the page's row, the file numbers alone, and the header itself as
// read.
//
// Fields holds the items a row shows, found in one walk over the header;
// render() appends the row in the chosen form to the output, heading()
// gives what comes before the first row. The page of --html is made by
// html::Page (html.h) from html_columns() and a html_row() for each row.
// The columns of the table, CSV and the page are named by their JSON keys
// (column_named). A renderer of another form goes here, beside these.
#ifndef PFHLS_ROWS_H_
#define PFHLS_ROWS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pfhls/html.h"
#include "pfhls/options.h"

namespace pfhls {

// The items a row shows: the data of the first item with each id.
struct Fields {
    std::optional<std::string_view> number, name, extension, size, create, upload, expire, source, destination, title,
        keywords, body_checksum, priority, file_type;

    explicit Fields(const std::uint8_t* header);
    const std::optional<std::string_view>* slot(std::uint16_t id) const;
    // Every slot, for a copy of the items.
    std::array<const std::optional<std::string_view>*, 14> all() const {
        return {&number, &name,        &extension, &size,     &create,        &upload,   &expire,
                &source, &destination, &title,     &keywords, &body_checksum, &priority, &file_type};
    }
};

std::optional<std::uint32_t> number_of(const Fields& f);
// The stored file size, which the format holds signed.
std::optional<std::int32_t> size_of(const Fields& f);
// A time item's value; a time of 0 is "not set".
std::optional<std::uint32_t> time_of(const std::optional<std::string_view>& data);
// "NAME.EXT".
std::optional<std::string> name_of(const Fields& f);

// The column with the JSON key `name`, or nothing; every key, for a
// message ("file, offset, ... or file_type").
std::optional<Column> column_named(std::string_view name);
std::string column_keys();

// Where a header was read: its FILE, its offset there and its length.
struct Place {
    std::string_view file;
    std::uint64_t offset;
    std::size_t length;
};

// What the folder of --have holds of a row's file: its state, and the path
// of the file that gives it (none when missing).
struct Local {
    State state = State::missing;
    const std::string* path = nullptr;
};

// What stands before the rows: the table's heading line, the CSV heading
// row, or nothing.
std::string heading(const Options& o);

// Appends the row of `header` (its fields `f`, read at `at`; `local` with
// --have) to `out`.
void render(std::string& out, const Options& o, const Place& at, const std::uint8_t* header, const Fields& f,
            const Local& local);

// What the fitted table of a terminal (fit.h) knows of a column: its
// headings, the longest first (the table's own, then shorter ones), and
// whether it is aligned to the right, a time ("YYYY-MM-DD HH:MM") or text.
struct TableColumn {
    std::array<std::string_view, 2> headings;
    bool right;
    bool time;
    bool text;
};
TableColumn table_column(Column c);

// The table's cells of the row of the header with fields `f`, read at
// `at`, as a terminal shows them: text escaped, numbers and times in the
// table's form, "-" where there is none; each cell followed by a NUL byte
// (which escaped text never holds), appended to `cells`.
void table_cells(std::string& cells, const Options& o, const Place& at, const Fields& f, const Local& local);

// The page's columns, o.columns with the table's headings, each sorting as
// its values do: numbers and times by value, a state as its word.
std::vector<html::Column> html_columns(const Options& o);

// The page's row of the header with fields `f`, read at `at`: a cell for
// each of o.columns, its text as the table shows it (escaped as on a
// terminal), numbers and times with the value they sort by; and the row's
// size and upload time, for the total and the chart, whatever the columns.
html::Row html_row(const Options& o, const Place& at, const Fields& f, const Local& local);

}  // namespace pfhls

#endif  // PFHLS_ROWS_H_
