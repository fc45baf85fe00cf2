// lister.cc: the reading of each FILE, the rows kept and sorted, and the
// output (see lister.h).
#include "pfhls/lister.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/read.h"
#include "cli/conventions.h"
#include "cli/error.h"
#include "cli/escape.h"
#include "pfh/format.h"
#include "pfh/pfh.h"
#include "pfhls/fit.h"
#include "pfhls/have.h"
#include "pfhls/html.h"
#include "pfhls/rows.h"
#include "reading/file_walk.h"
#include "reading/header.h"
#include "reading/input.h"
#include "reading/walk.h"

namespace pfhls {
namespace {

constexpr std::size_t kFlushAt = 64 * 1024;

// Kept rows keep their FILEs open to the end: as many as the system lets
// this process open (the hard limit), not only the soft limit's 1024 or so,
// since a directory may come as thousands of archive files.
void allow_open_files() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

// A header kept to be put in order: where it is, its key, and for --latest
// its file number and upload time. A text key is held as 8 of its bytes
// from `depth` (sort_run), big-endian, so that they order as numbers; `bytes`
// says how many are the text's, `more` whether more follow.
struct Lister::Row {
    std::uint64_t key;
    std::uint64_t offset;
    std::uint32_t file;
    std::uint32_t number;
    std::uint32_t upload;
    std::uint16_t length;
    std::uint8_t bytes;
    bool has_key : 1;  // missing keys sort first
    bool has_number : 1;
    bool has_upload : 1;
    bool more : 1;
    bool hidden : 1;     // --latest --pfh: left out by the filters
    bool replaced : 1;   // --latest: another header of its file number is later
    bool runs_over : 1;  // --latest --pfh: its header runs over others (ran_over())
};

// The kept rows, in blocks that are never moved nor copied as they grow.
class Lister::Rows {
  public:
    std::size_t size() const { return size_; }
    Row& operator[](std::size_t i) { return blocks_[i >> kShift][i & (kBlock - 1)]; }
    void push_back(const Row& r) {
        if ((size_ & (kBlock - 1)) == 0) blocks_.push_back(std::make_unique<Row[]>(kBlock));
        (*this)[size_++] = r;
    }

