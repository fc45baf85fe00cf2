// fit.h: the table on a terminal, fitted to the terminal's width.
//
// The first rows (kHeld at most) are held and measured: each column is as
// wide as its longest cell among them, under the longest of its headings
// that is no wider (else the shortest: "Destination" over calls becomes
// "To"). Where the line is still wider than the terminal, the less needed
// columns give way, one step at a time, until the title has room for all of
// it or for kTitleRoom columns: the year goes from the times ("01-31 12:00");
// then, of the table's own columns (never those chosen by --columns, which
// are all kept), Destination, Source and Size drop, with --have Size first
// (the state tells whether the file is the one listed), and then the upload
// time. Only then is the title cut (without a title, the last column where it
// is text), ending with the cut mark. Rows after the held ones are written in
// that layout as they come, a wider cell whole. The full rule is stated in
// pfhls(1), "The table".
#ifndef PFHLS_FIT_H_
#define PFHLS_FIT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pfhls/options.h"
#include "pfhls/rows.h"

namespace pfhls {

class FittedTable {
  public:
    // Rows held to be measured, at most: a terminal shows far fewer at once,
    // and so the memory held stays small (a row's cells are a few hundred
    // bytes; 255-byte titles of bytes escaped as \xNN make at most 2 KiB).
    static constexpr std::size_t kHeld = 4096;
    static constexpr std::size_t kTitleRoom = 30;

    explicit FittedTable(const Options& o);

    // A row's cells, as table_cells() makes them: held, or appended to
    // `out` as a line once the layout is set.
    void add(std::string& out, std::string_view cells);
    // Sets the layout from the rows held, if it is not set yet, and appends
    // the heading and those rows to `out`; with no row held, nothing, or
    // the heading alone when `heading_alone`.
    void release(std::string& out, bool heading_alone = false);

  private:
    void set_layout();
    void line(std::string& out, const std::vector<std::string_view>& cells, bool heading) const;
    std::size_t others_width() const;

    const Options& o_;
    std::vector<TableColumn> columns_;
    std::string held_;  // the cells of the rows held, back to back
    std::size_t held_rows_ = 0;
    bool set_ = false;
    // The layout: each column's width, heading and whether it is shown;
    // the column that is cut and the last shown; the times without a year.
    std::vector<std::size_t> width_;
    std::vector<std::string_view> heading_;
    std::vector<bool> shown_;
    std::size_t cut_ = kNone, last_ = 0;
    bool no_year_ = false;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

}  // namespace pfhls

#endif  // PFHLS_FIT_H_
