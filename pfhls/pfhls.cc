// pfhls: lists the headers of PFH directory files (and single PFH files),
// one line each: as a table, as JSON Lines or as CSV; sorted, filtered, and
// salvaged where the file is damaged.
//
// Each FILE is walked with cli::Walker: every header becomes a row, and
// every stretch that is not a header is reported on standard error. A file
// that cli::classify() finds to be a complete single PFH file (its first
// header's file size is its length) gives the one row of its header; every
// other file, standard input that is a pipe among them, is read as headers
// back to back.
//
// Unsorted, rows are written as they are read, so memory stays constant.
// Sorted (or reversed), each row is kept in compact form until the end: the
// items that the output shows (every item, for JSON), copied as a small
// header into one arena, and its sort key.
//
// Exit statuses: 0 every file was read whole; 1 some bytes were skipped or
// a header cut off (the listing is still printed); 2 a usage error, or a
// file could not be opened or read.
#include <getopt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/conventions.h"
#include "cli/escape.h"
#include "cli/header.h"
#include "cli/input.h"
#include "cli/times.h"
#include "cli/values.h"
#include "cli/walk.h"
#include "pfh/pfh.h"
#include "pfhls/html.h"

namespace {

constexpr const char* kProgram = "pfhls";
constexpr int kWhole = 0;
constexpr int kSkipped = 1;
constexpr int kTrouble = 2;

constexpr std::size_t kFlushAt = 64 * 1024;
constexpr std::size_t kDefaultWidth = 80;

enum class Format { table, json, csv, html };
enum class Key { none, number, name, size, create, upload, source, destination, title };
enum class Forced { none, single, directory };

struct NamedKey {
    const char* name;
    Key key;
};
constexpr std::array<NamedKey, 8> kKeys = {{{"number", Key::number},
                                            {"name", Key::name},
                                            {"size", Key::size},
                                            {"create", Key::create},
                                            {"upload", Key::upload},
                                            {"source", Key::source},
                                            {"destination", Key::destination},
                                            {"title", Key::title}}};

constexpr const char* kHelp =
    "usage: pfhls [OPTION]... [FILE]...\n"
    "List the PFH headers in each FILE (default PFHDIR.PFH), one line each.\n"
    "With FILE -, read standard input.\n"
    "\n"
    "  -j, --json                JSON Lines, one object per header\n"
    "      --csv                 CSV with a heading row\n"
    "      --html                one HTML page: the table, sortable and searchable\n"
    "  -S, --sort=KEY            sort by KEY: number, name, size, create, upload,\n"
    "                            source, destination or title\n"
    "  -r, --reverse             reverse the order\n"
    "      --source=CALL         only headers from CALL (any case)\n"
    "      --destination=CALL    only headers to CALL (any case)\n"
    "      --since=DATE          only headers uploaded at DATE or later\n"
    "      --until=DATE          only headers uploaded at DATE or earlier\n"
    "  -g, --grep=TEXT           only headers with TEXT in title or keywords (any case)\n"
    "  -n, --number=N[-M]        only file numbers N, or N to M (hexadecimal)\n"
    "      --salvage             look for a header at every byte after damage\n"
    "  -s, --single              read every FILE as a single PFH file\n"
    "  -d, --directory           read every FILE as headers back to back\n"
    "  -h, --help                show this help and end\n"
    "  -V, --version             show the version and end\n"
    "\n"
    "DATE is seconds since 1970-01-01 00:00:00 UTC, or a UTC date YYYY-MM-DD,\n"
    "optionally followed by THH:MM:SS or ' HH:MM:SS' (UTC); --until with a date\n"
    "alone means the end of that day. Times are UTC. Control bytes in text are\n"
    "shown escaped (\\e, \\t, \\xNN).\n"
    "Exit status: 0 every file read whole, 1 bytes skipped or a header cut off,\n"
    "2 a usage error or a file that could not be read.\n";

struct Options {
    Format format = Format::table;
    Key key = Key::none;
    bool reverse = false;
    bool salvage = false;
    Forced forced = Forced::none;
    std::optional<std::string> source, destination, grep;
    std::optional<std::uint32_t> since, until;
    std::optional<cli::FileNumberRange> number;
    std::size_t width = 0;  // the title is cut to this line width, when not 0
};

// The items a row shows, found in one walk over the header.
struct Fields {
    std::optional<std::string_view> number, name, extension, size, create, upload, source, destination, title,
        keywords;