  private:
    static_assert(sizeof(Row) == 32, "a kept row is 32 bytes");
    static constexpr std::size_t kShift = 16;
    static constexpr std::size_t kBlock = std::size_t{1} << kShift;
    std::vector<std::unique_ptr<Row[]>> blocks_;
    std::size_t size_ = 0;
};

namespace {

// 8 bytes of `text` from `depth` into the key of `r`.
template <typename R>
void put_text_key(R& r, std::string_view text, std::size_t depth) {
    const std::size_t left = text.size() > depth ? text.size() - depth : 0;
    const std::size_t n = std::min<std::size_t>(left, 8);
    std::uint64_t k = 0;
    for (std::size_t i = 0; i < n; ++i) k |= std::uint64_t{static_cast<unsigned char>(text[depth + i])} << (56 - 8 * i);
    r.key = k;
    r.bytes = static_cast<std::uint8_t>(n);
    r.more = left > 8;
}

}  // namespace

Lister::Lister(const Options& o, const Downloads* downloads)
    : o_(o),
      downloads_(downloads),
      key_item_(key_item(o.key)),
      // Only the key is needed of each header when every row is kept:
      // with no filter of passes(), no --have, and a key of one item.
      key_only_(o.keeps_rows() && !o.latest && downloads == nullptr && o.states == 0 && !o.filters() &&
                (key_item_ != 0 || o.key == Key::none || o.key == Key::file || o.key == Key::offset ||
                 o.key == Key::header_length)),
      out_(o.format == Format::table ? std::string() : heading(o)),
      rows_(std::make_unique<Rows>()) {
    if (o_.keeps_rows()) allow_open_files();
    heading_due_ = o_.format == Format::table;
    if (o_.format == Format::table && o_.width != 0) fit_ = std::make_unique<FittedTable>(o_);
    if (o_.key == Key::file) {
        // By the FILEs' names: each FILE's place among them sorted.
        std::vector<std::size_t> by_name(o_.files.size());
        for (std::size_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
        std::stable_sort(by_name.begin(), by_name.end(),
                         [this](std::size_t a, std::size_t b) { return o_.files[a] < o_.files[b]; });
        file_rank_.resize(by_name.size());
        for (std::size_t i = 0; i < by_name.size(); ++i) file_rank_[by_name[i]] = i;
    }
    if (o_.format == Format::html) {
        page_ = std::make_unique<html::Page>(html_columns(o_), o_.files, std::time(nullptr));
        page_->selected_by(o_.chosen);
        if (downloads_ != nullptr) page_->count_states();
    }
}

Lister::~Lister() = default;

void Lister::add(std::size_t file_index, std::string_view file, std::uint64_t offset, const std::uint8_t* header,
                 std::size_t length) {
    if (!key_only_) {
        const Fields f(header);
        if (o_.latest) {
            Row r = row(file_index, offset, length, header, &f);
            // For --pfh, which writes no byte twice (drop_inside).
            r.hidden = o_.format == Format::pfh && (!passes(o_, f) || !o_.keeps(local(f).state));
            rows_->push_back(r);
            return;
        }
        if (!passes(o_, f)) return;
        const Local l = local(f);
        if (!o_.keeps(l.state)) return;
        if (!o_.keeps_rows()) {
            if (o_.format == Format::pfh) {
                const std::size_t written = pfh_written(file_index, offset, length);
                if (written > 0) {
                    out_.append(reinterpret_cast<const char*>(header) + written, length - written);
                    if (out_.size() >= kFlushAt) flush();
                    return;
                }
            }
            render({file, offset, length}, header, f, l);
            return;
        }
        rows_->push_back(row(file_index, offset, length, header, &f));
        return;
    }
    // Every row is kept and only its key matters: the key's item alone is
    // looked for, not every field.
    rows_->push_back(row(file_index, offset, length, header, nullptr));
}

void Lister::keep_open(std::size_t file_index, reading::Input input) {
    if (inputs_.size() <= file_index) inputs_.resize(file_index + 1);
    inputs_[file_index] = std::move(input);
}

namespace {

// The kept headers are read again in batches of rows in their new order,
// as many as kBatch bytes of headers hold (at least one): each batch is
// read in the order of the FILEs and offsets, headers less than kGap apart
// in one pread of at most kSpan bytes, into a buffer of its own, and
// rendered from there in order. So memory stays at about kBatch + kSpan,
// and a listing in random order costs a few preads per batch's span of the
// file instead of one per row.
constexpr std::size_t kBatch = 16 << 20;
constexpr std::size_t kSpan = 256 << 10;
constexpr std::uint64_t kGap = 4 << 10;

}  // namespace

int Lister::finish() {
    order_.reserve(rows_->size());
    if (o_.latest) {
        keep_latest();
    } else {
        for (std::size_t i = 0; i < rows_->size(); ++i) order_.push_back(static_cast<std::uint32_t>(i));
    }
    if (o_.format == Format::pfh) {
        leave_out_runs_over();
        drop_inside();
    }
    sort();
    int status = kWhole;
    // Shows the row `r` from `header` (null when it could not be read).
    const auto show = [&](const Row& r, const std::uint8_t* header) {
        // The file may have changed since it was read: only a header of the
        // same length will do.
        if (header == nullptr || pfh_header_length(header, r.length) != static_cast<std::int32_t>(r.length)) {
            if (fit_) fit_->release(out_);
            flush();
            std::fflush(stdout);
            message(o_.files[r.file], "the header at offset " + std::to_string(r.offset) + " could not be read again");
            status = kTrouble;
            return;
        }
        const Fields f(header);
        if (o_.latest && !passes(o_, f)) return;
        const Local l = local(f);
        if (o_.latest && !o_.keeps(l.state)) return;
        render({o_.files[r.file], r.offset, r.length}, header, f, l);
    };
    std::vector<std::uint32_t> order;  // the batch's rows, in file order
    std::vector<std::size_t> place;    // where each row of the batch is in `batch`; kNone: not read
    std::vector<std::uint8_t> batch, span;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    Rows& rows = *rows_;
    for (std::size_t first = 0; first < order_.size();) {
        std::size_t last = first, bytes = 0;
        while (last < order_.size() && (last == first || bytes + rows[order_[last]].length <= kBatch)) {
            bytes += rows[order_[last++]].length;
        }
        const auto at = [&](std::uint32_t i) -> const Row& { return rows[order_[first + i]]; };
        const auto before = [&](std::uint32_t a, std::uint32_t b) {
            return at(a).file != at(b).file ? at(a).file < at(b).file : at(a).offset < at(b).offset;
        };
        order.resize(last - first);
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
        // Rows already in file order (a listing sorted by upload time, most
        // often) are shown from the reads themselves, as they come.
        const bool in_order = std::is_sorted(order.begin(), order.end(), before);
        if (!in_order) std::sort(order.begin(), order.end(), before);
        place.assign(in_order ? 0 : order.size(), kNone);
        if (!in_order && batch.size() < bytes) batch.resize(bytes);
        std::size_t used = 0;
        for (std::size_t k = 0; k < order.size();) {
            // A run of headers of one FILE read in one pread.
            const Row& r0 = at(order[k]);
            const std::uint64_t from = r0.offset;
            std::uint64_t to = r0.offset + r0.length;
            std::size_t end = k + 1;
            for (; end < order.size(); ++end) {
                const Row& r = at(order[end]);
                const std::uint64_t r_end = std::max<std::uint64_t>(to, r.offset + r.length);
                if (r.file != r0.file || r.offset > to + kGap || r_end - from > kSpan) break;
                to = r_end;
            }
            const std::size_t got = read_at(r0.file, from, static_cast<std::size_t>(to - from), span);
            for (; k < end; ++k) {
                const Row& r = at(order[k]);
                const bool read = r.offset + r.length <= from + got;
                if (in_order) {
                    show(r, read ? span.data() + (r.offset - from) : nullptr);
                } else if (read) {
                    std::memcpy(batch.data() + used, span.data() + (r.offset - from), r.length);
                    place[order[k]] = used;
                    used += r.length;
                }
            }
        }
        for (std::size_t i = 0; i < place.size(); ++i) {
            show(at(static_cast<std::uint32_t>(i)), place[i] != kNone ? batch.data() + place[i] : nullptr);
        }
        first = last;
    }
    // The table's heading stands before its first row, and alone where no
    // row came and no message either.
    if (fit_) fit_->release(out_, heading_due_ && !reported_);
    if (!fit_ && heading_due_ && !reported_) out_ += heading(o_);
    flush();
    // No page at all when no FILE could be read, as no other form writes
    // anything then either.
    if (page_ && write_error_ == 0 && any_opened_) write_error_ = page_->write(stdout);
    inputs_.clear();
    return status;
}

// --pfh writes no byte twice: of a header that begins inside the header
// written last from the same FILE (one that a damaged header ran over,
// which the walk hands out behind it), the bytes written already are not
// written again: returns how many of its first bytes those are (all of
// them for a header that lies inside), and only the rest follows.
std::size_t Lister::pfh_written(std::size_t file, std::uint64_t offset, std::size_t length) {
    const std::uint64_t end = offset + length;
    std::size_t written = 0;
    if (file == pfh_file_ && offset >= pfh_from_ && offset < pfh_end_) {
        written = static_cast<std::size_t>(std::min(end, pfh_end_) - offset);
    }
    if (file != pfh_file_ || end > pfh_end_) pfh_file_ = file, pfh_from_ = offset, pfh_end_ = end;
    return written;
}

// The same for kept rows, whatever their order: a row whose bytes lie
// inside another row of the same FILE that is to be written is dropped,
// and is written with that one.
void Lister::ran_over(std::size_t file_index, std::uint64_t offset) {
    if (o_.format != Format::pfh || !o_.latest || rows_->size() == 0) return;
    Row& r = (*rows_)[rows_->size() - 1];
    if (r.file == file_index && r.offset == offset) r.runs_over = true;
}

// With --latest, the headers a damaged one runs over are chosen on their
// own: written whole, it would bring back behind it the ones not chosen.
// So it is left out, and said so.
void Lister::leave_out_runs_over() {
    Rows& rows = *rows_;
    std::erase_if(order_, [&](std::uint32_t i) {
        const Row& r = rows[i];
        if (!r.runs_over) return false;
        if (!r.hidden) {
            cli::file_message(
                kProgram, o_.files[r.file],
                "header at offset " + std::to_string(r.offset) +
                    " left out of --pfh: with --latest, the headers it runs over are chosen on their own");
        }
        return true;
    });
}

void Lister::drop_inside() {
    Rows& rows = *rows_;
    std::vector<std::uint32_t> by_place;
    for (const std::uint32_t i : order_) {
        if (!rows[i].hidden) by_place.push_back(i);
    }
    std::sort(by_place.begin(), by_place.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Row &x = rows[a], &y = rows[b];
        if (x.file != y.file) return x.file < y.file;
        return x.offset != y.offset ? x.offset < y.offset : x.length > y.length;
    });
    std::vector<bool> inside(rows.size());
    std::uint32_t file = 0;
    std::uint64_t end = 0;
    bool any = false;
    for (const std::uint32_t i : by_place) {
        const Row& r = rows[i];
        if (any && r.file == file && r.offset + r.length <= end) {
            inside[i] = true;
            continue;
        }
        if (!any || r.file != file || r.offset + r.length > end) file = r.file, end = r.offset + r.length, any = true;
    }
    by_place = {};
    std::erase_if(order_, [&](std::uint32_t i) { return inside[i]; });
}

// Reads `length` bytes at `offset` of the FILE files[file] into `into`;
// returns how many it got (fewer at the file's end or on an error).
std::size_t Lister::read_at(std::size_t file, std::uint64_t offset, std::size_t length,
                            std::vector<std::uint8_t>& into) {
    if (into.size() < length) into.resize(length);
    const int fd = file < inputs_.size() && inputs_[file].stream() != nullptr ? fileno(inputs_[file].stream()) : -1;
    return fd >= 0 ? base::read_at(fd, into.data(), length, static_cast<off_t>(offset)) : 0;
}

// The header of the kept row `r`, read again through a window of kSpan
// bytes of its FILE (rows in file order come from one read), or null.
const std::uint8_t* Lister::header_of(const Row& r) {
    if (r.file != window_file_ || r.offset < window_from_ || r.offset + r.length > window_from_ + window_got_) {
        window_file_ = r.file;
        window_from_ = r.offset;
        window_got_ = read_at(r.file, r.offset, std::max<std::size_t>(kSpan, r.length), window_);
        if (r.length > window_got_) return nullptr;
    }
    const std::uint8_t* h = window_.data() + (r.offset - window_from_);
    return pfh_header_length(h, r.length) == static_cast<std::int32_t>(r.length) ? h : nullptr;
}

void Lister::message(const std::string& file, const std::string& text) {
    before_message();
    cli::file_message(kProgram, file, text);
    if (page_) page_->report(cli::escape(file) + ": " + text);
}

void Lister::opened(std::size_t) { any_opened_ = true; }

Local Lister::local(const Fields& f) const { return downloads_ != nullptr ? downloads_->local(f) : Local{}; }

void Lister::flush() {
    errno = 0;
    if (write_error_ == 0 && std::fwrite(out_.data(), 1, out_.size(), stdout) != out_.size()) {
        write_error_ = cli::errno_or_eio();
    }
    out_.clear();
}

void Lister::before_message() {
    reported_ = true;
    if (o_.keeps_rows()) return;
    if (fit_) fit_->release(out_);
    flush();
    errno = 0;
    if (write_error_ == 0 && std::fflush(stdout) != 0) write_error_ = cli::errno_or_eio();
}

void Lister::render(const Place& at, const std::uint8_t* header, const Fields& f, const Local& l) {
    if (page_) {
        page_->add(html_row(o_, at, f, l));
        return;
    }
    if (fit_) {
        cells_.clear();
        table_cells(cells_, o_, at, f, l);
        fit_->add(out_, cells_);
        heading_due_ = false;
    } else {
        if (heading_due_) out_ += heading(o_);
        heading_due_ = false;
        pfhls::render(out_, o_, at, header, f, l);
    }
    if (out_.size() >= kFlushAt) flush();
}

// The item that holds the key `k` by itself, or 0 for none (no key, or
// the name, made of two items).
std::uint16_t Lister::key_item(Key k) {
    switch (k) {
        case Key::number: return PFH_ITEM_FILE_NUMBER;
        case Key::size: return PFH_ITEM_FILE_SIZE;
        case Key::create: return PFH_ITEM_CREATE_DATE;
        case Key::upload: return PFH_ITEM_UPLOAD_TIME;
        case Key::source: return PFH_ITEM_SOURCE;
        case Key::destination: return PFH_ITEM_DESTINATION;
        case Key::title: return PFH_ITEM_TITLE;
        case Key::expire: return PFH_ITEM_EXPIRY_TIME;
        case Key::keywords: return PFH_ITEM_KEYWORDS;
        case Key::priority: return PFH_ITEM_PRIORITY;
        case Key::file_type: return PFH_ITEM_FILE_TYPE;
        case Key::none:
        case Key::name:
        case Key::file:
        case Key::offset:
        case Key::header_length:
        case Key::state:
        case Key::local: return 0;
    }
    return 0;
}

bool Lister::text_key() const {
    return o_.key == Key::name || o_.key == Key::source || o_.key == Key::destination || o_.key == Key::title ||
           o_.key == Key::keywords || o_.key == Key::local;
}

// The text of the sort key of `header` (its fields `f`, or null when they
// were not read): the data of its item, or the name or the local path made
// in `scratch`.
std::optional<std::string_view> Lister::key_text(const std::uint8_t* header, const Fields* f,
                                                 std::string& scratch) const {
    if (o_.key == Key::local) {
        const Local l = local(f != nullptr ? *f : Fields(header));
        if (l.path == nullptr) return std::nullopt;
        scratch = *l.path;
        return scratch;
    }
    if (o_.key != Key::name) return f != nullptr ? *f->slot(key_item_) : reading::item_data(header, key_item_);
    auto name = name_of(f != nullptr ? *f : Fields(header));
    if (!name) return std::nullopt;
    scratch = std::move(*name);
    return scratch;
}

// The row of a header kept; `f` its fields, or null when only its key is
// needed.
Lister::Row Lister::row(std::size_t file, std::uint64_t offset, std::size_t length, const std::uint8_t* header,
                        const Fields* f) {
    Row r{};
    r.offset = offset;
    r.file = static_cast<std::uint32_t>(file);
    r.length = static_cast<std::uint16_t>(length);
    if (f != nullptr) {
        if (const auto upload = time_of(f->upload)) r.upload = *upload, r.has_upload = true;
        if (const auto n = number_of(*f)) r.number = *n, r.has_number = true;
    }
    if (o_.key == Key::none) return r;
    if (text_key()) {
        std::string scratch;
        if (const auto text = key_text(header, f, scratch)) r.has_key = true, put_text_key(r, *text, 0);
        return r;
    }
    const auto number = [&r](std::optional<std::uint64_t> v) {
        r.has_key = v.has_value();
        r.key = v.value_or(0);
    };
    const std::optional<std::string_view> data = key_item_ == 0 ? std::nullopt
                                                 : f != nullptr ? *f->slot(key_item_)
                                                                : reading::item_data(header, key_item_);
    switch (o_.key) {
        case Key::priority:
        case Key::file_type:
            number(data && !data->empty() ? std::optional<std::uint64_t>(static_cast<unsigned char>((*data)[0]))
                                          : std::nullopt);
            break;
        case Key::file: number(file_rank_[file]); break;
        case Key::offset: number(offset); break;
        case Key::header_length: number(length); break;
        case Key::state: {
            // As its word: damaged, differs, have, missing.
            constexpr std::array<std::uint64_t, 4> kRank = {2, 1, 0, 3};  // in the order of State
            number(kRank[static_cast<std::size_t>(local(*f).state)]);
            break;
        }
        case Key::size: {
            // Signed: shifted to order as unsigned.
            const auto v = reading::u32_of(data);
            number(v ? std::optional<std::uint64_t>(*v ^ 0x80000000u) : std::nullopt);
            break;
        }
        default: {
            const auto v = reading::u32_of(data);
            number(v ? std::optional<std::uint64_t>(*v) : std::nullopt);
            break;
        }
    }
    return r;
}

// Of the headers of one file number, the one kept takes the place of the
// first: a later one replaces it unless the kept one has an upload time and
// the later one none or an earlier one. So the choice does not hang on the
// order of the files, but among equal times, or where neither has one, the
// header read last wins. A header without a file number is kept as it is.
// Leaves the rows kept in order_, in the order they were read.
void Lister::keep_latest() {
    Rows& rows = *rows_;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].has_number) order_.push_back(static_cast<std::uint32_t>(i));
    }
    std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
        return rows[a].number != rows[b].number ? rows[a].number < rows[b].number : a < b;
    });
    for (std::size_t g = 0; g < order_.size();) {
        std::size_t end = g + 1;
        std::uint32_t kept = order_[g];
        for (; end < order_.size() && rows[order_[end]].number == rows[order_[g]].number; ++end) {
            const Row& later = rows[order_[end]];
            const Row& now = rows[kept];
            if (!(now.has_upload && (!later.has_upload || now.upload > later.upload))) kept = order_[end];
        }
        rows[order_[g]] = rows[kept];
        for (std::size_t i = g + 1; i < end; ++i) rows[order_[i]].replaced = true;
        g = end;
    }
    order_.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].replaced) order_.push_back(static_cast<std::uint32_t>(i));
    }
}

