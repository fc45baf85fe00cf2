// lister.cc: the reading of each FILE, the rows kept and sorted, and the
// output (see lister.h).
#include "pfhls/lister.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/conventions.h"
#include "cli/header.h"
#include "cli/input.h"
#include "cli/walk.h"
#include "pfh/pfh.h"
#include "pfhls/have.h"
#include "pfhls/rows.h"

namespace pfhls {
namespace {

constexpr std::size_t kFlushAt = 64 * 1024;

}  // namespace

// Blocks that never move, for the rows kept for sorting.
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

// A header kept for sorting: the items the output shows, as a small header
// of their own in the arena, and its key.
struct Lister::Row {
    const std::uint8_t* header;
    std::uint64_t offset;
    std::uint64_t key;             // a number key
    const char* text = nullptr;    // a text key
    std::uint32_t text_length = 0;
    std::uint32_t file = 0;
    std::uint32_t length = 0;      // the original header's length
    bool has_key = false;          // missing keys sort first
};

Lister::Lister(const Options& o, const Downloads* downloads)
    : o_(o), downloads_(downloads), out_(heading(o)), arena_(std::make_unique<Arena>()) {}

Lister::~Lister() = default;

void Lister::add(std::size_t file_index, std::string_view file, std::uint64_t offset, const std::uint8_t* header,
                 std::size_t length) {
    if (o_.latest) {
        keep_latest(file_index, offset, header, length);
        return;
    }
    const Fields f(header);
    if (!passes(o_, f)) return;
    const Local l = local(f);
    if (!o_.keeps(l.state)) return;
    if (!o_.keeps_rows()) {
        render({file, offset, length}, header, f, l);
        return;
    }
    rows_.push_back(row(file_index, offset, header, length));
}

void Lister::finish() {
    if (o_.latest) {
        std::erase_if(rows_, [this](const Row& r) {
            const Fields f(r.header);
            return !passes(o_, f) || !o_.keeps(local(f).state);
        });
    }
    sort();
    for (const Row& r : rows_) {
        const Fields f(r.header);
        render({o_.files[r.file], r.offset, r.length}, r.header, f, local(f));
    }
    flush();
}

Local Lister::local(const Fields& f) const { return downloads_ != nullptr ? downloads_->local(f) : Local{}; }

void Lister::flush() {
    errno = 0;
    if (write_error_ == 0 && std::fwrite(out_.data(), 1, out_.size(), stdout) != out_.size()) {
        write_error_ = errno != 0 ? errno : EIO;
    }
    out_.clear();
}

void Lister::before_message() {
    if (o_.keeps_rows()) return;
    flush();
    errno = 0;
    if (write_error_ == 0 && std::fflush(stdout) != 0) write_error_ = errno != 0 ? errno : EIO;
}

void Lister::render(const Place& at, const std::uint8_t* header, const Fields& f, const Local& l) {
    pfhls::render(out_, o_, at, header, f, l);
    if (out_.size() >= kFlushAt) flush();
}

// The header as kept: whole for JSON (every item is shown) and --pfh (the
// header is the output), else only the items of the row.
const std::uint8_t* Lister::copy(const std::uint8_t* header, std::size_t length) {
    if (o_.format == Format::json || o_.format == Format::pfh) {
        char* p = arena_->take(length);
        std::memcpy(p, header, length);
        return reinterpret_cast<const std::uint8_t*>(p);
    }
    const Fields f(header);
    const auto shown = f.all();
    std::size_t n = 5;
    for (const auto* data : shown) n += *data ? (*data)->size() + 3 : 0;
    char* p = arena_->take(n);
    char* at = p;
    *at++ = '\xAA';
    *at++ = '\x55';
    for (const auto* data : shown) {
        if (!*data) continue;
        // The item's id and length byte stand right before its data.
        std::memcpy(at, (*data)->data() - 3, (*data)->size() + 3);
        at += (*data)->size() + 3;
    }
    std::memset(at, 0, 3);
    return reinterpret_cast<const std::uint8_t*>(p);
}

Lister::Row Lister::row(std::size_t file, std::uint64_t offset, const std::uint8_t* header, std::size_t length) {
    Row r{copy(header, length), offset, 0};
    r.file = static_cast<std::uint32_t>(file);
    r.length = static_cast<std::uint32_t>(length);
    const Fields f(r.header);
    const auto number = [&r](std::optional<std::uint64_t> v) {
        r.has_key = v.has_value();
        r.key = v.value_or(0);
    };
    const auto text = [&r](std::optional<std::string_view> v) {
        r.has_key = v.has_value();
        if (v) r.text = v->data(), r.text_length = static_cast<std::uint32_t>(v->size());
    };
    switch (o_.key) {
        case Key::none: break;
        case Key::number: number(number_of(f)); break;
        case Key::size: {
            // Signed, shifted to order as unsigned.
            const auto s = size_of(f);
            number(s ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(std::int64_t{*s} + 0x80000000LL))
                     : std::nullopt);
            break;
        }
        case Key::create: number(cli::u32_of(f.create)); break;
        case Key::upload: number(cli::u32_of(f.upload)); break;
        case Key::name:
            if (const auto name = name_of(f)) {
                char* p = arena_->take(name->size());
                std::memcpy(p, name->data(), name->size());
                text(std::string_view(p, name->size()));
            }
            break;
        case Key::source: text(f.source); break;
        case Key::destination: text(f.destination); break;
        case Key::title: text(f.title); break;
    }
    return r;
}