    explicit Fields(const std::uint8_t* header) {
        cli::for_each_item(header, [this](const cli::Item& item) {
            std::optional<std::string_view>* slot = this->slot(item.id);
            if (slot != nullptr && !*slot) *slot = item.data;
        });
    }
    std::optional<std::string_view>* slot(std::uint16_t id) {
        switch (id) {
            case PFH_ITEM_FILE_NUMBER: return &number;
            case PFH_ITEM_FILE_NAME: return &name;
            case PFH_ITEM_FILE_EXTENSION: return &extension;
            case PFH_ITEM_FILE_SIZE: return &size;
            case PFH_ITEM_CREATE_DATE: return &create;
            case PFH_ITEM_UPLOAD_TIME: return &upload;
            case PFH_ITEM_SOURCE: return &source;
            case PFH_ITEM_DESTINATION: return &destination;
            case PFH_ITEM_TITLE: return &title;
            case PFH_ITEM_KEYWORDS: return &keywords;
            default: return nullptr;
        }
    }
};

std::optional<std::uint32_t> u32(const std::optional<std::string_view>& data) { return cli::u32_of(data); }

std::optional<std::int32_t> size_of(const Fields& f) {
    const auto v = u32(f.size);
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

// A time of 0 is "not set".
std::optional<std::uint32_t> time_of(const std::optional<std::string_view>& data) {
    const auto v = u32(data);
    if (!v || *v == 0) return std::nullopt;
    return v;
}

std::optional<std::string> name_of(const Fields& f) { return cli::name_ext(f.name, f.extension); }

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_call(std::string_view a, std::string_view b) {
    a = cli::trim_blanks(a);
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return fold(x) == fold(y);
           });
}

// `needle` is folded already.
bool contains_folded(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return true;
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                       [](char h, char n) { return fold(h) == n; }) != hay.end();
}

bool passes(const Options& o, const Fields& f) {
    if (o.source && !(f.source && same_call(*f.source, *o.source))) return false;
    if (o.destination && !(f.destination && same_call(*f.destination, *o.destination))) return false;
    if (o.since || o.until) {
        const auto t = time_of(f.upload);
        if (!t || (o.since && *t < *o.since) || (o.until && *t > *o.until)) return false;
    }
    if (o.number) {
        const auto n = u32(f.number);
        if (!n || *n < o.number->first || *n > o.number->last) return false;
    }
    if (o.grep && !(f.title && contains_folded(*f.title, *o.grep)) &&
        !(f.keywords && contains_folded(*f.keywords, *o.grep))) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Output.

void append_number(std::string& out, std::int64_t v) {
    std::array<char, 24> b{};
    const auto r = std::to_chars(b.data(), b.data() + b.size(), v);
    out.append(b.data(), r.ptr);
}

void pad_to(std::string& out, std::size_t start, std::size_t width) {
    const std::size_t used = out.size() - start;
    if (used < width) out.append(width - used, ' ');
}

// The columns a terminal gives a character: none for combining marks and
// zero-width characters, two for the wide characters of East Asian scripts
// and emoji, one for the rest. The ranges are the common blocks, not every
// code point's width; close enough that a cut line fits its terminal.
struct Range {
    char32_t first, last;
};
constexpr std::array<Range, 19> kZeroWidth = {{
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2060, 0x2064}, {0x20D0, 0x20FF},
    {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
}};
constexpr std::array<Range, 15> kWide = {{
    {0x1100, 0x115F}, {0x2E80, 0x3029}, {0x302E, 0x303E}, {0x3041, 0x3098}, {0x309B, 0x33FF},
    {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1FAFF}, {0x20000, 0x3FFFD},
}};

constexpr bool in(const auto& ranges, char32_t c) {
    return std::any_of(ranges.begin(), ranges.end(), [c](const Range& r) { return c >= r.first && c <= r.last; });
}

constexpr std::size_t char_columns(char32_t c) {
    if (c == 0xFEFF || in(kZeroWidth, c)) return 0;
    return in(kWide, c) ? 2 : 1;
}

// One unit of escaped text at `s[i]`: an escape (\\, \e, \xNN) or a whole
// UTF-8 character, which escaped text holds only when valid. Returns its
// length in bytes and sets `width` to its columns.
std::size_t unit(std::string_view s, std::size_t i, std::size_t& width) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (b == '\\') {
        n = i + 1 < s.size() && s[i + 1] == 'x' ? 4 : 2;
    } else if (b >= 0xC0) {
        n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    }
    n = std::min(n, s.size() - i);
    if (b < 0x80 || b == '\\') {
        width = n;
        return n;
    }
    char32_t c = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    width = char_columns(c);
    return n;
}