// Stable: equal keys keep the order of the files and of the headers in
// them, reversed or not (the row's index decides among them).
void Lister::sort() {
    if (o_.key == Key::none) {
        if (o_.reverse) std::reverse(order_.begin(), order_.end());
        return;
    }
    sort_run(0, order_.size(), 0);
}

// Sorts order_[from, to), whose text keys, if any, are alike in their first
// `depth` bytes: by the 8 bytes kept, then each run alike in those by the
// next 8, read again.
void Lister::sort_run(std::size_t from, std::size_t to, std::size_t depth) {
    Rows& rows = *rows_;
    // Negative, 0 or positive as a's key is before, equal to or after b's.
    const auto compare = [](const Row& a, const Row& b) {
        if (a.has_key != b.has_key) return a.has_key ? 1 : -1;
        if (a.key != b.key) return a.key < b.key ? -1 : 1;
        return a.bytes < b.bytes ? -1 : a.bytes > b.bytes ? 1 : 0;
    };
    const bool reverse = o_.reverse;
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        const int d = reverse ? compare(rows[b], rows[a]) : compare(rows[a], rows[b]);
        return d != 0 ? d < 0 : a < b;
    };
    const auto first = order_.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = order_.begin() + static_cast<std::ptrdiff_t>(to);
    // Rows already in order (by upload time, most often) stay as they are.
    if (!std::is_sorted(first, last, before)) std::sort(first, last, before);
    if (!text_key()) return;
    std::string scratch;
    for (std::size_t i = from; i < to;) {
        std::size_t end = i + 1;
        bool more = rows[order_[i]].more;
        while (end < to && compare(rows[order_[i]], rows[order_[end]]) == 0) more |= rows[order_[end++]].more;
        if (end - i > 1 && more) {
            for (std::size_t k = i; k < end; ++k) {
                Row& r = rows[order_[k]];
                const std::uint8_t* h = header_of(r);
                const auto text = h != nullptr ? key_text(h, nullptr, scratch) : std::nullopt;
                // A header that cannot be read again ends here; finish() says so.
                if (text)
                    put_text_key(r, *text, depth + 8);
                else
                    r.key = 0, r.bytes = 0, r.more = false;
            }
            sort_run(i, end, depth + 8);
        }
        i = end;
    }
}

