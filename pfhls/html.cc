// html.cc: the page of pfhls --html: its markup, style, chart and script.
//
// What reaches the page from a file passes through escape() as text of an
// element (never an attribute but the numeric data-v and data-size, and
// the class of a state, which is one of four fixed words). The script is a
// constant: it reads the table as the page holds it, so no file's text is
// ever part of it. A Content-Security-Policy lets only the page's own style
// and script run (by a nonce drawn for each page) and loads nothing else.
#include "pfhls/html.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <exception>
#include <random>

#include "cli/error.h"
#include "cli/escape.h"
#include "cli/times.h"

namespace html {

namespace {

constexpr std::int64_t kDay = 86400;

constexpr const char* kStyle = R"(
body{font:15px/1.4 system-ui,sans-serif;margin:1em;color:#1b1b1b;background:#fff}
h1{font-size:1.3em;margin:0 0 .2em}
.made{margin:0 0 .8em;color:#555}
figure{margin:0 0 .8em}
figure svg{display:block;width:100%;height:64px;background:#f4f6f8;border-bottom:1px solid #999}
figure rect{fill:#3a6ea5;stroke:#3a6ea5;stroke-width:1px;vector-effect:non-scaling-stroke}
figcaption{font-size:.85em;color:#555}
#controls{margin:.4em 0}
#search{font:inherit;padding:.2em .4em;width:18em;max-width:100%;box-sizing:border-box}
#shown{margin:.4em 0;font-weight:600}
.wrap{overflow-x:auto}
#listing,#listing thead,#listing tbody,#listing th,#listing td{display:block}
#listing{font-size:.92em}
#listing tr{display:grid}
#listing tr[hidden]{display:none}
#listing tbody tr{content-visibility:auto;contain-intrinsic-size:auto 1.7em}
th,td{padding:.2em .5em;text-align:left;border-bottom:1px solid #ddd;overflow-wrap:anywhere}
th{background:#e8ecf0;white-space:nowrap}
th button{font:inherit;font-weight:600;border:0;background:none;padding:0;cursor:pointer;color:inherit}
th[aria-sort=ascending] button::after{content:" \25B2"}
th[aria-sort=descending] button::after{content:" \25BC"}
td[data-v]{white-space:nowrap;text-align:right;font-variant-numeric:tabular-nums}
td.none{color:#888}
.st-have{color:#17612b;background:#dff3e3}
.st-differs{color:#6b4a00;background:#fbefc9}
.st-damaged{color:#8a1111;background:#f8dcdc}
.st-missing{color:#444;background:#e6e6e6}
@media (max-width:40em){body{margin:.4em;font-size:14px}th,td{padding:.15em .3em}}
)";

// Sorting, the search and the shown/total line. It reads the cells' text
// and their data-v (a number) and the rows' data-size (a number).
constexpr const char* kScript = R"(
(function () {
  'use strict';
  var table = document.getElementById('listing');
  var body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows);
  var heads = table.tHead.rows[0].cells;
  var search = document.getElementById('search');
  var shown = document.getElementById('shown');
  var texts = null;
  function group(n) {
    var s = String(Math.abs(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
    return (n < 0 ? '-' : '') + s;
  }
  function count() {
    var n = 0, total = 0;
    for (var i = 0; i < rows.length; i++) {
      if (rows[i].hidden) continue;
      n++;
      var s = rows[i].getAttribute('data-size');
      if (s !== null) total += Number(s);
    }
    shown.textContent = n + ' of ' + rows.length + (rows.length === 1 ? ' row' : ' rows') +
      ' shown, total size ' + group(total) + (Math.abs(total) === 1 ? ' byte' : ' bytes');
  }
  var current = -1, descending = false;
  function sortBy(c) {
    descending = c === current ? !descending : false;
    current = c;
    var kind = heads[c].getAttribute('data-kind');
    var byValue = kind === 'number' || kind === 'time';
    var keyed = rows.map(function (r, i) {
      var cell = r.cells[c];
      var missing = !cell || cell.classList.contains('none');
      return {r: r, i: i, missing: missing,
              k: missing ? 0 : byValue ? Number(cell.getAttribute('data-v')) : cell.textContent};
    });
    // Missing values first, as with --sort; equal keys keep the page's
    // order, reversed or not.
    keyed.sort(function (a, b) {
      var d;
      if (a.missing !== b.missing) d = a.missing ? -1 : 1;
      else d = a.missing || a.k === b.k ? 0 : a.k < b.k ? -1 : 1;
      if (descending) d = -d;
      return d !== 0 ? d : a.i - b.i;
    });
    // Reordered out of the document, so that the page is laid out once.
    table.removeChild(body);
    for (var i = 0; i < keyed.length; i++) body.appendChild(keyed[i].r);
    table.appendChild(body);
    for (var h = 0; h < heads.length; h++) {
      if (h === c) heads[h].setAttribute('aria-sort', descending ? 'descending' : 'ascending');
      else heads[h].removeAttribute('aria-sort');
    }
  }
  Array.prototype.forEach.call(heads, function (th, c) {
    var button = document.createElement('button');
    button.type = 'button';
    button.textContent = th.textContent;
    th.textContent = '';
    th.appendChild(button);
    th.addEventListener('click', function () { sortBy(c); });
  });
  search.addEventListener('input', function () {
    var q = search.value.toLowerCase();
    if (texts === null) {
      texts = rows.map(function (r) {
        return Array.prototype.map.call(r.cells, function (td) { return td.textContent; }).join('\n').toLowerCase();
      });
    }
    for (var i = 0; i < rows.length; i++) rows[i].hidden = q !== '' && texts[i].indexOf(q) < 0;
    count();
  });
  document.getElementById('controls').hidden = false;
  count();
})();
)";

// A column is as wide as its longest text, up to this many characters
// (longer ones wrap; the last column takes the room left). The rows are
// laid out as a grid of these widths, each row on its own, and only those
// in sight (content-visibility): a table of 10,000 rows laid out as a
// whole takes seconds to open and again after each sort. The markup stays
// one plain <table>, as a browser without the style shows it.
constexpr std::size_t kWidest = 40;

// The characters of escaped text (UTF-8 lead bytes and ASCII).
std::size_t characters(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

constexpr std::array<const char*, 4> kStates = {"have", "differs", "damaged", "missing"};

constexpr const char* kind_name(Kind k) {
    switch (k) {
        case Kind::number: return "number";
        case Kind::time: return "time";
        case Kind::state: return "state";
        case Kind::text: break;
    }
    return "text";
}

void append_number(std::string& out, std::int64_t v) {
    std::array<char, 24> b{};
    const auto r = std::to_chars(b.data(), b.data() + b.size(), v);
    out.append(b.data(), r.ptr);
}

// 1234567 as "1,234,567", as the script writes it.
std::string grouped(std::int64_t v) {
    std::string digits;
    append_number(digits, v < 0 ? -v : v);
    std::string out = v < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string shown_line(std::size_t rows, std::int64_t total) {
    std::string s;
    append_number(s, static_cast<std::int64_t>(rows));
    s += " of ";
    append_number(s, static_cast<std::int64_t>(rows));
    s += rows == 1 ? " row" : " rows";
    s += " shown, total size " + grouped(total) + (total == 1 || total == -1 ? " byte" : " bytes");
    return s;
}

std::string date_of_day(std::int64_t day) {
    return cli::minute_form(static_cast<std::uint32_t>(day * kDay)).substr(0, 10);
}

// 128 bits from the system's random source, in hexadecimal; where there is
// none, from the clock (the nonce only backs up the escaping).
std::string nonce() {
    std::array<std::uint32_t, 4> bits{};
    try {
        std::random_device source;
        for (auto& v : bits) v = static_cast<std::uint32_t>(source());
    } catch (const std::exception&) {
        std::seed_seq seed{static_cast<std::uint32_t>(std::time(nullptr)), static_cast<std::uint32_t>(std::clock())};
        seed.generate(bits.begin(), bits.end());
    }
    std::string s;
    for (const std::uint32_t v : bits) {
        std::array<char, 9> b{};
        const auto r = std::to_chars(b.data(), b.data() + b.size(), v, 16);
        s.append(8 - static_cast<std::size_t>(r.ptr - b.data()), '0');
        s.append(b.data(), r.ptr);
    }
    return s;
}

// Uploads per day from the first day to the last, a bar for each day that
// has any; each bar's title names its day and count.
void chart(std::string& out, std::vector<std::uint32_t> days) {
    if (days.empty()) {
        out += "<p class=\"made\">No upload times to chart.</p>\n";
        return;
    }
    std::sort(days.begin(), days.end());
    const std::int64_t first = days.front(), last = days.back();
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;  // day, uploads
    std::int64_t busiest = 0;
    for (const std::uint32_t d : days) {
        if (counts.empty() || counts.back().first != d) counts.emplace_back(d, 0);
        busiest = std::max(busiest, ++counts.back().second);
    }
    const std::int64_t span = last - first + 1;
    std::string caption = "Uploads per day, " + date_of_day(first);
    if (span > 1) caption += " to " + date_of_day(last);
    caption += " (" + std::to_string(counts.size()) + (counts.size() == 1 ? " day" : " days") +
               " with uploads, at most " + std::to_string(busiest) + " a day)";
    out += "<figure>\n<svg viewBox=\"0 0 ";
    append_number(out, span);
    out += ' ';
    append_number(out, busiest);
    out += "\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"" + caption + "\">";
    for (const auto& [day, n] : counts) {
        out += "<rect x=\"";
        append_number(out, day - first);
        out += "\" y=\"";
        append_number(out, busiest - n);
        out += "\" width=\"1\" height=\"";
        append_number(out, n);
        out += "\"><title>" + date_of_day(day) + ": ";
        append_number(out, n);
        out += n == 1 ? " upload" : " uploads";
        out += "</title></rect>";
    }
    out += "</svg>\n<figcaption>" + caption + "</figcaption>\n</figure>\n";
}

}  // namespace

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

Page::Page(std::vector<Column> columns, std::vector<std::string> files, std::time_t made)
    : columns_(std::move(columns)), files_(std::move(files)), made_(made) {
    for (const Column& c : columns_) widths_.push_back(std::min(characters(c.heading) + 2, kWidest));  // and an arrow
}

void Page::add(const Row& row) {
    ++rows_;
    if (row.size) total_ += *row.size;
    if (row.upload && *row.upload != 0) days_.push_back(static_cast<std::uint32_t>(*row.upload / kDay));
    body_ += "<tr";
    if (row.size) {
        body_ += " data-size=\"";
        append_number(body_, *row.size);
        body_ += '"';
    }
    body_ += '>';
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        static const Cell kNone{"-", std::nullopt, true};
        const Cell& cell = c < row.cells.size() ? row.cells[c] : kNone;
        const Kind kind = columns_[c].kind;
        widths_[c] = std::max(widths_[c], std::min(characters(cell.text), kWidest));
        body_ += "<td";
        if (cell.missing) {
            body_ += " class=\"none\"";
        } else if ((kind == Kind::number || kind == Kind::time) && cell.value) {
            body_ += " data-v=\"";
            append_number(body_, *cell.value);
            body_ += '"';
        } else if (kind == Kind::state &&
                   std::find(kStates.begin(), kStates.end(), std::string_view(cell.text)) != kStates.end()) {
            body_ += " class=\"st-" + cell.text + '"';
        }
        body_ += '>';
        body_ += escape(cell.text);
        body_ += "</td>";
    }
    body_ += "</tr>\n";
}

int Page::write(std::FILE* out) const {
    const std::string n = nonce();
    std::string names;
    for (const std::string& f : files_) {
        if (!names.empty()) names += ", ";
        names += escape(cli::escape(f));
    }
    std::string made = cli::iso_form(static_cast<std::uint32_t>(std::max<std::time_t>(made_, 0)));
    made[10] = ' ';
    made.back() = ' ';
    made += "UTC";

    std::string head;
    head += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'nonce-" +
            n + "'; script-src 'nonce-" + n + "'\">\n<title>PFH directory: " + names + "</title>\n<style nonce=\"" +
            n + "\">" + kStyle;
    std::size_t sum = 0;
    head += "#listing tr{grid-template-columns:";
    for (std::size_t c = 0; c < widths_.size(); ++c) {
        const std::string w = "calc(" + std::to_string(widths_[c] * 11 / 10 + 1) + "ch + 1em)";
        head += c + 1 < widths_.size() ? w + ' ' : "minmax(" + w + ",1fr)";
        sum += widths_[c] * 11 / 10 + 1;
    }
    head += "}\n#listing{min-width:calc(" + std::to_string(sum) + "ch + " + std::to_string(widths_.size()) + "em)}\n";
    head += std::string("</style>\n</head>\n<body>\n<h1>PFH directory</h1>\n<p class=\"made\">Made from ") +
            names + " by pfhls at " + made + ".</p>\n";
    chart(head, days_);
    head += "<div id=\"controls\" hidden><label>Search <input type=\"search\" id=\"search\" autocomplete=\"off\" "
            "spellcheck=\"false\"></label></div>\n<p id=\"shown\" aria-live=\"polite\">" +
            shown_line(rows_, total_) + "</p>\n<div class=\"wrap\">\n<table id=\"listing\">\n<thead><tr>";
    for (const Column& c : columns_) {
        head += "<th scope=\"col\" data-kind=\"";
        head += kind_name(c.kind);
        head += "\">" + escape(c.heading) + "</th>";
    }
    head += "</tr></thead>\n<tbody>\n";
    const std::string tail = std::string("</tbody>\n</table>\n</div>\n<script nonce=\"") + n + "\">" + kScript +
                             "</script>\n</body>\n</html>\n";
    for (const std::string* part : std::array<const std::string*, 3>{&head, &body_, &tail}) {
        errno = 0;
        if (std::fwrite(part->data(), 1, part->size(), out) != part->size()) return cli::errno_or_eio();
    }
    return 0;
}

}  // namespace html
