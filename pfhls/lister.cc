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

#include "cli/conventions.h"
#include "cli/error.h"
#include "reading/header.h"
#include "reading/input.h"
#include "reading/walk.h"
#include "pfh/format.h"
#include "pfh/pfh.h"
#include "pfhls/have.h"
#include "pfhls/html.h"
#include "pfhls/rows.h"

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

// Blocks that never move, for the text keys of the rows kept.
class Lister::Arena {
  public:
    char* take(std::size_t n) {
        if (blocks_.empty() || used_ + n > size_) {
            size_ = std::max(kBlock, n);
            blocks_.push_back(std::make_unique<char[]>(size_));
            used_ = 0;
        }
        char* p = blocks_.back().get() + used_;
        used_ += n;
        return p;
    }

  private:
    static constexpr std::size_t kBlock = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;
    std::size_t size_ = 0;
};

// A header kept to be put in order: where it is, and its key.
struct Lister::Row {
    union {
        std::uint64_t number;  // a number key
        const char* text;      // a text key, in the arena
    } key;
    std::uint64_t offset;
    std::uint32_t file;
    std::uint32_t length;
    std::uint32_t text_length;
    std::uint32_t upload;       // for --latest
    bool has_key;               // missing keys sort first
    bool has_upload;
    bool hidden;                // --latest: left out by the filters
    bool runs_over;             // its header runs over others (ran_over())
};

Lister::Lister(const Options& o, const Downloads* downloads)
    : o_(o),
      downloads_(downloads),
      key_item_(key_item(o.key)),
      // Only the key is needed of each header when every row is kept:
      // with no filter of passes(), no --have, and a key of one item.
      key_only_(o.keeps_rows() && !o.latest && downloads == nullptr && o.states == 0 && !o.source &&
                !o.destination && !o.since && !o.until && !o.number && !o.grep &&
                (key_item_ != 0 || o.key == Key::none)),
      out_(heading(o)),
      arena_(std::make_unique<Arena>()) {
    if (o_.keeps_rows()) allow_open_files();
}

Lister::~Lister() = default;

void Lister::add(std::size_t file_index, std::string_view file, std::uint64_t offset, const std::uint8_t* header,
                 std::size_t length) {
    last_row_ = rows_.size();  // the row pushed, if one is
    if (o_.latest) {
        keep_latest(file_index, offset, header, length);
        return;
    }
    if (!key_only_) {
        const Fields f(header);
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
        rows_.push_back(row(file_index, offset, length, f));
        return;
    }
    // Every row is kept and only its key matters: the key's item alone is
    // looked for, not every field.
    rows_.push_back(keyed(file_index, offset, length, key_item_ == 0 ? std::nullopt : reading::item_data(header, key_item_)));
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
    if (o_.format == Format::html) page_ = std::make_unique<html::Page>(html_columns(o_), o_.files, std::time(nullptr));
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
            flush();
            std::fflush(stdout);
            cli::file_message(kProgram, o_.files[r.file],
                              "the header at offset " + std::to_string(r.offset) + " could not be read again");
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
    for (std::size_t first = 0; first < rows_.size();) {
        std::size_t last = first, bytes = 0;
        while (last < rows_.size() && (last == first || bytes + rows_[last].length <= kBatch)) {
            bytes += rows_[last++].length;
        }
        const auto at = [&](std::uint32_t i) -> const Row& { return rows_[first + i]; };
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
    flush();
    if (page_ && write_error_ == 0) write_error_ = page_->write(stdout);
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
void Lister::drop_inside() {
    std::vector<std::uint32_t> by_place;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].hidden) by_place.push_back(static_cast<std::uint32_t>(i));
    }
    std::sort(by_place.begin(), by_place.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Row &x = rows_[a], &y = rows_[b];
        if (x.file != y.file) return x.file < y.file;
        return x.offset != y.offset ? x.offset < y.offset : x.length > y.length;
    });
    std::vector<bool> inside(rows_.size());
    std::uint32_t file = 0;
    std::uint64_t end = 0;
    bool any = false;
    for (const std::uint32_t i : by_place) {
        const Row& r = rows_[i];
        if (any && r.file == file && r.offset + r.length <= end) {
            inside[i] = true;
            continue;
        }
        if (!any || r.file != file || r.offset + r.length > end) file = r.file, end = r.offset + r.length, any = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!inside[i]) rows_[kept++] = rows_[i];
    }
    rows_.resize(kept);
}

