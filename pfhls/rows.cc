// rows.cc: the row of one header and its renderers (see rows.h).
#include "pfhls/rows.h"

#include <array>
#include <charconv>
#include <cstring>

#include "cli/escape.h"
#include "cli/times.h"
#include "cli/width.h"
#include "pfh/digits.h"
#include "pfh/pfh.h"
#include "reading/archive.h"
#include "reading/header.h"

namespace pfhls {

namespace {

// The slot of each id below kSlotIds that has one, by direct index.
constexpr std::size_t kSlotIds = 64;
using Slot = std::optional<std::string_view> Fields::*;
// Value-initialization leaves each slot null, so an id without a field here reads as null and the
// constructor skips it. The ids listed must match those in Fields::slot(), which answers the same
// question by a switch. An id of 64 or more would not compile here, as indexing past the array is
// no constant expression.
constexpr std::array<Slot, kSlotIds> kSlots = [] {
    std::array<Slot, kSlotIds> slots{};
    slots[PFH_ITEM_FILE_NUMBER] = &Fields::number;
    slots[PFH_ITEM_FILE_NAME] = &Fields::name;
    slots[PFH_ITEM_FILE_EXTENSION] = &Fields::extension;
    slots[PFH_ITEM_FILE_SIZE] = &Fields::size;
    slots[PFH_ITEM_CREATE_DATE] = &Fields::create;
    slots[PFH_ITEM_UPLOAD_TIME] = &Fields::upload;
    slots[PFH_ITEM_EXPIRY_TIME] = &Fields::expire;
    slots[PFH_ITEM_BODY_CHECKSUM] = &Fields::body_checksum;
    slots[PFH_ITEM_PRIORITY] = &Fields::priority;
    slots[PFH_ITEM_FILE_TYPE] = &Fields::file_type;
    slots[PFH_ITEM_SOURCE] = &Fields::source;
    slots[PFH_ITEM_DESTINATION] = &Fields::destination;
    slots[PFH_ITEM_TITLE] = &Fields::title;
    slots[PFH_ITEM_KEYWORDS] = &Fields::keywords;
    return slots;
}();

}  // namespace

// Fills the fields in one pass over the header's items. The fields are views and own no bytes, so
// what they point at has to outlive this object.
Fields::Fields(const std::uint8_t* header) {
    reading::for_each_item(header, [this](const reading::Item& item) {
        // The range test has to come first, since the id is then used as an index into the 64
        // entries.
        if (item.id >= kSlotIds || kSlots[item.id] == nullptr) return;
        std::optional<std::string_view>& s = this->*kSlots[item.id];
        // The first item with an id wins; a later duplicate leaves the field as it is.
        if (!s) s = item.data;
    });
}

// A null result means that the id has no field at all, while a pointer to an empty optional means
// that the header lacks the item. The pointer leads into this object and is good only as long as
// it lives.
const std::optional<std::string_view>* Fields::slot(std::uint16_t id) const {
    switch (id) {
        case PFH_ITEM_FILE_NUMBER: return &number;
        case PFH_ITEM_FILE_NAME: return &name;
        case PFH_ITEM_FILE_EXTENSION: return &extension;
        case PFH_ITEM_FILE_SIZE: return &size;
        case PFH_ITEM_CREATE_DATE: return &create;
        case PFH_ITEM_UPLOAD_TIME: return &upload;
        case PFH_ITEM_EXPIRY_TIME: return &expire;
        case PFH_ITEM_BODY_CHECKSUM: return &body_checksum;
        case PFH_ITEM_PRIORITY: return &priority;
        case PFH_ITEM_FILE_TYPE: return &file_type;
        case PFH_ITEM_SOURCE: return &source;
        case PFH_ITEM_DESTINATION: return &destination;
        case PFH_ITEM_TITLE: return &title;
        case PFH_ITEM_KEYWORDS: return &keywords;
        default: return nullptr;
    }
}

std::optional<std::uint32_t> number_of(const Fields& f) { return reading::u32_of(f.number); }

// The 32 bits are read as a signed number, so 0xFFFFFFFF comes out as -1. Callers have to be ready
// for a negative size.
std::optional<std::int32_t> size_of(const Fields& f) {
    const auto v = reading::u32_of(f.size);
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<std::uint32_t> time_of(const std::optional<std::string_view>& data) {
    const auto v = reading::u32_of(data);
    // A time of zero counts as no time, so it shows as "-" in the table and as null in JSON, the
    // same as a missing item.
    if (!v || *v == 0) return std::nullopt;
    return v;
}

std::optional<std::string> name_of(const Fields& f) { return reading::name_ext(f.name, f.extension); }

namespace {

// Room for a cell made in place: "NAME.EXT" (two items of at most 255
// bytes), a number or a time.
constexpr std::size_t kCellRoom = 2 * 255 + 1;

// The decimal text of a number, at `out` (room for 20 characters).
char* put_number(std::int64_t v, char* out) { return std::to_chars(out, out + 24, v).ptr; }

// The longest value, -9223372036854775808, takes 20 characters, so 24 are enough. No terminating
// null is written; the length comes from the end pointer.
void append_number(std::string& out, std::int64_t v) {
    char b[24];
    out.append(b, static_cast<std::size_t>(put_number(v, b) - b));
}

// "NAME.EXT" as name_of gives it, written at `out` (kCellRoom); returns
// its end, or null when there is none.
char* put_name(const Fields& f, char* out) {
    // A missing item becomes an empty view, so it is treated the same as one that is empty after
    // trimming.
    const std::string_view name = reading::trim_blanks(f.name.value_or(""));
    const std::string_view ext = reading::trim_blanks(f.extension.value_or(""));
    if (name.empty() && ext.empty()) return nullptr;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!name.empty()) std::memcpy(out, name.data(), name.size());
    // The dot belongs to the extension: "KEPS" with "TLE" gives the 8 characters "KEPS.TLE",
    // "KEPS" alone gets no dot, and "TLE" alone gives ".TLE".
    char* p = out + name.size();
    if (!ext.empty()) {
        *p++ = '.';
        std::memcpy(p, ext.data(), ext.size());
        p += ext.size();
    }
    // The text is not null-terminated; callers take its length as this end less `out`.
    return p;
}

// ---------------------------------------------------------------------------
// The columns of the table and CSV.

struct ColumnInfo {
    const char* key;      // as in JSON
    const char* heading;  // in the table and the page
    std::size_t width;    // in the table, where it is not the last column
    bool right;           // aligned to the right in the table
    html::Kind kind;      // how the page sorts it
};
// In the order of Column.
constexpr std::array<ColumnInfo, 17> kColumns = {{
    {"file", "Input", 12, false, html::Kind::text},
    {"offset", "Offset", 8, true, html::Kind::number},
    {"header_length", "Length", 6, true, html::Kind::number},
    {"file_number", "File", 8, true, html::Kind::number},
    {"state", "State", 7, false, html::Kind::state},
    {"local", "Local", 16, false, html::Kind::text},
    {"name", "Name", 12, false, html::Kind::text},
    {"size", "Size", 10, true, html::Kind::number},
    {"create_time", "Create (UTC)", 16, false, html::Kind::time},
    {"upload_time", "Upload (UTC)", 16, false, html::Kind::time},
    {"expire_time", "Expire (UTC)", 16, false, html::Kind::time},
    {"source", "Source", 9, false, html::Kind::text},
    {"destination", "Destination", 11, false, html::Kind::text},
    {"title", "Title", 24, false, html::Kind::text},
    {"keywords", "Keywords", 16, false, html::Kind::text},
    {"priority", "Priority", 8, true, html::Kind::number},
    {"file_type", "Type", 4, true, html::Kind::number},
}};

// Works only while kColumns keeps the order of the enum, since the enum's value is the index.
// column_named() relies on the same order in the other direction.
const ColumnInfo& info(Column c) { return kColumns[static_cast<std::size_t>(c)]; }

// The call signs are escaped as calls (see cli/escape.h).
cli::Escaping escaping_of(Column c) {
    return c == Column::source || c == Column::destination ? cli::Escaping::call : cli::Escaping::text;
}

// What one row is made from, held by reference. It is built on the stack for a single call and
// must not outlive the arguments it refers to.
struct RowView {
    const Place& at;
    const Fields& f;
    const Local& local;
};

// Takes the first byte only and ignores the rest. The cast to unsigned char keeps bytes from 0x80
// up positive: 0xFF gives 255, not -1.
std::optional<std::uint32_t> byte_of(const std::optional<std::string_view>& data) {
    if (!data || data->empty()) return std::nullopt;
    return static_cast<unsigned char>((*data)[0]);
}

// The value of column `c` in `value`: text as in the file, not yet escaped
// (`text` set), or a number or time already in the form's shape (the
// table's or CSV's), made in `scratch` (kCellRoom). False when the row has
// none.
bool cell_value(Column c, const RowView& r, bool table, char* scratch, std::string_view& value, bool& text) {
    text = false;
    // Turns the end pointer of something written in `scratch` into the cell's view. That view is
    // overwritten by the next call with the same buffer, so callers use or copy it before they go
    // on to another column.
    const auto made = [&](const char* end) {
        value = std::string_view(scratch, static_cast<std::size_t>(end - scratch));
        return true;
    };
    // Sets `text` even when there is no value, so `text` means something only after a true result.
    const auto put_text = [&](const std::optional<std::string_view>& s) {
        if (s) value = *s;
        text = true;
        return s.has_value();
    };
    // An empty optional stops at the && and gives false; otherwise made() sets the value and gives
    // true. Narrower numbers are widened to 64 bits first, which keeps the sign of a negative
    // size.
    const auto number = [&](std::optional<std::int64_t> v) { return v && made(put_number(*v, scratch)); };
    const auto time = [&](const std::optional<std::string_view>& data) {
        const auto t = time_of(data);
        // The table and the page pass `table` as true and get the minute form; CSV gets the ISO
        // form, as JSON does.
        return t && made(table ? cli::put_minute_form(*t, scratch) : cli::put_iso_form(*t, scratch));
    };
    switch (c) {
        case Column::file: return put_text(r.at.file);
        case Column::offset: return number(static_cast<std::int64_t>(r.at.offset));
        case Column::header_length: return number(static_cast<std::int64_t>(r.at.length));
        case Column::file_number: {
            const auto n = number_of(r.f);
            if (!n) return false;
            // Hexadecimal in the table, in CSV and on the page, while json_row() writes the same
            // number in decimal.
            return made(pfh_digits::put_hex(*n, scratch));
        }
        case Column::state: return put_text(std::string_view(kStateNames[static_cast<std::size_t>(r.local.state)]));
        case Column::local:
            // A null path means that there is no local file to name, and the cell is then missing
            // rather than empty.
            return put_text(r.local.path != nullptr ? std::optional<std::string_view>(*r.local.path) : std::nullopt);
        case Column::name: {
            const char* end = put_name(r.f, scratch);
            // Although it is made in `scratch` like a number, the name consists of bytes from the
            // header and so has to be escaped as text.
            text = true;
            if (end == nullptr) return false;
            value = std::string_view(scratch, static_cast<std::size_t>(end - scratch));
            return true;
        }
        case Column::size: return number(size_of(r.f));
        case Column::create_time: return time(r.f.create);
        case Column::upload_time: return time(r.f.upload);
        case Column::expire_time: return time(r.f.expire);
        case Column::source: return put_text(r.f.source);
        case Column::destination: return put_text(r.f.destination);
        case Column::title: return put_text(r.f.title);
        case Column::keywords: return put_text(r.f.keywords);
        case Column::priority: return number(byte_of(r.f.priority));
        case Column::file_type: return number(byte_of(r.f.file_type));
    }
    // Each case above returns, so this is reached only by a value that is not one of the listed
    // columns.
    return false;
}

// ---------------------------------------------------------------------------
// The table: each column padded to its width but the last, which a
// terminal's width cuts when it is text.

void table_heading(std::string& out, const Options& o) {
    for (std::size_t i = 0; i < o.columns.size(); ++i) {
        const ColumnInfo& c = info(o.columns[i]);
        const std::size_t n = std::strlen(c.heading);
        if (i > 0) out += ' ';
        // Right-aligned headings are padded in front: "Offset" in a width of 8 gets two spaces
        // before it, so that it ends where its numbers end.
        if (c.right && n < c.width) out.append(c.width - n, ' ');
        out += c.heading;
        // The last column gets no padding behind it, which keeps the line free of trailing spaces.
        if (!c.right && i + 1 < o.columns.size() && n < c.width) out.append(c.width - n, ' ');
    }
    out += '\n';
}

// The bytes that escaping keeps as they are and that take one column each:
// printable ASCII but the backslash.
constexpr std::array<bool, 256> kPlain = [] {
    // Control bytes, DEL and the bytes from 0x80 up stay false, so text with any of them takes the
    // slower way through the escaping functions.
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = c != '\\';
    return plain;
}();

// Plain for a JSON string: printable ASCII but the backslash and the quote.
bool is_plain_json(std::string_view s) {
    for (char c : s) {
        // The cast is needed where char is signed: a byte from 0x80 up would otherwise become a
        // huge index, far outside the table.
        if (!kPlain[static_cast<unsigned char>(c)] || c == '"') return false;
    }
    return true;
}

// True for an empty string too. Callers use it to copy text straight to the output, where one byte
// is then one column.
bool is_plain(std::string_view s) {
    for (char c : s) {
        if (!kPlain[static_cast<unsigned char>(c)]) return false;
    }
    return true;
}

void table_row(std::string& out, const Options& o, const RowView& r) {
    // `out` may already hold earlier rows, so the start of this one is kept for append_cut(),
    // which gets it together with the terminal's width.
    const std::size_t start = out.size();
    char scratch[kCellRoom];
    std::string_view value;
    for (std::size_t i = 0; i < o.columns.size(); ++i) {
        const ColumnInfo& c = info(o.columns[i]);
        const bool last = i + 1 == o.columns.size();
        if (i > 0) out += ' ';
        bool text = false;
        // A missing value is drawn as "-". `text` has to be reset because cell_value() may have
        // set it even without a value; otherwise the dash would be handled as text from the file.
        if (!cell_value(o.columns[i], r, true, scratch, value, text)) value = "-", text = false;
        if (c.right) {
            // A size of 1234 in a width of 10 gets six spaces in front. A value wider than its
            // column is written whole and pushes the rest of the row to the right, so no digits
            // are lost.
            if (value.size() < c.width) out.append(c.width - value.size(), ' ');
            out += value;
        } else if (text && last) {
            // Only here does the width of the terminal matter: text in the last column may be cut,
            // and is not padded.
            cli::append_cut(out, start, value, o.width, o.cut_mark, escaping_of(o.columns[i]));
        } else if (text && is_plain(value)) {
            // What append_escaped_padded gives plain text, without measuring it again.
            out += value;
            if (value.size() < c.width) out.append(c.width - value.size(), ' ');
        } else if (text) {
            cli::append_escaped_padded(out, value, c.width, escaping_of(o.columns[i]));
        } else {
            out += value;
            // Numbers and times are right-aligned or plain, so what comes here needs no escaping:
            // left-aligned times, and the dash of a missing value.
            if (!last && value.size() < c.width) out.append(c.width - value.size(), ' ');
        }
    }
    out += '\n';
}

// ---------------------------------------------------------------------------
// JSON Lines.

void json_string(std::string& out, std::string_view s, cli::Escaping how = cli::Escaping::text) {
    out += '"';
    cli::append_json(out, s, how);
    out += '"';
}

// `,"key":` and the text in quotes, or null.
void json_text(std::string& out, std::string_view key, const std::optional<std::string_view>& s,
               cli::Escaping how = cli::Escaping::text) {
    out += key;
    if (s)
        json_string(out, *s, how);
    else
        out += "null";
}

void json_time(std::string& out, std::string_view key, const std::optional<std::string_view>& data) {
    out += key;
    if (const auto t = time_of(data)) {
        // Room for the time and its two quotes. A time needs no escaping, so the quoted string is
        // made here and appended in one step.
        char b[cli::kIsoFormLength + 2];
        b[0] = '"';
        char* end = cli::put_iso_form(*t, b + 1);
        *end++ = '"';
        out.append(b, static_cast<std::size_t>(end - b));
    } else {
        out += "null";
    }
}

// Writes one complete object on one line. The keys and their order are fixed here and do not
// follow o.columns, and each key's literal carries its own comma and colon.
void json_row(std::string& out, const Options& o, const RowView& r, const std::uint8_t* header) {
    using namespace std::string_view_literals;
    const Place& at = r.at;
    const Fields& f = r.f;
    out += "{\"file\":"sv;
    json_string(out, at.file);
    out += ",\"offset\":"sv;
    append_number(out, static_cast<std::int64_t>(at.offset));
    out += ",\"header_length\":"sv;
    append_number(out, static_cast<std::int64_t>(at.length));
    out += ",\"file_number\":"sv;
    if (const auto n = number_of(f))
        append_number(out, *n);
    else
        out += "null"sv;
    out += ",\"name\":"sv;
    char name[kCellRoom];
    // The end pointer leads into `name`, so the buffer has to stay in scope until the string has
    // been written.
    if (const char* end = put_name(f, name)) {
        json_string(out, std::string_view(name, static_cast<std::size_t>(end - name)));
    } else {
        out += "null"sv;
    }
    out += ",\"size\":"sv;
    if (const auto s = size_of(f))
        append_number(out, *s);
    else
        out += "null"sv;
    json_time(out, ",\"create_time\":"sv, f.create);
    json_time(out, ",\"upload_time\":"sv, f.upload);
    json_text(out, ",\"source\":"sv, f.source, cli::Escaping::call);
    json_text(out, ",\"destination\":"sv, f.destination, cli::Escaping::call);
    json_text(out, ",\"title\":"sv, f.title);
    json_text(out, ",\"keywords\":"sv, f.keywords);
    // Only where the header has a compression type: "PKZIP", "none", ...
    if (const auto type = reading::item_data(header, PFH_ITEM_COMPRESSION_TYPE); type && !type->empty()) {
        // Without a compression item, or with an empty one, the key is left out altogether, unlike
        // the fields above, which are written as null.
        json_text(out, ",\"compression\":"sv, reading::compression_name(static_cast<unsigned char>((*type)[0])));
    }
    // Both keys appear only when `have` is set, so a reader can tell "not compared" from a local
    // path that is null.
    if (o.have) {
        json_text(out, ",\"state\":"sv, std::string_view(kStateNames[static_cast<std::size_t>(r.local.state)]));
        json_text(out, ",\"local\":"sv,
                  r.local.path != nullptr ? std::optional<std::string_view>(*r.local.path) : std::nullopt);
    }
    out += ",\"items\":["sv;
    bool first = true;
    // Each item made in one buffer, its text written there and kept as it
    // is when it needs no escaping, else escaped into the output.
    constexpr std::size_t kNameRoom = 64;  // far more than any name
    // The fixed text before an item's own text takes at most 31 bytes with a name: 7 for
    // `,{"id":`, 5 for the digits of a 16-bit id, 9 and 10 for the two keys with their quotes.
    // With a null name it takes 33, but the name's room is then unused. The last 4 bytes leave
    // room for the closing `"}`. Longer literals below need a larger buffer.
    char part[32 + kNameRoom + PFH_TEXT_SIZE + 4];
    reading::for_each_item(header, [&](const reading::Item& item) {
        const auto put = [](char* p, std::string_view s) {
            std::memcpy(p, s.data(), s.size());
            return p + s.size();
        };
        char* p = put(part, first ? "{\"id\":"sv : ",{\"id\":"sv);
        first = false;
        p = pfh_digits::put_decimal(item.id, p);
        const reading::Known known = reading::known_item(item);
        // The length test protects `part`: a longer name would run into the room kept for the
        // item's text, so it is written directly to `out` instead.
        if (known.known && known.name.size() <= kNameRoom) {
            // The table's names need no escaping.
            p = put(p, ",\"name\":\""sv);
            p = put(p, known.name);
            p = put(p, "\",\"text\":\""sv);
        } else if (known.known) {
            // What is in `part` so far has to go out before the name is appended to `out`, or the
            // pieces would be in the wrong order. The buffer is then used again from its start.
            out.append(part, static_cast<std::size_t>(p - part));
            out += ",\"name\":";
            json_string(out, known.name);
            p = put(part, ",\"text\":\""sv);
        } else {
            p = put(p, ",\"name\":null,\"text\":\""sv);
        }
        // The text is written right behind the prefix, but `p` is not moved yet, because the next
        // step may have to take the text out again.
        const std::size_t n = reading::item_text(item, p);
        if (is_plain_json(std::string_view(p, n))) {
            p += n;
        } else {
            // Only the prefix is flushed here. The raw text still lies in the buffer at `p` and is
            // read from there by append_json(), so `p` may go back to the start only after that
            // call.
            out.append(part, static_cast<std::size_t>(p - part));
            cli::append_json(out, std::string_view(p, n), cli::escaping_of_item(item.id));
            p = part;
        }
        p = put(p, "\"}"sv);
        // For an item with plain text and a name that fits, this is the only append: the whole
        // object goes out at once.
        out.append(part, static_cast<std::size_t>(p - part));
    });
    out += "]}\n"sv;
}

// ---------------------------------------------------------------------------
// CSV.

void csv_heading(std::string& out, const Options& o) {
    for (std::size_t i = 0; i < o.columns.size(); ++i) {
        if (i > 0) out += ',';
        // The keys are the names used in JSON, made of lower-case letters and underscores, so they
        // need no quoting.
        out += info(o.columns[i]).key;
    }
    out += "\r\n";
}

void csv_row(std::string& out, const Options& o, const RowView& r) {
    char scratch[kCellRoom];
    std::string_view value;
    for (std::size_t i = 0; i < o.columns.size(); ++i) {
        if (i > 0) out += ',';
        bool text = false;
        // The comma is already written, so a missing value leaves an empty field and the row keeps
        // as many fields as the heading.
        if (!cell_value(o.columns[i], r, false, scratch, value, text)) continue;
        // The file "-" is standard input, named so by the program itself.
        const bool guard = !o.csv_raw && !(o.columns[i] == Column::file && value == "-");
        // The guard applies to text alone. Numbers and times go out as they are, so a negative
        // size keeps its plain minus sign.
        if (text)
            cli::append_csv(out, value, guard, escaping_of(o.columns[i]));
        else
            out += value;
    }
    out += "\r\n";
}

// ---------------------------------------------------------------------------
// The page: the table's cells, with the values that numbers and times sort
// by.

// The value column `c` sorts by on the page, where it is a number or a
// time.
std::optional<std::int64_t> sort_value(Column c, const RowView& r) {
    // Gives the raw value behind a cell that shows it in another form: a file number is shown in
    // hexadecimal and a time as a date, but both sort as integers. A new number or time column in
    // cell_value() needs a case here too, or its cells carry no sort value.
    switch (c) {
        case Column::offset: return static_cast<std::int64_t>(r.at.offset);
        case Column::header_length: return static_cast<std::int64_t>(r.at.length);
        case Column::file_number: return number_of(r.f);
        case Column::size: return size_of(r.f);
        case Column::create_time: return time_of(r.f.create);
        case Column::upload_time: return time_of(r.f.upload);
        case Column::expire_time: return time_of(r.f.expire);
        case Column::priority: return byte_of(r.f.priority);
        case Column::file_type: return byte_of(r.f.file_type);
        default: return std::nullopt;
    }
}

}  // namespace

// Matches the whole key and its case exactly. The index found is the enum's value: "size" is at
// index 7 of kColumns, which is Column::size.
std::optional<Column> column_named(std::string_view name) {
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        if (name == kColumns[i].key) return static_cast<Column>(i);
    }
    return std::nullopt;
}

