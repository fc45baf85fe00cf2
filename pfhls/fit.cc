// fit.cc: the table fitted to a terminal (see fit.h).
#include "pfhls/fit.h"

#include <algorithm>
#include <array>

#include "cli/width.h"

namespace pfhls {
namespace {

// Buffers rows of NUL-ended cells, measures them, then prints the heading and every row in one
// fixed layout. Rows pass through add() into a buffer until it is full or the caller calls
// release(), which sets the layout once and flushes; from then on add() writes straight out. The
// caller must therefore call release() after the last row, or a short table is never printed.
// Widths count terminal columns, not bytes.
constexpr std::size_t kYear = 5;  // "YYYY-" of "YYYY-MM-DD HH:MM"
constexpr std::size_t kTimeWidth = 16;

// The cells of one row, split at their NUL bytes.
void split(std::string_view cells, std::vector<std::string_view>& out) {
    // Every cell, the last included, must end in a NUL: the scan steps past each one found. Two
    // NULs in a row give an empty cell, so positions still match the columns. The views point into
    // `cells` and live no longer than it does.
    out.clear();
    for (std::size_t at = 0; at < cells.size();) {
        const std::size_t end = cells.find('\0', at);
        out.push_back(cells.substr(at, end - at));
        at = end + 1;
    }
}

}  // namespace

FittedTable::FittedTable(const Options& o) : o_(o) {
    for (const Column c : o.columns) columns_.push_back(table_column(c));
}

void FittedTable::add(std::string& out, std::string_view cells) {
    if (set_) {
        std::vector<std::string_view> split_cells;
        split(cells, split_cells);
        line(out, split_cells, false);
        return;
    }
    held_ += cells;
    if (++held_rows_ >= kHeld) release(out);
}

void FittedTable::release(std::string& out, bool heading_alone) {
    // Once the layout is set a further call does nothing, so the heading appears once.
    if (set_ || (held_rows_ == 0 && !heading_alone)) return;
    set_layout();
    line(out, heading_, true);
    std::vector<std::string_view> cells;
    std::string_view rest = held_;
    for (std::size_t r = 0; r < held_rows_; ++r) {
        // A row's cells end at the NUL after its last one.
        std::size_t end = 0;
        for (std::size_t k = 0; k < columns_.size(); ++k) end = rest.find('\0', end) + 1;
        split(rest.substr(0, end), cells);
        line(out, cells, false);
        rest.remove_prefix(end);
    }
    // Only now may the buffer go: the cells printed above are views into it.
    held_.clear();
    held_.shrink_to_fit();
    held_rows_ = 0;
}

// The columns of the line but the one that is cut, with the blanks between.
std::size_t FittedTable::others_width() const {
    std::size_t sum = 0, shown = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (!shown_[i]) continue;
        ++shown;
        if (i != cut_) sum += width_[i];
    }
    // The blanks count the cut column too: widths 4 and 6 beside it give 4 + 6 + 2 = 12.
    return sum + (shown > 0 ? shown - 1 : 0);
}