// The display width of escaped text.
std::size_t columns(std::string_view s, std::size_t from = 0) {
    std::size_t n = 0;
    for (std::size_t i = from, w = 0; i < s.size(); n += w) i += unit(s, i, w);
    return n;
}

// Appends escaped `text` to the line in `out` that began at `line_start`,
// cut so that the line holds at most `width` columns (0: whole). The cut
// falls between characters and never inside an escape.
void append_cut(std::string& out, std::size_t line_start, std::string_view text, std::size_t width) {
    const std::size_t before = out.size();
    cli::append_escaped(out, text);
    if (width == 0) return;
    std::size_t used = columns(std::string_view(out).substr(0, before), line_start);
    // A mark of no width after the last character kept stays with it.
    std::size_t i = before;
    while (i < out.size()) {
        std::size_t w = 0;
        const std::size_t n = unit(out, i, w);
        if (used + w > width) break;
        used += w;
        i += n;
    }
    out.resize(i);
}

constexpr const char* kTableHeading =
    "    File Name               Size Upload (UTC)     Source    Destination Title\n";

void table_row(std::string& out, const Options& o, const Fields& f) {
    const std::size_t start = out.size();
    if (const auto n = u32(f.number)) {
        char b[16];
        std::snprintf(b, sizeof b, "%8x", *n);
        out += b;
    } else {
        out += "       -";
    }
    out += ' ';
    std::size_t col = out.size();
    if (const auto name = name_of(f)) cli::append_escaped(out, *name); else out += '-';
    pad_to(out, col, 12);
    out += ' ';
    col = out.size();
    std::string size = "-";
    if (const auto s = size_of(f)) {
        size.clear();
        append_number(size, *s);
    }
    if (size.size() < 10) out.append(10 - size.size(), ' ');
    out += size;
    out += ' ';
    col = out.size();
    if (const auto t = time_of(f.upload)) out += cli::minute_form(*t); else out += '-';
    pad_to(out, col, 16);
    out += ' ';
    col = out.size();
    if (f.source) cli::append_escaped(out, *f.source); else out += '-';
    pad_to(out, col, 9);
    out += ' ';
    col = out.size();
    if (f.destination) cli::append_escaped(out, *f.destination); else out += '-';
    pad_to(out, col, 11);
    out += ' ';
    if (f.title) append_cut(out, start, *f.title, o.width); else out += '-';
    out += '\n';
}

void json_string(std::string& out, std::string_view s) {
    out += '"';
    cli::append_json(out, s);
    out += '"';
}

void json_text(std::string& out, const char* key, const std::optional<std::string_view>& s) {
    out += ",\"";
    out += key;
    out += "\":";
    if (s) json_string(out, *s); else out += "null";
}