// A header of a file number seen before takes the place of the one kept,
// unless both have an upload time and the kept one's is later. A header
// without a file number is kept as it is.
void Lister::keep_latest(std::size_t file, std::uint64_t offset, const std::uint8_t* header, std::size_t length) {
    const Fields f(header);
    const auto number = number_of(f);
    if (!number) {
        rows_.push_back(row(file, offset, header, length));
        return;
    }
    const auto [at, added] = latest_.try_emplace(*number, rows_.size());
    if (added) {
        rows_.push_back(row(file, offset, header, length));
        return;
    }
    const auto kept = time_of(Fields(rows_[at->second].header).upload), upload = time_of(f.upload);
    if (kept && upload && *kept > *upload) return;
    rows_[at->second] = row(file, offset, header, length);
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
        if (by_text) return std::string_view(a.text, a.text_length).compare(std::string_view(b.text, b.text_length));
        return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
    };
    if (o_.reverse) {
        std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) { return compare(b, a) < 0; });
    } else {
        std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) { return compare(a, b) < 0; });
    }
}

// ---------------------------------------------------------------------------
// Reading: the one place where a FILE is read, its stretches reported and
// its status found.

namespace {

void report(const std::string& file, const char* what, std::uint64_t offset, std::uint64_t length = 0) {
    std::string m = what;
    if (length > 0) m = "skipped " + std::to_string(length) + (length == 1 ? " byte" : " bytes");
    cli::file_message(kProgram, file, m + " at offset " + std::to_string(offset));
}

}  // namespace

int list(Lister& lister, const Options& o, std::size_t index) {
    const std::string& path = o.files[index];
    cli::Input input;
    if (const int e = input.open(path); e != 0) {
        lister.before_message();
        cli::file_error(kProgram, path, e);
        return kTrouble;
    }
    bool single = o.forced == Forced::single;
    if (o.forced == Forced::none && input.seekable()) {
        const cli::Classified c = cli::classify(input);
        if (c.error != 0) {
            lister.before_message();
            cli::file_error(kProgram, path, c.error);
            return kTrouble;
        }
        single = c.kind == cli::Kind::single && c.size_matches;
    }
    cli::Walker walker(input.stream(), o.salvage);
    int status = kWhole;
    for (;;) {
        const cli::Step s = walker.next();
        if (s.kind != cli::Step::header && s.kind != cli::Step::end) lister.before_message();
        switch (s.kind) {
            case cli::Step::header:
                lister.add(index, path, s.offset, s.data, s.length);
                if (single) return status;
                break;
            case cli::Step::skipped:
                report(path, "", s.offset, s.length);
                status = kSkipped;
                break;
            case cli::Step::cut_off:
                report(path, "header cut off", s.offset);
                status = kSkipped;
                break;
            case cli::Step::too_long:
                cli::file_message(kProgram, path,
                                  "no header end within " + std::to_string(PFH_MAX_HEADER) + " bytes at offset " +
                                      std::to_string(s.offset) + ", the rest not read");
                status = kSkipped;
                break;
            case cli::Step::end: return status;
            case cli::Step::read_error: cli::file_error(kProgram, path, s.error); return kTrouble;
        }
    }
}

}  // namespace pfhls
