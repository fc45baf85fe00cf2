// rows.cc: the row of one header and its renderers (see rows.h).
#include "pfhls/rows.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli/escape.h"
#include "reading/header.h"
#include "cli/times.h"
#include "cli/width.h"
#include "pfh/pfh.h"

namespace pfhls {

Fields::Fields(const std::uint8_t* header) {
    reading::for_each_item(header, [this](const reading::Item& item) {
        std::optional<std::string_view>* s = slot(item.id);
        if (s != nullptr && !*s) *s = item.data;
    });
}

std::optional<std::string_view>* Fields::slot(std::uint16_t id) {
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

std::optional<std::int32_t> size_of(const Fields& f) {
    const auto v = reading::u32_of(f.size);
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<std::uint32_t> time_of(const std::optional<std::string_view>& data) {
    const auto v = reading::u32_of(data);
    if (!v || *v == 0) return std::nullopt;
    return v;
}

std::optional<std::string> name_of(const Fields& f) { return reading::name_ext(f.name, f.extension); }

namespace {

void append_number(std::string& out, std::int64_t v) {
    std::array<char, 24> b{};
    const auto r = std::to_chars(b.data(), b.data() + b.size(), v);
    out.append(b.data(), r.ptr);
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

const ColumnInfo& info(Column c) { return kColumns[static_cast<std::size_t>(c)]; }

struct RowView {
    const Place& at;
    const Fields& f;
    const Local& local;
};

std::optional<std::uint32_t> byte_of(const std::optional<std::string_view>& data) {
    if (!data || data->empty()) return std::nullopt;
    return static_cast<unsigned char>((*data)[0]);
}

// The value of column `c` in `value`: text as in the file, not yet escaped
// (`text` set), or a number or time already in the form's shape (the
// table's or CSV's), made in `scratch`. False when the row has none.
bool cell_value(Column c, const RowView& r, bool table, std::string& scratch, std::string_view& value, bool& text) {
    text = false;
    const auto put_text = [&](const std::optional<std::string_view>& s) {
        if (s) value = *s;
        text = true;
        return s.has_value();
    };
    const auto put_number = [&](std::optional<std::int64_t> v) {
        if (!v) return false;
        scratch.clear();
        append_number(scratch, *v);
        value = scratch;
        return true;
    };
    const auto put_time = [&](const std::optional<std::string_view>& data) {
        const auto t = time_of(data);
        if (!t) return false;
        scratch = table ? cli::minute_form(*t) : cli::iso_form(*t);
        value = scratch;
        return true;
    };
    switch (c) {
        case Column::file: return put_text(r.at.file);
        case Column::offset: return put_number(static_cast<std::int64_t>(r.at.offset));
        case Column::header_length: return put_number(static_cast<std::int64_t>(r.at.length));
        case Column::file_number: {
            const auto n = number_of(r.f);
            if (!n || !table) return put_number(n);
            char b[16];
            scratch.assign(b, static_cast<std::size_t>(std::snprintf(b, sizeof b, "%x", *n)));
            value = scratch;
            return true;
        }
        case Column::state: return put_text(std::string_view(kStateNames[static_cast<std::size_t>(r.local.state)]));
        case Column::local:
            return put_text(r.local.path != nullptr ? std::optional<std::string_view>(*r.local.path) : std::nullopt);
        case Column::name: {
            const auto name = name_of(r.f);
            if (name) scratch = *name;
            return put_text(name ? std::optional<std::string_view>(scratch) : std::nullopt);
        }
        case Column::size: return put_number(size_of(r.f));
        case Column::create_time: return put_time(r.f.create);
        case Column::upload_time: return put_time(r.f.upload);
        case Column::expire_time: return put_time(r.f.expire);
        case Column::source: return put_text(r.f.source);
        case Column::destination: return put_text(r.f.destination);
        case Column::title: return put_text(r.f.title);
        case Column::keywords: return put_text(r.f.keywords);
        case Column::priority: return put_number(byte_of(r.f.priority));
        case Column::file_type: return put_number(byte_of(r.f.file_type));
    }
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
        if (c.right && n < c.width) out.append(c.width - n, ' ');
        out += c.heading;
        if (!c.right && i + 1 < o.columns.size() && n < c.width) out.append(c.width - n, ' ');
    }
    out += '\n';
}

void table_row(std::string& out, const Options& o, const RowView& r) {
    const std::size_t start = out.size();
    std::string scratch;
    std::string_view value;
    for (std::size_t i = 0; i < o.columns.size(); ++i) {
        const ColumnInfo& c = info(o.columns[i]);
        const bool last = i + 1 == o.columns.size();
        if (i > 0) out += ' ';
        bool text = false;
        if (!cell_value(o.columns[i], r, true, scratch, value, text)) value = "-", text = false;
        if (c.right) {
            if (value.size() < c.width) out.append(c.width - value.size(), ' ');
            out += value;
        } else if (text && last) {
            cli::append_cut(out, start, value, o.width, o.cut_mark);
        } else if (text) {
            cli::append_escaped_padded(out, value, c.width);
        } else {
            out += value;
            if (!last && value.size() < c.width) out.append(c.width - value.size(), ' ');
        }
    }
    out += '\n';
}

// ---------------------------------------------------------------------------
// JSON Lines.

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

void json_row(std::string& out, const Options& o, const RowView& r, const std::uint8_t* header) {
    const Place& at = r.at;
    const Fields& f = r.f;
    out += "{\"file\":";
    json_string(out, at.file);
    out += ",\"offset\":";
    append_number(out, static_cast<std::int64_t>(at.offset));
    out += ",\"header_length\":";
    append_number(out, static_cast<std::int64_t>(at.length));
    out += ",\"file_number\":";
    if (const auto n = number_of(f)) append_number(out, *n); else out += "null";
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
    if (o.have) {
        json_text(out, "state", std::string_view(kStateNames[static_cast<std::size_t>(r.local.state)]));
        json_text(out, "local",
                  r.local.path != nullptr ? std::optional<std::string_view>(*r.local.path) : std::nullopt);
    }
    out += ",\"items\":[";
    bool first = true;
    reading::for_each_item(header, [&](const reading::Item& item) {
        out += first ? "{\"id\":" : ",{\"id\":";
        first = false;
        append_number(out, item.id);
        out += ",\"name\":";
        if (const char* name = pfh_item_name(item.id)) json_string(out, name); else out += "null";
        out += ",\"text\":";
        json_string(out, reading::item_text(item));
        out += '}';
    });
    out += "]}\n";
}

// ---------------------------------------------------------------------------
// CSV.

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

void csv_heading(std::string& out, const Options& o) {
    for (std::size_t i = 0; i < o.columns.size(); ++i) {
        if (i > 0) out += ',';
        out += info(o.columns[i]).key;
    }
    out += "\r\n";
}

void csv_row(std::string& out, const Options& o, const RowView& r) {
    std::string scratch;
    std::string_view value;
    for (std::size_t i = 0; i < o.columns.size(); ++i) {
        if (i > 0) out += ',';
        bool text = false;
        if (!cell_value(o.columns[i], r, false, scratch, value, text)) continue;
        if (text) csv_field(out, value); else out += value;
    }
    out += "\r\n";
}

// ---------------------------------------------------------------------------
// The page: the table's cells, with the values that numbers and times sort
// by.

// The value column `c` sorts by on the page, where it is a number or a
// time.
std::optional<std::int64_t> sort_value(Column c, const RowView& r) {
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

std::optional<Column> column_named(std::string_view name) {
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        if (name == kColumns[i].key) return static_cast<Column>(i);
    }
    return std::nullopt;
}

std::string column_keys() {
    std::string keys;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        keys += i == 0 ? "" : i + 1 == kColumns.size() ? " or " : ", ";
        keys += kColumns[i].key;
    }
    return keys;
}

std::vector<html::Column> html_columns(const Options& o) {
    std::vector<html::Column> columns;
    for (const Column c : o.columns) columns.push_back({info(c).heading, info(c).kind});
    return columns;
}

html::Row html_row(const Options& o, const Place& at, const Fields& f, const Local& local) {
    const RowView r{at, f, local};
    html::Row row;
    std::string scratch;
    std::string_view value;
    for (const Column c : o.columns) {
        bool text = false;
        if (!cell_value(c, r, true, scratch, value, text)) {
            row.cells.push_back({"-", std::nullopt, true});
        } else if (text) {
            row.cells.push_back({cli::escape(value), std::nullopt, false});
        } else {
            row.cells.push_back({std::string(value), sort_value(c, r), false});
        }
    }
    if (const auto s = size_of(f)) row.size = *s;
    row.upload = time_of(f.upload);
    return row;
}

std::string heading(const Options& o) {
    std::string out;
    if (o.format == Format::table) table_heading(out, o);
    if (o.format == Format::csv) csv_heading(out, o);
    return out;
}

void render(std::string& out, const Options& o, const Place& at, const std::uint8_t* header, const Fields& f,
            const Local& local) {
    const RowView r{at, f, local};
    switch (o.format) {
        case Format::table: table_row(out, o, r); break;
        case Format::json: json_row(out, o, r, header); break;
        case Format::csv: csv_row(out, o, r); break;
        case Format::html: break;  // the page's rows are html_row()'s
        case Format::numbers:
            if (const auto n = number_of(f)) {
                char b[16];
                std::snprintf(b, sizeof b, "%x\n", *n);
                out += b;
            }
            break;
        case Format::pfh: out.append(reinterpret_cast<const char*>(header), at.length); break;
    }
}

}  // namespace pfhls