// ---------------------------------------------------------------------------
// Reading: the one place where a FILE is read, its stretches reported and
// its status found.

int list(Lister& lister, const Options& o, std::size_t index) {
    const std::string& path = o.files[index];
    reading::Input input;
    if (const int e = input.open(path); e != 0) {
        lister.message(path, std::strerror(e));
        return kTrouble;
    }
    // Kept rows are read again at the end, by offset: an input that cannot
    // seek is copied whole first.
    reading::FileWalk walk(input, o.read.forced, o.read.reading, o.keeps_rows(), o.read.max_input);
    if (walk.told()) lister.opened(index);
    for (;;) {
        const reading::FileWalk::Event e = walk.next();
        if (e.step.kind == reading::Step::header) {
            lister.add(index, path, e.step.offset, e.step.data, e.step.length);
            continue;
        }
        if (e.step.kind == reading::Step::end && e.report == reading::FileWalk::Report::none) break;
        if (e.step.kind == reading::Step::runs_over && !e.step.over->empty()) lister.ran_over(index, e.step.offset);
        lister.message(path, e.text);
        if (e.step.kind == reading::Step::read_error) break;
    }
    // Rows of an input that was walked are read again at the end, whatever
    // stopped the walk.
    if (o.keeps_rows() && walk.walked()) lister.keep_open(index, std::move(input));
    return walk.status();
}

}  // namespace pfhls