void json_time(std::string& out, const char* key, const std::optional<std::string_view>& data) {
    out += ",\"";
    out += key;
    out += "\":";
    if (const auto t = time_of(data)) {
        out += '"';
        out += cli::iso_form(*t);
        out += '"';
    } else {
        out += "null";
    }
}

struct Place {
    std::string_view file;
    std::uint64_t offset;
    std::size_t length;
};

void json_row(std::string& out, const Place& at, const std::uint8_t* header, const Fields& f) {
    out += "{\"file\":";
    json_string(out, at.file);
    out += ",\"offset\":";
    append_number(out, static_cast<std::int64_t>(at.offset));
    out += ",\"header_length\":";
    append_number(out, static_cast<std::int64_t>(at.length));
    out += ",\"file_number\":";
    if (const auto n = u32(f.number)) append_number(out, *n); else out += "null";
    out += ",\"name\":";
    if (const auto name = name_of(f)) json_string(out, *name); else out += "null";
    out += ",\"size\":";
    if (const auto s = size_of(f)) append_number(out, *s); else out += "null";
    json_time(out, "create_time", f.create);
    json_time(out, "upload_time", f.upload);
    json_text(out, "source", f.source);
    json_text(out, "destination", f.destination);
    json_text(out, "title", f.title);
    json_text(out, "keywords", f.keywords);
    out += ",\"items\":[";
    bool first = true;
    cli::for_each_item(header, [&](const cli::Item& item) {
        out += first ? "{\"id\":" : ",{\"id\":";
        first = false;
        append_number(out, item.id);
        out += ",\"name\":";
        if (const char* name = pfh_item_name(item.id)) json_string(out, name); else out += "null";
        out += ",\"text\":";
        json_string(out, cli::item_text(item));
        out += '}';
    });
    out += "]}\n";
}

constexpr const char* kCsvHeading =
    "file,offset,header_length,file_number,name,size,create_time,upload_time,source,destination,title,"
    "keywords\r\n";