std::string column_keys() {
    std::string keys;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        // Nothing goes before the first key, " or " before the last and ", " before the others, so
        // the list ends in "priority or file_type".
        keys += i == 0 ? "" : i + 1 == kColumns.size() ? " or " : ", ";
        keys += kColumns[i].key;
    }
    return keys;
}

TableColumn table_column(Column c) {
    // Shorter headings, where a column's cells are narrower than its own.
    std::string_view shorter = info(c).heading;
    // A column not named here keeps its full heading as the shorter one as well.
    switch (c) {
        case Column::header_length: shorter = "Len"; break;
        case Column::create_time: shorter = "Create"; break;
        case Column::upload_time: shorter = "Upload"; break;
        case Column::expire_time: shorter = "Expire"; break;
        case Column::source: shorter = "From"; break;
        case Column::destination: shorter = "To"; break;
        case Column::keywords: shorter = "Keys"; break;
        case Column::priority: shorter = "Pri"; break;
        default: break;
    }
    const html::Kind kind = info(c).kind;
    // The last two flags split the kinds: a time sets the first of them, text or state the second,
    // and a number neither.
    return {{info(c).heading, shorter},
            info(c).right,
            kind == html::Kind::time,
            kind == html::Kind::text || kind == html::Kind::state};
}

// Appends the same values as table_row(), but without padding or cutting.
void table_cells(std::string& cells, const Options& o, const Place& at, const Fields& f, const Local& local) {
    const RowView r{at, f, local};
    char scratch[kCellRoom];
    std::string_view value;
    for (const Column c : o.columns) {
        bool text = false;
        if (!cell_value(c, r, true, scratch, value, text)) {
            cells += '-';
        } else if (text && is_plain(value)) {
            cells += value;
        } else if (text) {
            cli::append_escaped(cells, value, escaping_of(c));
        } else {
            cells += value;
        }
        // Ends each cell, the last one and a missing one included, so a row of five columns adds
        // five null characters.
        cells += '\0';
    }
}

