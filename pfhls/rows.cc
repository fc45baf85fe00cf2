// rows.cc: the row of one header and its renderers (see rows.h).
#include "pfhls/rows.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "cli/escape.h"
#include "cli/header.h"
#include "cli/times.h"
#include "cli/width.h"
#include "pfh/pfh.h"

namespace pfhls {

Fields::Fields(const std::uint8_t* header) {
    cli::for_each_item(header, [this](const cli::Item& item) {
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
        case PFH_ITEM_SOURCE: return &source;
        case PFH_ITEM_DESTINATION: return &destination;
        case PFH_ITEM_TITLE: return &title;
        case PFH_ITEM_KEYWORDS: return &keywords;
        default: return nullptr;
    }
}

std::optional<std::uint32_t> number_of(const Fields& f) { return cli::u32_of(f.number); }

std::optional<std::int32_t> size_of(const Fields& f) {
    const auto v = cli::u32_of(f.size);
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<std::uint32_t> time_of(const std::optional<std::string_view>& data) {
    const auto v = cli::u32_of(data);
    if (!v || *v == 0) return std::nullopt;
    return v;
}

std::optional<std::string> name_of(const Fields& f) { return cli::name_ext(f.name, f.extension); }

namespace {

void append_number(std::string& out, std::int64_t v) {
    std::array<char, 24> b{};
    const auto r = std::to_chars(b.data(), b.data() + b.size(), v);
    out.append(b.data(), r.ptr);
}

void pad_to(std::string& out, std::size_t start, std::size_t width) {
    const std::size_t used = out.size() - start;
    if (used < width) out.append(width - used, ' ');
}

// ---------------------------------------------------------------------------
// The table.

constexpr const char* kTableHeading =
    "    File Name               Size Upload (UTC)     Source    Destination Title\n";

void table_row(std::string& out, const Options& o, const Fields& f) {
    const std::size_t start = out.size();
    if (const auto n = number_of(f)) {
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
    if (f.title) cli::append_cut(out, start, *f.title, o.width); else out += '-';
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

void json_row(std::string& out, const Place& at, const std::uint8_t* header, const Fields& f) {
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

// ---------------------------------------------------------------------------
// CSV.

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
    if (const auto n = number_of(f)) append_number(out, *n);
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

}  // namespace

std::string heading(const Options& o) {
    switch (o.format) {
        case Format::table: return kTableHeading;
        case Format::csv: return kCsvHeading;
        case Format::json: break;
    }
    return {};
}

void render(std::string& out, const Options& o, const Place& at, const std::uint8_t* header, const Fields& f) {
    switch (o.format) {
        case Format::table: table_row(out, o, f); break;
        case Format::json: json_row(out, at, header, f); break;
        case Format::csv: csv_row(out, at, f); break;
    }
}

}  // namespace pfhls