// Reads `length` bytes at `offset` of the FILE files[file] into `into`;
// returns how many it got (fewer at the file's end or on an error).
std::size_t Lister::read_at(std::size_t file, std::uint64_t offset, std::size_t length,
                            std::vector<std::uint8_t>& into) {
    if (into.size() < length) into.resize(length);
    const int fd = file < inputs_.size() && inputs_[file].stream() != nullptr ? fileno(inputs_[file].stream()) : -1;
    std::size_t got = 0;
    while (fd >= 0 && got < length) {
        const ssize_t n = pread(fd, into.data() + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

Local Lister::local(const Fields& f) const { return downloads_ != nullptr ? downloads_->local(f) : Local{}; }

void Lister::flush() {
    errno = 0;
    if (write_error_ == 0 && std::fwrite(out_.data(), 1, out_.size(), stdout) != out_.size()) {
        write_error_ = cli::errno_or_eio();
    }
    out_.clear();
}

void Lister::before_message() {
    if (o_.keeps_rows()) return;
    flush();
    errno = 0;
    if (write_error_ == 0 && std::fflush(stdout) != 0) write_error_ = cli::errno_or_eio();
}

void Lister::render(const Place& at, const std::uint8_t* header, const Fields& f, const Local& l) {
    if (page_) {
        page_->add(html_row(o_, at, f, l));
        return;
    }
    pfhls::render(out_, o_, at, header, f, l);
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
        case Key::none:
        case Key::name: return 0;
    }
    return 0;
}

Lister::Row Lister::row(std::size_t file, std::uint64_t offset, std::size_t length, const Fields& f) {
    Row r{};
    if (o_.key == Key::name) {
        r = keyed(file, offset, length, std::nullopt);
        if (const auto name = name_of(f)) key_text(r, *name);
    } else {
        const std::uint16_t id = key_item(o_.key);
        r = keyed(file, offset, length, id == 0 ? std::nullopt : *f.slot(id));
    }
    if (const auto upload = time_of(f.upload)) r.upload = *upload, r.has_upload = true;
    return r;
}

void Lister::key_text(Row& r, std::string_view text) {
    r.has_key = true;
    char* p = arena_->take(text.size());
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    r.key.text = p;
    r.text_length = static_cast<std::uint32_t>(text.size());
}

// The row of a header whose key, for any key but the name, is in the item
// `data`.
Lister::Row Lister::keyed(std::size_t file, std::uint64_t offset, std::size_t length,
                          std::optional<std::string_view> data) {
    Row r{};
    r.offset = offset;
    r.file = static_cast<std::uint32_t>(file);
    r.length = static_cast<std::uint32_t>(length);
    const auto number = [&r](std::optional<std::uint32_t> v) {
        r.has_key = v.has_value();
        r.key.number = v.value_or(0);
    };
    switch (o_.key) {
        case Key::none:
        case Key::name: break;
        case Key::number:
        case Key::create:
        case Key::upload: number(reading::u32_of(data)); break;
        case Key::size: {
            // Signed, shifted to order as unsigned.
            const auto s = reading::u32_of(data);
            number(s ? std::optional<std::uint32_t>(*s ^ 0x80000000u) : std::nullopt);
            break;
        }
        case Key::source:
        case Key::destination:
        case Key::title:
            if (data) key_text(r, *data);
            break;
    }
    return r;
}

// A header of a file number seen before takes the place of the one kept,
// unless the kept one has an upload time and it has none or an earlier one:
// so the choice does not hang on the order of the files, but among equal
// times, or where neither has one, the header read last wins. A header
// without a file number is kept as it is.
void Lister::keep_latest(std::size_t file, std::uint64_t offset, const std::uint8_t* header, std::size_t length) {
    const Fields f(header);
    const auto number = number_of(f);
    const auto kept_row = [&] {
        Row r = row(file, offset, length, f);
        // For --pfh, which writes no byte twice (drop_inside).
        r.hidden = o_.format == Format::pfh && (!passes(o_, f) || !o_.keeps(local(f).state));
        return r;
    };
    if (!number) {
        rows_.push_back(kept_row());
        return;
    }
    const auto [at, added] = latest_.try_emplace(*number, rows_.size());
    if (added) {
        rows_.push_back(kept_row());
        return;
    }
    const Row& kept = rows_[at->second];
    const auto upload = time_of(f.upload);
    if (kept.has_upload && (!upload || kept.upload > *upload)) return;
    rows_[at->second] = kept_row();
    last_row_ = at->second;
}

void Lister::ran_over(std::size_t file_index, std::uint64_t offset) {
    if (o_.format != Format::pfh || !o_.latest || last_row_ >= rows_.size()) return;
    Row& r = rows_[last_row_];
    if (r.file == file_index && r.offset == offset) r.runs_over = true;
}

// With --latest, the headers a damaged one runs over are chosen on their
// own: written whole, it would bring back behind it the ones not chosen.
// So it is left out, and said so.
void Lister::leave_out_runs_over() {
    std::size_t kept = 0;
    for (const Row& r : rows_) {
        if (!r.runs_over) {
            rows_[kept++] = r;
        } else if (!r.hidden) {
            cli::file_message(kProgram, o_.files[r.file],
                              "header at offset " + std::to_string(r.offset) +
                                  " left out of --pfh: with --latest, the headers it runs over are chosen on their own");
        }
    }
    rows_.resize(kept);
}

// Stable: equal keys keep the order of the files and of the headers in
// them, reversed or not.
void Lister::sort() {
    if (o_.key == Key::none) {
        if (o_.reverse) std::reverse(rows_.begin(), rows_.end());
        return;
    }
    const bool by_text =
        o_.key == Key::name || o_.key == Key::source || o_.key == Key::destination || o_.key == Key::title;
    // Negative, 0 or positive as a's key is before, equal to or after b's.
    const auto compare = [by_text](const Row& a, const Row& b) {
        if (a.has_key != b.has_key) return a.has_key ? 1 : -1;
        if (!a.has_key) return 0;
        if (by_text) {
            return std::string_view(a.key.text, a.text_length).compare(std::string_view(b.key.text, b.text_length));
        }
        return a.key.number < b.key.number ? -1 : a.key.number > b.key.number ? 1 : 0;
    };
    // Rows already in order (by upload time, most often) stay as they are.
    const auto put_in_order = [&](auto before) {
        if (!std::is_sorted(rows_.begin(), rows_.end(), before)) std::stable_sort(rows_.begin(), rows_.end(), before);
    };
    if (o_.reverse) {
        put_in_order([&](const Row& a, const Row& b) { return compare(b, a) < 0; });
    } else {
        put_in_order([&](const Row& a, const Row& b) { return compare(a, b) < 0; });
    }
}

// ---------------------------------------------------------------------------
// Reading: the one place where a FILE is read, its stretches reported and
// its status found.

namespace {

// Walks the FILE o.files[index], read by `input`, of the kind `c` tells:
// every header to the lister (only the first of a single PFH file, which is
// reported damaged when its size is not its length), every stretch and
// every damaged header reported.
int walk(Lister& lister, const Options& o, std::size_t index, reading::Input& input, const reading::Classified& c) {
    const std::string& path = o.files[index];
    const bool single = c.kind == reading::Kind::single;
    reading::Walker walker(input.stream(), o.read.reading, 0, c.head.empty() ? nullptr : &c.head);
    walker.stop_at(input.limit());
    int status = kWhole;
    const auto message = [&](const std::string& text) {
        lister.before_message();
        cli::file_message(kProgram, path, text);
    };
    for (bool first = true;; first = false) {
        const reading::Step s = walker.next();
        switch (s.kind) {
            case reading::Step::header: {
                lister.add(index, path, s.offset, s.data, s.length);
                if (!single) break;
                // A single file's header is the walk: its damage is told here.
                if (const reading::BadItem bad = reading::bad_item(s.data, s.length); bad.found) {
                    reading::Step b;
                    b.kind = reading::Step::bad_item;
                    b.offset = s.offset;
                    b.item = bad;
                    message(reading::step_text(b));
                    status = kSkipped;
                }
                if (input.stopped()) {
                    message(reading::stopped_text(input.limit()));
                    return kTrouble;
                }
                if (c.size_matches) return status;
                message("a single PFH file, DAMAGED (" + c.size_failure() + ")");
                return kSkipped;
            }
            case reading::Step::end:
                // Read as a directory and holding nothing: no header.
                if (first && s.offset == 0) {
                    message("not a PFH file (empty)");
                    return kSkipped;
                }
                return status;
            case reading::Step::read_error:
                lister.before_message();
                cli::file_error(kProgram, path, s.error);
                return kTrouble;
            case reading::Step::stopped: message(reading::step_text(s)); return kTrouble;
            case reading::Step::runs_over:
                if (!s.over->empty()) lister.ran_over(index, s.offset);
                message(reading::step_text(s));
                status = kSkipped;
                break;
            default:
                message(reading::step_text(s));
                status = kSkipped;
                break;
        }
    }
}

}  // namespace

int list(Lister& lister, const Options& o, std::size_t index) {
    const std::string& path = o.files[index];
    reading::Input input;
    const auto message = [&](const std::string& text, int status) {
        lister.before_message();
        cli::file_message(kProgram, path, text);
        return status;
    };
    if (const int e = input.open(path); e != 0) {
        lister.before_message();
        cli::file_error(kProgram, path, e);
        return kTrouble;
    }
    input.set_max_input(o.read.max_input);
    reading::Classified c = reading::classify(input, o.read.forced);
    if (c.error != 0) {
        lister.before_message();
        cli::file_error(kProgram, path, c.error);
        return kTrouble;
    }
    if (c.stopped_at > 0) return message(reading::stopped_text(c.stopped_at), kTrouble);
    if (c.kind == reading::Kind::empty) return message("not a PFH file (empty)", kSkipped);
    // An input in which no header was found (of one that cannot seek, in
    // the bytes its kind was told from: nothing more of it is read).
    if (c.kind == reading::Kind::not_pfh) return message("not a PFH file (no header at its start)", kSkipped);
    // Kept rows are read again at the end, by offset: an input that cannot
    // seek is copied whole (with the bytes the kind was told from) first.
    if (o.keeps_rows() && !input.seekable()) {
        if (const int e = input.rewind_after(c.head.data(), c.head.size(), true); e != 0) {
            lister.before_message();
            cli::file_error(kProgram, path, e);
            return kTrouble;
        }
        c.head.clear();
    }
    const int status = walk(lister, o, index, input, c);
    if (o.keeps_rows()) lister.keep_open(index, std::move(input));
    return status;
}

}  // namespace pfhls