// Follows o.columns just as html_row() does, so that headings and cells line up by position.
std::vector<html::Column> html_columns(const Options& o) {
    std::vector<html::Column> columns;
    for (const Column c : o.columns) columns.push_back({info(c).heading, info(c).kind});
    return columns;
}

html::Row html_row(const Options& o, const Place& at, const Fields& f, const Local& local) {
    const RowView r{at, f, local};
    html::Row row;
    char scratch[kCellRoom];
    std::string_view value;
    for (const Column c : o.columns) {
        bool text = false;
        if (!cell_value(c, r, true, scratch, value, text)) {
            // The third member marks a missing value, which tells this dash apart from a text that
            // happens to be "-".
            row.cells.push_back({"-", std::nullopt, true});
        } else if (text) {
            row.cells.push_back({cli::escape(value, escaping_of(c)), std::nullopt, false});
        } else {
            // The copy is needed because `value` points into `scratch`, which the next column may
            // overwrite.
            row.cells.push_back({std::string(value), sort_value(c, r), false});
        }
    }
    // Size, upload time and state are set from the fields themselves, whether or not their columns
    // are shown.
    if (const auto s = size_of(f)) row.size = *s;
    row.upload = time_of(f.upload);
    if (o.have) row.state = static_cast<int>(local.state);
    return row;
}