void FittedTable::set_layout() {
    set_ = true;
    const std::size_t n = columns_.size();
    std::vector<std::size_t> longest(n, 0);
    std::vector<std::string_view> cells;
    std::string_view rest = held_;
    for (std::size_t r = 0; r < held_rows_; ++r) {
        std::size_t end = 0;
        for (std::size_t k = 0; k < n; ++k) end = rest.find('\0', end) + 1;
        split(rest.substr(0, end), cells);
        for (std::size_t i = 0; i < n && i < cells.size(); ++i) {
            longest[i] = std::max(longest[i], cli::columns(cells[i]));
        }
        rest.remove_prefix(end);
    }
    width_.assign(n, 0);
    heading_.assign(n, {});
    shown_.assign(n, true);
    // The longest heading no wider than the cells, else the shortest.
    const auto fit = [&](std::size_t i) {
        const auto& h = columns_[i].headings;
        // `longest` stays the width of the cells alone, so that fit() can be run again after it
        // shrinks.
        heading_[i] = cli::columns(h[0]) <= longest[i] ? h[0] : h[1];
        width_[i] = std::max(longest[i], cli::columns(heading_[i]));
    };
    for (std::size_t i = 0; i < n; ++i) fit(i);
    const auto at = [&](Column c) {
        const auto p = std::find(o_.columns.begin(), o_.columns.end(), c);
        // An index into the options' columns serves for `columns_` as well, which was filled in
        // the same order.
        return p == o_.columns.end() ? kNone : static_cast<std::size_t>(p - o_.columns.begin());
    };
    cut_ = at(Column::title);
    if (cut_ == kNone && n > 0 && columns_[n - 1].text) cut_ = n - 1;
    // The steps by which the other columns give way, in order.
    std::vector<std::size_t> drops;
    if (!o_.columns_given) {
        const std::array<Column, 4> order =
            o_.have ? std::array<Column, 4>{Column::size, Column::destination, Column::source, Column::upload_time}
                    : std::array<Column, 4>{Column::destination, Column::source, Column::size, Column::upload_time};
        for (const Column c : order) {
            if (at(c) != kNone) drops.push_back(at(c));
        }
    }
    const std::size_t room = cut_ == kNone ? 0 : std::min(width_[cut_], kTitleRoom);
    // Worked out afresh at each call, so every step below is tested against the widths and columns
    // left by the one before.
    const auto short_of_room = [&] { return others_width() + room > o_.width; };
    if (short_of_room()) {
        no_year_ = true;
        for (std::size_t i = 0; i < n; ++i) {
            // A full time goes from 16 to 11 columns, and its heading is chosen again for the
            // narrower cells. A column with a wider cell keeps its width.
            if (columns_[i].time && longest[i] == kTimeWidth) longest[i] -= kYear, fit(i);
        }
    }
    for (std::size_t d = 0; d < drops.size() && short_of_room(); ++d) shown_[drops[d]] = false;
    // Found after the drops, since the last column shown is neither padded nor cut like the
    // others.
    last_ = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (shown_[i]) last_ = i;
    }
    // A title inside the line is cut to the room left; a last one, to the
    // terminal's width.
    if (cut_ != kNone && cut_ != last_) {
        const std::size_t others = others_width();
        // With a width of 80 and 45 for the others, 35 are left. The comparison keeps the unsigned
        // subtraction from wrapping; at least 1 column remains.
        width_[cut_] = std::min(width_[cut_], o_.width > others + 1 ? o_.width - others : 1);
    }
}

void FittedTable::line(std::string& out, const std::vector<std::string_view>& cells, bool heading) const {
    const std::size_t start = out.size();
    bool first = true;
    for (std::size_t i = 0; i < columns_.size() && i < cells.size(); ++i) {
        if (!shown_[i]) continue;
        if (!first) out += ' ';
        first = false;
        std::string_view v = cells[i];
        if (!heading && no_year_ && columns_[i].time && v.size() == kTimeWidth) v.remove_prefix(kYear);
        const std::size_t w = cli::columns(v);
        if (columns_[i].right) {
            if (w < width_[i]) out.append(width_[i] - w, ' ');
            out += v;
            continue;
        }
        const std::size_t text = out.size();
        out += v;
        if (i == cut_ && i == last_) {
            // Measured from the start of the line, so wider cells before it leave it less room.
            cli::cut_escaped(out, start, text, o_.width, o_.cut_mark);
            continue;
        }
        if (i == cut_) cli::cut_escaped(out, text, text, width_[i], o_.cut_mark);
        const std::size_t used = cli::columns(std::string_view(out).substr(text));
        // No padding after the last column, so lines carry no trailing blanks from it.
        if (i != last_ && used < width_[i]) out.append(width_[i] - used, ' ');
    }
    out += '\n';
}

}  // namespace pfhls