// One CSV field: the text escaped (so no line breaks remain), quoted when
// it holds a comma or a quote.
void csv_field(std::string& out, std::string_view s) {
    const std::string e = cli::escape(s);
    if (e.find_first_of(",\"") == std::string::npos) {
        out += e;
        return;
    }
    out += '"';
    for (char c : e) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void csv_row(std::string& out, const Place& at, const Fields& f) {
    csv_field(out, at.file);
    out += ',';
    append_number(out, static_cast<std::int64_t>(at.offset));
    out += ',';
    append_number(out, static_cast<std::int64_t>(at.length));
    out += ',';
    if (const auto n = u32(f.number)) append_number(out, *n);
    out += ',';
    if (const auto name = name_of(f)) csv_field(out, *name);
    out += ',';
    if (const auto s = size_of(f)) append_number(out, *s);
    for (const auto* t : {&f.create, &f.upload}) {
        out += ',';
        if (const auto v = time_of(*t)) out += cli::iso_form(*v);
    }
    for (const auto* s : {&f.source, &f.destination, &f.title, &f.keywords}) {
        out += ',';
        if (*s) csv_field(out, **s);
    }
    out += "\r\n";
}

// The page of --html: the table's columns, each cell escaped as on a
// terminal, with the values that numbers and times sort by.
std::vector<html::Column> html_columns() {
    return {{"File", html::Kind::number}, {"Name", html::Kind::text},        {"Size", html::Kind::number},
            {"Upload (UTC)", html::Kind::time}, {"Source", html::Kind::text}, {"Destination", html::Kind::text},
            {"Title", html::Kind::text}};
}

html::Row html_row(const Fields& f) {
    html::Row r;
    const auto cell = [&r](std::optional<std::string> text, std::optional<std::int64_t> value = std::nullopt) {
        if (text) r.cells.push_back({std::move(*text), value, false}); else r.cells.push_back({"-", std::nullopt, true});
    };
    const auto escaped = [](const std::optional<std::string_view>& s) {
        return s ? std::optional<std::string>(cli::escape(*s)) : std::nullopt;
    };
    if (const auto n = u32(f.number)) {
        char b[16];
        std::snprintf(b, sizeof b, "%x", *n);
        cell(b, *n);
    } else {
        cell(std::nullopt);
    }
    const auto name = name_of(f);
    cell(name ? std::optional<std::string>(cli::escape(*name)) : std::nullopt);
    if (const auto s = size_of(f)) cell(std::to_string(*s), *s), r.size = *s; else cell(std::nullopt);
    if (const auto t = time_of(f.upload)) cell(cli::minute_form(*t), *t), r.upload = *t; else cell(std::nullopt);
    cell(escaped(f.source));
    cell(escaped(f.destination));
    cell(escaped(f.title));
    return r;
}

// Blocks that never move, for the rows kept for sorting.
class Arena {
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

class Lister {
  public:
    explicit Lister(const Options& o) : o_(o) {
        if (o_.format == Format::table) out_ = kTableHeading;
        if (o_.format == Format::csv) out_ = kCsvHeading;
    }

    // One header of a file: written at once, or kept for sorting.
    void add(std::size_t file_index, std::string_view file, std::uint64_t offset, const std::uint8_t* header,
             std::size_t length) {
        const Fields f(header);
        if (!passes(o_, f)) return;
        if (streams()) {
            render({file, offset, length}, header, f);
            if (out_.size() >= kFlushAt) flush();
            return;
        }
        keep(file_index, offset, header, length, f);
    }

    // Writes the kept rows in order, and whatever is left.
    void finish(const std::vector<std::string>& files) {
        if (o_.format == Format::html) page_ = std::make_unique<html::Page>(html_columns(), files, std::time(nullptr));
        sort();
        for (const Row& r : rows_) {
            render({files[r.file], r.offset, r.length}, r.header, Fields(r.header));
            if (out_.size() >= kFlushAt) flush();
        }
        flush();
        if (page_ && write_error_ == 0) write_error_ = page_->write(stdout);
    }

    // Once a write has failed, nothing more is written; its error number
    // is kept for the message at the end, as later calls may change errno.
    void flush() {
        errno = 0;
        if (write_error_ == 0 && std::fwrite(out_.data(), 1, out_.size(), stdout) != out_.size()) {
            write_error_ = errno != 0 ? errno : EIO;
        }
        out_.clear();
    }
    int write_error() const { return write_error_; }

    // Before a message on standard error: rows that stream are written out
    // first, so that the message stands after the rows before its place.
    void before_message() {
        if (!streams()) return;
        flush();
        errno = 0;
        if (write_error_ == 0 && std::fflush(stdout) != 0) write_error_ = errno != 0 ? errno : EIO;
    }

  private:
    // Rows are written as they are read, unsorted; a page is written whole
    // at the end.
    bool streams() const { return o_.key == Key::none && !o_.reverse && o_.format != Format::html; }

    // A header kept for sorting: the items the output shows, as a small
    // header of their own in the arena, and its key.
    struct Row {
        const std::uint8_t* header;
        std::uint64_t offset;
        std::uint64_t key;             // a number key
        const char* text = nullptr;    // a text key
        std::uint32_t text_length = 0;
        std::uint32_t file = 0;
        std::uint32_t length = 0;      // the original header's length
        bool has_key = false;          // missing keys sort first
    };

    void render(const Place& at, const std::uint8_t* header, const Fields& f) {
        switch (o_.format) {
            case Format::table: table_row(out_, o_, f); break;
            case Format::json: json_row(out_, at, header, f); break;
            case Format::csv: csv_row(out_, at, f); break;
            case Format::html: page_->add(html_row(f)); break;
        }
    }

    // The header as kept: whole for JSON (every item is shown), else only
    // the items of the row.
    const std::uint8_t* copy(const std::uint8_t* header, std::size_t length, const Fields& f) {
        if (o_.format == Format::json) {
            char* p = arena_.take(length);
            std::memcpy(p, header, length);
            return reinterpret_cast<const std::uint8_t*>(p);
        }
        const std::array<const std::optional<std::string_view>*, 10> shown = {
            &f.number, &f.name, &f.extension, &f.size, &f.create, &f.upload, &f.source, &f.destination,
            &f.title, &f.keywords};
        std::size_t n = 5;
        for (const auto* data : shown) n += *data ? (*data)->size() + 3 : 0;
        char* p = arena_.take(n);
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

    void keep(std::size_t file, std::uint64_t offset, const std::uint8_t* header, std::size_t length,
              const Fields& original) {
        Row r{copy(header, length, original), offset, 0};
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
            case Key::number: number(u32(f.number)); break;
            case Key::size: {
                // Signed, shifted to order as unsigned.
                const auto s = size_of(f);
                number(s ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(std::int64_t{*s} + 0x80000000LL))
                         : std::nullopt);
                break;
            }
            case Key::create: number(u32(f.create)); break;
            case Key::upload: number(u32(f.upload)); break;
            case Key::name:
                if (const auto name = name_of(f)) {
                    char* p = arena_.take(name->size());
                    std::memcpy(p, name->data(), name->size());
                    text(std::string_view(p, name->size()));
                }
                break;
            case Key::source: text(f.source); break;
            case Key::destination: text(f.destination); break;
            case Key::title: text(f.title); break;
        }
        rows_.push_back(r);
    }

    // Stable: equal keys keep the order of the files and of the headers in
    // them, reversed or not.
    void sort() {
        if (o_.key == Key::none) {
            if (o_.reverse) std::reverse(rows_.begin(), rows_.end());
            return;
        }
        const bool by_text = o_.key == Key::name || o_.key == Key::source || o_.key == Key::destination ||
                             o_.key == Key::title;
        // Negative, 0 or positive as a's key is before, equal to or after b's.
        const auto compare = [by_text](const Row& a, const Row& b) {
            if (a.has_key != b.has_key) return a.has_key ? 1 : -1;
            if (!a.has_key) return 0;
            if (by_text) {
                return std::string_view(a.text, a.text_length).compare(std::string_view(b.text, b.text_length));
            }
            return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
        };
        if (o_.reverse) {
            std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) { return compare(b, a) < 0; });
        } else {
            std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) { return compare(a, b) < 0; });
        }
    }

    const Options& o_;
    std::string out_;
    int write_error_ = 0;
    std::vector<Row> rows_;
    Arena arena_;
    std::unique_ptr<html::Page> page_;
};