// Only the table and CSV have a heading; the other formats get an empty string.
std::string heading(const Options& o) {
    std::string out;
    if (o.format == Format::table) table_heading(out, o);
    if (o.format == Format::csv) csv_heading(out, o);
    return out;
}

// Appends one row to `out` and leaves what is there alone. `header` has to be the header that `f`
// was read from, since JSON uses both side by side.
void render(std::string& out, const Options& o, const Place& at, const std::uint8_t* header, const Fields& f,
            const Local& local) {
    const RowView r{at, f, local};
    switch (o.format) {
        case Format::table: table_row(out, o, r); break;
        case Format::json: json_row(out, o, r, header); break;
        case Format::csv: csv_row(out, o, r); break;
        case Format::html: break;  // the page's rows are html_row()'s
        case Format::numbers:
            // A header without a file number adds no line at all, not even an empty one.
            if (const auto n = number_of(f)) {
                // A 32-bit number has at most eight hexadecimal digits, so there is room for the
                // newline as well.
                char b[16];
                char* end = pfh_digits::put_hex(*n, b);
                *end++ = '\n';
                out.append(b, static_cast<std::size_t>(end - b));
            }
            break;
        // The header's bytes are copied unchanged, with no newline between headers, so `header`
        // must have at.length readable bytes.
        case Format::pfh: out.append(reinterpret_cast<const char*>(header), at.length); break;
    }
}

}  // namespace pfhls