// ---------------------------------------------------------------------------
// Reading.

void report(const std::string& file, const char* what, std::uint64_t offset, std::uint64_t length = 0) {
    std::string m = what;
    if (length > 0) m = "skipped " + std::to_string(length) + (length == 1 ? " byte" : " bytes");
    cli::file_message(kProgram, file, m + " at offset " + std::to_string(offset));
}

int list(Lister& lister, const Options& o, const std::string& path, std::size_t index) {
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

std::size_t terminal_width() {
    winsize w{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const auto v = cli::parse_number(columns, 100000);
        if (v && v.value > 0) return static_cast<std::size_t>(v.value);
    }
    return kDefaultWidth;
}

int bad_value(const char* option, const char* text, const std::string& why) {
    return cli::usage_error(kProgram, std::string("bad value for --") + option + ": '" + cli::escape(text) + "': " + why);
}

}  // namespace

int main(int argc, char** argv) {
    enum { kCsv = 256, kHtml, kSource, kDestination, kSince, kUntil, kSalvage };
    static const option kOptions[] = {
        {"json", no_argument, nullptr, 'j'},
        {"csv", no_argument, nullptr, kCsv},
        {"html", no_argument, nullptr, kHtml},
        {"sort", required_argument, nullptr, 'S'},
        {"reverse", no_argument, nullptr, 'r'},
        {"source", required_argument, nullptr, kSource},
        {"destination", required_argument, nullptr, kDestination},
        {"since", required_argument, nullptr, kSince},
        {"until", required_argument, nullptr, kUntil},
        {"grep", required_argument, nullptr, 'g'},
        {"number", required_argument, nullptr, 'n'},
        {"salvage", no_argument, nullptr, kSalvage},
        {"single", no_argument, nullptr, 's'},
        {"directory", no_argument, nullptr, 'd'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    argv[0] = const_cast<char*>(kProgram);  // getopt names the program by it
    Options o;
    bool json = false, csv = false, page = false, single = false, directory = false;
    for (int c; (c = getopt_long(argc, argv, "jS:rg:n:sdhV", kOptions, nullptr)) != -1;) {
        switch (c) {
            case 'j': json = true; break;
            case kCsv: csv = true; break;
            case kHtml: page = true; break;
            case 'S': {
                const auto* k = std::find_if(kKeys.begin(), kKeys.end(),
                                             [](const NamedKey& n) { return std::strcmp(n.name, optarg) == 0; });
                if (k == kKeys.end()) {
                    return bad_value("sort", optarg,
                                     "not number, name, size, create, upload, source, destination or title");
                }
                o.key = k->key;
                break;
            }
            case 'r': o.reverse = true; break;
            case kSource: o.source = optarg; break;
            case kDestination: o.destination = optarg; break;
            case kSince:
            case kUntil: {
                const auto t = cli::parse_time(optarg);
                if (!t) return bad_value(c == kSince ? "since" : "until", optarg, t.error);
                std::uint32_t v = t.value;
                // A date alone, as an upper bound, takes in its whole day.
                if (c == kUntil && std::strlen(optarg) == 10 && optarg[4] == '-') {
                    v = v > 0xFFFFFFFFu - 86399 ? 0xFFFFFFFFu : v + 86399;
                }
                (c == kSince ? o.since : o.until) = v;
                break;
            }
            case 'g': {
                std::string folded = optarg;
                for (char& ch : folded) ch = fold(ch);
                o.grep = folded;
                break;
            }
            case 'n': {
                const auto r = cli::parse_file_number_range(optarg);
                if (!r) return bad_value("number", optarg, r.error);
                o.number = r.value;
                break;
            }
            case kSalvage: o.salvage = true; break;
            case 's': single = true; break;
            case 'd': directory = true; break;
            case 'h': return cli::write_out(kProgram, kHelp);
            case 'V': return cli::write_version(kProgram);
            default: return cli::try_help(kProgram);
        }
    }
    if (json + csv + page > 1) {
        return cli::usage_error(kProgram, std::string(json ? "--json" : "--csv") + " and " +
                                              (page ? "--html" : "--csv") + " contradict each other");
    }
    if (single && directory) return cli::usage_error(kProgram, "--single and --directory contradict each other");
    o.format = json ? Format::json : csv ? Format::csv : page ? Format::html : Format::table;
    if (o.format == Format::html && cli::is_terminal(stdout)) {
        std::fprintf(stderr, "%s: standard output is a terminal: the page is written only to a file or a pipe\n",
                     kProgram);
        return kTrouble;
    }
    o.forced = single ? Forced::single : directory ? Forced::directory : Forced::none;
    if (o.format == Format::table && cli::is_terminal(stdout)) o.width = terminal_width();

    std::vector<std::string> files(argv + optind, argv + argc);
    if (files.empty()) files.emplace_back("PFHDIR.PFH");
    Lister lister(o);
    int status = kWhole;
    for (std::size_t i = 0; i < files.size(); ++i) {
        status = std::max(status, list(lister, o, files[i], i));
    }
    lister.finish(files);
    return cli::finish(kProgram, status, lister.write_error());
}
