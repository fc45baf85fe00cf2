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
#include <vector>

#include "cli/error.h"
#include "cli/escape.h"
#include "cli/times.h"
#include "pfh/finish.h"

namespace html {

namespace {

// Builds one self-contained HTML page from rows handed over one at a time. Each row takes up to
// two paths: as a JSON array for the script, and, among the first kPlainRows, also as finished
// table markup for browsers without script. The JSON moves to a temporary file piece by piece, so
// memory does not grow with it, while column widths, totals and the plain markup stay in the Page.
// write() joins the parts, and must follow the last add(), since widths and counts are final only
// then. The order of items in a row's array is a contract between add() and kScript.
constexpr std::int64_t kDay = 86400;

// The rules lean on names set elsewhere: the st- classes are built from the state words in add()
// and in the script, and pad and live are set by the script. With live, cells do not wrap, which
// gives the rows one height; draw() measures that height once and computes the scroll position
// from it. The text goes into the style element as it stands, so it must not contain a closing
// style tag.
constexpr const char* kStyle = R"(
body{font:15px/1.4 system-ui,sans-serif;margin:1em;color:#1b1b1b;background:#fff}
h1{font-size:1.3em;margin:0 0 .2em}
h2{font-size:1em;margin:0 0 .3em}
.made{margin:0 0 .8em;color:#555}
#reports{margin:0 0 .8em;padding:.5em .8em;border:1px solid #c98a1b;border-left-width:5px;background:#fff8e6}
#reports ul{margin:0;padding-left:1.2em;max-height:12em;overflow-y:auto;font-size:.9em;overflow-wrap:anywhere}
#reports p{margin:.3em 0 0;font-size:.9em}
figure{margin:0 0 .8em}
figure svg{display:block;width:100%;height:130px;background:#f4f6f8}
figure rect{fill:#3a6ea5}
figure rect:hover{fill:#1d4f85}
figure line{stroke:#999;stroke-width:1px;shape-rendering:crispEdges}
figure line.grid{stroke:#dde2e7}
figure text{font-size:11px;fill:#444}
figcaption{font-size:.85em;color:#555}
#controls{margin:.4em 0}
#search{font:inherit;padding:.2em .4em;width:32em;max-width:100%;box-sizing:border-box}
#shown{margin:.4em 0 .1em;font-weight:600}
#states{margin:0 0 .4em;color:#333}
.wrap{overflow:auto;max-height:78vh;border:1px solid #ccd}
.listing{font-size:.92em;border-collapse:collapse;table-layout:fixed;width:100%}
th,td{padding:.2em .5em;text-align:left;border-bottom:1px solid #ddd;overflow-wrap:anywhere;line-height:1.4}
th{background:#e8ecf0;white-space:nowrap;position:sticky;top:0;z-index:1}
th.num,td.num{text-align:right}
td.num{white-space:nowrap;font-variant-numeric:tabular-nums}
th button{font:inherit;font-weight:600;border:0;background:none;padding:0;cursor:pointer;color:inherit}
th[aria-sort=ascending] button::after{content:" \25B2"}
th[aria-sort=descending] button::after{content:" \25BC"}
#listing.live td{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
#listing tr.pad td{padding:0;border:0;height:0}
td.none{color:#888}
.st-have{color:#17612b;background:#dff3e3}
.st-differs{color:#6b4a00;background:#fbefc9}
.st-damaged{color:#8a1111;background:#f8dcdc}
.st-missing{color:#444;background:#e6e6e6}
#more{color:#555}
.wrap[hidden]{display:none}
@media (max-width:40em){body{margin:.4em;font-size:14px}th,td{padding:.15em .3em}}
)";

// The rows drawn as they come into view, sorting, the search, the lines
// of shown rows and states, and the chart. It reads the data block: one
// array a row, a cell for each column (null: missing; a number: the value,
// shown in decimal or, in a time column, as a UTC minute; [value, text];
// a string in a column of numbers: the value in hexadecimal, shown so;
// or text), then the size, the day of the upload (days since 1970-01-01)
// and, with states, the state's number, each null when there is none.
constexpr const char* kScript = R"js(
(function () {
  'use strict';
  var STATES = ['have', 'differs', 'damaged', 'missing'];
  var table = document.getElementById('listing');
  var wrap = document.getElementById('wrap');
  var body = table.tBodies[0];
  var heads = table.tHead.rows[0].cells;
  var ncol = heads.length;
  var kinds = Array.prototype.map.call(heads, function (th) { return th.getAttribute('data-kind'); });
  var block = document.getElementById('rows');
  var rows = JSON.parse(block.textContent);
  block.textContent = '';  // read once: its text need not stay
  var n = rows.length;
  var search = document.getElementById('search');
  var shown = document.getElementById('shown');
  var statesLine = document.getElementById('states');
  var figure = document.getElementById('chart');
  var order = new Uint32Array(n);
  for (var i = 0; i < n; i++) order[i] = i;
  var match = null;  // with a search: 1 for each row kept
  var view = order;  // the rows shown, in order

  function minute(t) {
    var s = new Date(t * 1000).toISOString();
    return s.slice(0, 10) + ' ' + s.slice(11, 16);
  }
  function day(d) { return new Date(d * 86400000).toISOString().slice(0, 10); }
  function text(cell, c) {
    if (cell === null || cell === undefined) return '-';
    if (typeof cell === 'number') return kinds[c] === 'time' ? minute(cell) : String(cell);
    if (typeof cell === 'object') return cell[1];
    return cell;
  }
  function group(v) {
    var s = String(Math.abs(v)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
    return (v < 0 ? '-' : '') + s;
  }

  function count() {
    var total = 0, states = [0, 0, 0, 0];
    for (var i = 0; i < view.length; i++) {
      var r = rows[view[i]];
      if (r[ncol] !== null) total += r[ncol];
      if (statesLine && r[ncol + 2] !== null) states[r[ncol + 2]]++;
    }
    shown.textContent = view.length + ' of ' + n + (n === 1 ? ' row' : ' rows') + ' shown, total size ' +
      group(total) + (Math.abs(total) === 1 ? ' byte' : ' bytes');
    if (statesLine) {
      statesLine.textContent = 'States: ' + STATES.map(function (s, k) { return group(states[k]) + ' ' + s; })
        .join(', ');
    }
  }

  // Drawing: a padding row above and below the rows in and near the
  // window, as high as the rows they stand for (scaled down where the
  // whole would pass what a browser lays out).
  var rowH = 0, BUFFER = 40, MAXH = 1.5e7;
  var padTop = padRow(), padBottom = padRow();
  function padRow() {
    var tr = document.createElement('tr'), td = document.createElement('td');
    tr.className = 'pad';
    tr.setAttribute('aria-hidden', 'true');
    td.colSpan = ncol;
    tr.appendChild(td);
    return tr;
  }
  function cellOf(r, c) {
    var td = document.createElement('td'), cell = rows[r][c], t = text(cell, c);
    td.textContent = t;
    if (cell === null) td.className = 'none';
    else if (kinds[c] === 'number' || kinds[c] === 'time') td.className = 'num';
    else if (kinds[c] === 'state' && STATES.indexOf(t) >= 0) td.className = 'st-' + t;
    if (t.length > 16) td.title = t;
    return td;
  }
  function draw() {
    var count = view.length, h = rowH || 26;
    var headH = table.tHead.offsetHeight;
    var viewH = Math.max(wrap.clientHeight - headH, h);
    var total = Math.min(count * h, MAXH);
    var top = wrap.scrollTop, span = total - viewH;
    var exact = span > 0 ? Math.min(top / span, 1) * Math.max(count - viewH / h, 0) : 0;
    var first = Math.max(0, Math.floor(exact) - BUFFER);
    var last = Math.min(count, Math.floor(exact) + Math.ceil(viewH / h) + 1 + BUFFER);
    var above = Math.max(0, top - (exact - first) * h);
    var frag = document.createDocumentFragment();
    padTop.firstChild.style.height = above + 'px';
    frag.appendChild(padTop);
    for (var k = first; k < last; k++) {
      var tr = document.createElement('tr');
      tr.setAttribute('aria-rowindex', String(k + 2));
      for (var c = 0; c < ncol; c++) tr.appendChild(cellOf(view[k], c));
      frag.appendChild(tr);
    }
    padBottom.firstChild.style.height = Math.max(0, total - above - (last - first) * h) + 'px';
    frag.appendChild(padBottom);
    body.textContent = '';
    body.appendChild(frag);
    table.setAttribute('aria-rowcount', String(count + 1));
    // The rows' height, measured once from those drawn (the first of them
    // shares a border with the padding above).
    if (!rowH && last - first > 2) {
      var k = last - first;
      rowH = (body.rows[k].getBoundingClientRect().top - body.rows[2].getBoundingClientRect().top) / (k - 2) || 26;
      draw();
    }
  }
  var pending = false;
  function later() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () { pending = false; draw(); });
  }

  // Sorting: by value for numbers and times, by text otherwise; missing
  // values first, as with --sort; equal keys keep the page's order,
  // reversed or not.
  var keys = [], current = -1, descending = false;
  function keyOf(c) {
    if (keys[c]) return keys[c];
    var k, i, cell;
    if (kinds[c] === 'number' || kinds[c] === 'time') {
      k = new Float64Array(n);
      for (i = 0; i < n; i++) {
        cell = rows[i][c];
        k[i] = cell === null ? -Infinity : typeof cell === 'object' ? cell[0] :
               typeof cell === 'string' ? parseInt(cell, 16) : cell;
      }
    } else {
      k = new Array(n);
      for (i = 0; i < n; i++) k[i] = rows[i][c] === null ? null : text(rows[i][c], c);
    }
    return (keys[c] = k);
  }
  function sortBy(c) {
    descending = c === current ? !descending : false;
    current = c;
    var k = keyOf(c), sign = descending ? -1 : 1;
    var byValue = kinds[c] === 'number' || kinds[c] === 'time';
    order.sort(byValue ? function (a, b) {
      var x = k[a], y = k[b];
      return x < y ? -sign : x > y ? sign : a - b;
    } : function (a, b) {
      var x = k[a], y = k[b];
      if (x === y) return a - b;
      if (x === null) return -sign;
      if (y === null) return sign;
      return x < y ? -sign : sign;
    });
    for (var h = 0; h < ncol; h++) {
      if (h === c) heads[h].setAttribute('aria-sort', descending ? 'descending' : 'ascending');
      else heads[h].removeAttribute('aria-sort');
    }
    refilter();
    wrap.scrollTop = 0;
    draw();
  }
  function refilter() {
    if (match === null) { view = order; return; }
    var kept = 0, i;
    for (i = 0; i < n; i++) kept += match[i];
    view = new Uint32Array(kept);
    for (i = 0, kept = 0; i < n; i++) if (match[order[i]]) view[kept++] = order[i];
  }

  // The search: every word (blank-separated) or "quoted phrase" in some
  // column of the row, in any case. The rows' texts stand in strings of
  // CHUNK rows each, a line a column; starts[r] is where row r begins in
  // its string.
  var CHUNK = 1000, hay = null, starts = null;
  function gather() {
    if (hay !== null) return;
    var chunks = [], at = 0, parts = [];
    starts = new Float64Array(n + 1);
    for (var i = 0; i < n; i++) {
      if (i % CHUNK === 0 && i > 0) {
        starts[i] = at;
        chunks.push(parts.join(''));
        parts = [];
        at = 0;
      }
      var s = '';
      for (var c = 0; c < ncol; c++) s += text(rows[i][c], c) + '\n';
      s = s.toLowerCase();
      parts.push(s);
      starts[i] = at;
      at += s.length;
    }
    chunks.push(parts.join(''));
    starts[n] = at;
    hay = chunks;
  }
  function words(q) {
    var out = [], re = /"([^"]*)"?|([^\s"]+)/g, m;
    while ((m = re.exec(q)) !== null) {
      var w = (m[1] !== undefined ? m[1] : m[2]).toLowerCase();
      if (w.trim() !== '') out.push(w);
    }
    return out;
  }
  function find() {
    var ws = words(search.value);
    if (ws.length === 0) {
      match = null;
    } else {
      gather();
      var found = new Uint16Array(n);
      for (var j = 0; j < ws.length; j++) {
        for (var k = 0; k < hay.length; k++) {
          var w = ws[j], chunk = hay[k], r = k * CHUNK, end = Math.min(r + CHUNK, n);
          var at = chunk.indexOf(w);
          while (at >= 0) {
            while (r + 1 < end && starts[r + 1] <= at) r++;
            if (found[r] === j) found[r] = j + 1;
            if (r + 1 >= end) break;
            at = chunk.indexOf(w, starts[r + 1]);
          }
        }
      }
      match = new Uint8Array(n);
      for (var i = 0; i < n; i++) match[i] = found[i] === ws.length ? 1 : 0;
    }
    refilter();
    wrap.scrollTop = 0;
    draw();
    count();
    chart();
  }

  // Uploads per day of the rows shown: a bar a day with uploads, on a date
  // axis with a scale; each bar's title names its day and count.
  var SVG = 'http://www.w3.org/2000/svg';
  function el(name, attrs, parent) {
    var e = document.createElementNS(SVG, name);
    for (var a in attrs) e.setAttribute(a, attrs[a]);
    if (parent) parent.appendChild(e);
    return e;
  }
  function chart() {
    var first = Infinity, last = -Infinity, i, d;
    for (i = 0; i < view.length; i++) {
      d = rows[view[i]][ncol + 1];
      if (d === null) continue;
      if (d < first) first = d;
      if (d > last) last = d;
    }
    figure.textContent = '';
    figure.hidden = false;
    var caption = document.createElement('figcaption');
    if (first > last) {
      caption.textContent = 'No upload times to chart.';
      figure.appendChild(caption);
      return;
    }
    var days = last - first + 1, counts = new Uint32Array(days), busiest = 0, withUploads = 0;
    for (i = 0; i < view.length; i++) {
      d = rows[view[i]][ncol + 1];
      if (d !== null) counts[d - first]++;
    }
    for (i = 0; i < days; i++) {
      if (counts[i] > 0) withUploads++;
      if (counts[i] > busiest) busiest = counts[i];
    }
    var W = Math.max(figure.clientWidth, 200), H = 130, left = 40, right = 10, top = 8, bottom = 22;
    var pw = W - left - right, ph = H - top - bottom, slot = pw / days;
    var bar = Math.min(slot >= 3 ? slot * 0.75 : Math.max(slot - 1, slot * 0.6), 40);
    var svg = el('svg', {viewBox: '0 0 ' + W + ' ' + H, role: 'img'});
    // The scale: 0, half and the busiest day's count.
    var marks = busiest > 1 ? [0, Math.round(busiest / 2), busiest] : [0, busiest];
    marks.forEach(function (m, k) {
      if (k > 0 && m === marks[k - 1]) return;
      var y = top + ph - ph * m / busiest;
      el('line', {x1: left, x2: W - right, y1: y, y2: y, 'class': m === 0 ? '' : 'grid'}, svg);
      el('text', {x: left - 4, y: y + 4, 'text-anchor': 'end'}, svg).textContent = String(m);
    });
    for (i = 0; i < days; i++) {
      if (counts[i] === 0) continue;
      var hgt = Math.max(ph * counts[i] / busiest, 1);
      var rect = el('rect', {x: (left + i * slot + (slot - bar) / 2).toFixed(2), y: (top + ph - hgt).toFixed(2),
                             width: bar.toFixed(2), height: hgt.toFixed(2)}, svg);
      el('title', {}, rect).textContent =
        day(first + i) + ': ' + counts[i] + (counts[i] === 1 ? ' upload' : ' uploads');
    }
    // The date axis: a label every `step` days from the first, each at
    // least 90 pixels from the next, kept inside the chart.
    var step = Math.max(1, Math.ceil(days * 90 / pw));
    for (var k = 0; k < days; k += step) {
      var x = left + (k + 0.5) * slot;
      el('line', {x1: x, x2: x, y1: top + ph, y2: top + ph + 4}, svg);
      el('text', {x: Math.min(Math.max(x, 32), W - 32), y: H - 6, 'text-anchor': 'middle'}, svg).textContent =
        day(first + k);
    }
    var words = 'Uploads per day, ' + day(first) + (days > 1 ? ' to ' + day(last) : '') + ' (' + withUploads +
      (withUploads === 1 ? ' day' : ' days') + ' with uploads, at most ' + busiest + ' a day)';
    svg.setAttribute('aria-label', words);
    caption.textContent = words;
    figure.appendChild(svg);
    figure.appendChild(caption);
  }

  Array.prototype.forEach.call(heads, function (th, c) {
    var button = document.createElement('button');
    button.type = 'button';
    button.textContent = th.textContent;
    th.textContent = '';
    th.appendChild(button);
    th.addEventListener('click', function () { sortBy(c); });
  });
  search.addEventListener('input', find);
  wrap.addEventListener('scroll', later);
  window.addEventListener('resize', function () { later(); chart(); });
  wrap.hidden = false;
  document.getElementById('controls').hidden = false;
  table.classList.add('live');
  draw();
  count();
  chart();
  setTimeout(gather, 200);
})();
)js";

// A column is as wide as its longest text, up to this many characters
// (longer ones are cut with an ellipsis, the whole in the cell's title;
// the last column takes the room left). Widths are fixed so that the
// script need not measure the rows it draws.
constexpr std::size_t kWidest = 40;

// The data block's rows reach the temporary file in pieces of this size.
constexpr std::size_t kSpoolAt = 1 << 20;

// The characters of escaped text (UTF-8 lead bytes and ASCII).
std::size_t characters(std::string_view s) {
    // Continuation bytes have the form 10xxxxxx and are left out, so a two-byte letter such as C3
    // A9 counts as 1. Counting bytes would make columns with non-ASCII text too wide.
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The position of a word is the state's number in Row::state and in the data block, so the order
// must stay that of STATES in the script. The words also end the st- class names in kStyle; a
// changed word needs changing in all three places.
constexpr std::array<const char*, 4> kStates = {"have", "differs", "damaged", "missing"};

// The script reads these words back from the data-kind attribute and compares them literally with
// 'number', 'time' and 'state'; with another word it sorts by text and gives the cell no class of
// its own. A new Kind therefore needs a case here and its handling in the script.
constexpr const char* kind_name(Kind k) {
    switch (k) {
        case Kind::number: return "number";
        case Kind::time: return "time";
        case Kind::state: return "state";
        case Kind::text: break;
    }
    return "text";
}

// Appends in place, without a temporary string, since it runs for the numbers of every row. The
// longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 are enough and the result
// of to_chars needs no error check.
void append_number(std::string& out, std::int64_t v) {
    std::array<char, 24> b{};
    const auto r = std::to_chars(b.data(), b.data() + b.size(), v);
    out.append(b.data(), r.ptr);
}

// 1234567 as "1,234,567", as the script writes it.
std::string grouped(std::int64_t v) {
    // The digits are made without the sign, so that the sign does not count when the groups of
    // three are laid out.
    std::string digits;
    append_number(digits, v < 0 ? -v : v);
    std::string out = v < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the number of digits still to come, this one included,
        // is a multiple of three. For 1234567 that is at i = 1 (6 left) and i = 4 (3 left); i > 0
        // keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Words the line just as count() does in the script, which replaces it once it runs: row counts
// without commas, the total with them, and the singular for one row and for a total of 1 or -1.
// For example, 2 of 5 rows with 1234 bytes gives "2 of 5 rows shown, total size 1,234 bytes".
std::string shown_line(std::size_t shown, std::size_t rows, std::int64_t total) {
    std::string s;
    append_number(s, static_cast<std::int64_t>(shown));
    s += " of ";
    append_number(s, static_cast<std::int64_t>(rows));
    s += rows == 1 ? " row" : " rows";
    s += " shown, total size " + grouped(total) + (total == 1 || total == -1 ? " byte" : " bytes");
    return s;
}

// Takes the counts by state number, in the order of kStates, and has the form the script writes
// later, such as "States: 3 have, 0 differs, 1 damaged, 12 missing". States without files are
// named too, with 0.
std::string states_line(const std::array<std::size_t, 4>& counts) {
    std::string s = "States: ";
    for (std::size_t i = 0; i < kStates.size(); ++i) {
        if (i > 0) s += ", ";
        s += grouped(static_cast<std::int64_t>(counts[i])) + ' ' + kStates[i];
    }
    return s;
}

// `text` as a JSON string that no text can end the data block with: every
// '<', '>' and '&' escaped (so no "</script", "<!--" or "]]>"), and the
// line separators U+2028 and U+2029, which old script parsers took for
// line ends. The text is UTF-8 already (escaped as on a terminal).
void append_json(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
            out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
            // Steps over the two remaining bytes of the separator; the loop's own ++i passes the
            // first. Without this they would follow the escape as stray continuation bytes.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// 128 bits from the system's random source, in hexadecimal; where there is
// none, from the clock (the nonce only backs up the escaping).
std::string nonce() {
    std::array<std::uint32_t, 4> bits{};
    try {
        // Both the constructor and each draw may throw when the system has no usable source, so
        // both stand inside the try block. After a failure half way, the fallback overwrites all
        // four words.
        std::random_device source;
        for (auto& v : bits) v = static_cast<std::uint32_t>(source());
    } catch (const std::exception&) {
        std::seed_seq seed{static_cast<std::uint32_t>(std::time(nullptr)), static_cast<std::uint32_t>(std::clock())};
        seed.generate(bits.begin(), bits.end());
    }
    std::string s;
    for (const std::uint32_t v : bits) {
        // One 32-bit word takes at most 8 hexadecimal digits.
        std::array<char, 9> b{};
        const auto r = std::to_chars(b.data(), b.data() + b.size(), v, 16);
        // to_chars writes no leading zeros, so they are added here: 0x1f becomes "0000001f". The
        // nonce is thus 32 characters long whatever the words are. Its digits need no escaping in
        // the attributes that write() puts it into.
        s.append(8 - static_cast<std::size_t>(r.ptr - b.data()), '0');
        s.append(b.data(), r.ptr);
    }
    return s;
}

}  // namespace

// Works in one pass over the input, so the '&' of a replacement is not escaped again. The five
// characters are ASCII and cannot occur inside a UTF-8 sequence, so other text passes through
// whole. Terminal control characters are not its concern: write() runs file names and options
// through cli::escape first.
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

// Fixes the columns for the whole life of the page. widths_ runs parallel to columns_ and starts
// from the headings; add() only widens it. The two characters added leave room for the blank and
// the arrow that kStyle puts after the heading of the sorted column.
Page::Page(std::vector<Column> columns, std::vector<std::string> files, std::time_t made)
    : columns_(std::move(columns)), files_(std::move(files)), made_(made) {
    // Reads the member columns_, not the parameter, which has been moved from by now.
    for (const Column& c : columns_) widths_.push_back(std::min(characters(c.heading) + 2, kWidest));  // and an arrow
}

// The Page owns the temporary file. A file from tmpfile() is removed by the system library when it
// is closed, so there is no name to clean up.
Page::~Page() {
    if (spool_ != nullptr) std::fclose(spool_);
}

// Replaces the list given before, if any. The options are kept raw; write() escapes them and lists
// them after the file names.
void Page::selected_by(std::vector<std::string> options) { options_ = std::move(options); }

// Call this before the first add(). It makes add() end each row's array with the state's number
// and makes write() put out the states line, whose presence tells the script to read that number.
// Rows added earlier would lack the item the script then expects.
void Page::count_states() { states_ = true; }

// Keeps the first kReports texts and merely counts the others, so a badly damaged input cannot
// make the page grow without end. The text gets HTML escaping alone in write(), not cli::escape as
// file names do, so it must already be in the form meant for display.
void Page::report(std::string text) {
    if (reports_.size() < kReports)
        reports_.push_back(std::move(text));
    else
        ++more_reports_;
}

// The rows' data so far to the temporary file. Returns 0 or an error number.
int Page::spool() {
    // The first error sticks: after it nothing more is written, because a file with a gap would
    // not be valid JSON. The temporary file is made when there is first something to store, so a
    // page without rows has none.
    if (error_ == 0 && !data_.empty()) {
        // Cleared first because a short write need not set errno; a number left from an earlier
        // call would otherwise be reported as the cause.
        errno = 0;
        if (spool_ == nullptr) spool_ = std::tmpfile();
        if (spool_ == nullptr || std::fwrite(data_.data(), 1, data_.size(), spool_) != data_.size()) {
            error_ = cli::errno_or_eio();
        }
    }
    // Emptied after a failure too, so that memory stays bounded while the caller goes on adding
    // rows. The rows are lost then, but write() returns the error before it puts out anything.
    data_.clear();
    return error_;
}

// Adds one row to the data block and, for the first kPlainRows rows, to the table for browsers
// without script. It returns no error: a failure to store the data is kept in error_ and comes
// back from write().
void Page::add(const Row& row) {
    // Taken before rows_ is counted up, so exactly the rows numbered 0 to kPlainRows - 1 are
    // plain. write() works out the same number as the smaller of rows_ and kPlainRows.
    const bool plain = rows_ < kPlainRows;
    data_ += rows_ == 0 ? "[" : ",\n[";
    ++rows_;
    if (plain) {
        // These totals cover the plain rows alone, since they describe what a reader without
        // script sees. The script adds up its own from the data block.
        if (row.size) plain_total_ += *row.size;
        if (row.state >= 0 && row.state < 4) ++plain_states_[static_cast<std::size_t>(row.state)];
        plain_ += "<tr>";
    }
    // Goes by the columns and not by the row's cells: a short row is filled with missing cells and
    // surplus cells are dropped. Each array thus has one item per column, and the script finds the
    // size at index ncol.
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        static const Cell kNone{"-", std::nullopt, true};
        const Cell& cell = c < row.cells.size() ? row.cells[c] : kNone;
        const Kind kind = columns_[c].kind;
        const bool number = kind == Kind::number || kind == Kind::time;
        // Rows beyond the plain ones count as well, since the script shows them in the same
        // columns. The text is measured before HTML escaping, because "&amp;" takes up one
        // character on the page.
        widths_[c] = std::max(widths_[c], std::min(characters(cell.text), kWidest));
        if (cell.missing) {
            data_ += "null,";
        } else if (number && cell.value) {
            // The value alone where the script writes the same text from it.
            std::string shown;
            if (kind == Kind::time) {
                // The range of the 32-bit times that minute_form() takes; the cast below would
                // wrap a value outside it to a wrong date. Such a value leaves `shown` empty, so
                // it does not match a cell with text, and the text goes out along with the value.
                if (*cell.value >= 0 && *cell.value <= 0xFFFFFFFF) {
                    shown = cli::minute_form(static_cast<std::uint32_t>(*cell.value));
                }
            } else {
                append_number(shown, *cell.value);
            }
            std::string hex;  // the value in hexadecimal, as file numbers show
            if (kind == Kind::number && *cell.value >= 0) {
                std::array<char, 24> h{};
                hex.assign(h.data(), std::to_chars(h.data(), h.data() + h.size(), *cell.value, 16).ptr);
            }
            // Picks the shortest form that the script can turn back into the same text. In a
            // number column, 255 shown as "255" becomes 255, shown as "ff" becomes "ff", and shown
            // as "FF" becomes [255,"FF"]. Decimal is tried first. The value 16 shown as "10" fails
            // that test and goes out as the string "10", which the script reads in base 16 for
            // sorting.
            if (shown == cell.text) {
                append_number(data_, *cell.value);
            } else if (!hex.empty() && hex == cell.text) {
                append_json(data_, hex);
            } else {
                data_ += '[';
                append_number(data_, *cell.value);
                data_ += ',';
                append_json(data_, cell.text);
                data_ += ']';
            }
            // The comma can follow every cell because the size item, a number or null, comes after
            // the last one.
            data_ += ',';
        } else {
            append_json(data_, cell.text);
            data_ += ',';
        }
        // Beyond the plain rows only the data block grows; the rest of the loop writes markup.
        if (!plain) continue;
        plain_ += "<td";
        if (cell.missing) {
            plain_ += " class=\"none\"";
        } else if (number) {
            plain_ += " class=\"num\"";
        } else if (kind == Kind::state &&
                   std::find(kStates.begin(), kStates.end(), std::string_view(cell.text)) != kStates.end()) {
            plain_ += " class=\"st-" + cell.text + '"';
        }
        plain_ += '>';
        plain_ += escape(cell.text);
        plain_ += "</td>";
    }
    if (plain) plain_ += "</tr>\n";
    // From here on come the items that are not columns, in the order the script indexes them: size
    // at ncol, day at ncol + 1 and, if asked for, state at ncol + 2. An absent one is written as
    // null, since leaving it out would shift those after it.
    if (row.size)
        append_number(data_, *row.size);
    else
        data_ += "null";
    data_ += ',';
    // An upload time of 0 counts as none, so such rows do not stretch the chart back to 1970. The
    // division drops the time of day: 1700000000 / 86400 gives day 19675, which is 2023-11-14.
    if (row.upload && *row.upload != 0)
        append_number(data_, *row.upload / kDay);
    else
        data_ += "null";
    if (states_) {
        data_ += ',';
        // The script uses this number as an index into its four counters, so anything outside 0 to
        // 3 becomes null, which it skips.
        if (row.state >= 0 && row.state < 4)
            append_number(data_, row.state);
        else
            data_ += "null";
    }
    data_ += ']';
    // Looked at once per row, so a piece holds whole rows and may be somewhat longer than
    // kSpoolAt. The result can be ignored, as error_ keeps it.
    if (data_.size() >= kSpoolAt) spool();
}

// Writes the page in order: head with style and reports, the plain rows, the tail that opens the
// data block, the stored rows, then the script. Returns 0 or an error number. An error after the
// first part leaves a partial page in `out`, which the caller has to deal with.
int Page::write(std::FILE* out) {
    // Stores the rows still in memory first, so that all row data is read back from one place. A
    // failure here, or one kept from an earlier add(), returns before `out` is touched.
    if (spool() != 0) return error_;
    // Drawn once per call, because the policy and the style and script elements must carry the
    // same value, or the browser ignores the element.
    const std::string n = nonce();
    std::string names;
    for (const std::string& f : files_) {
        if (!names.empty()) names += ", ";
        // Two escapes in this order: cli::escape makes the raw name printable, then escape() makes
        // the result fit for HTML.
        names += escape(cli::escape(f));
    }
    // The clock as the format's times hold it (0 before 1970, the last
    // second of 2106 after it), as every time this system writes.
    std::string made = cli::iso_form(pfh_finish::clock_seconds(static_cast<std::int64_t>(made_)));
    // Turns the ISO form into plainer text: the character between date and time and the closing
    // one become blanks, so 2024-05-06T07:08:09Z reads 2024-05-06 07:08:09 UTC.
    made[10] = ' ';
    made.back() = ' ';
    made += "UTC";

    std::string head;
    head +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'nonce-" +
        n + "'; script-src 'nonce-" + n + "'\">\n<title>PFH directory: " + names + "</title>\n<style nonce=\"" + n +
        "\">" + kStyle;
    // Each column as wide as its text; the last takes the room left.
    std::size_t sum = 0;
    for (std::size_t c = 0; c < widths_.size(); ++c) {
        // Adds a tenth and one more, in whole numbers, because letters can be wider than the "0"
        // that the ch unit measures. A text of 10 characters gets 12ch and the widest, 40, gets
        // 45ch. The 1em added below makes up for the cell's padding of half an em on each side.
        const std::size_t w = widths_[c] * 11 / 10 + 1;
        sum += w;
        // Leaves after the last column is in the sum but before it gets a rule of its own, so the
        // minimum width of the table still has room for it.
        if (c + 1 == widths_.size()) break;
        head +=
            ".listing col:nth-child(" + std::to_string(c + 1) + "){width:calc(" + std::to_string(w) + "ch + 1em)}\n";
    }
    head += ".listing{min-width:calc(" + std::to_string(sum) + "ch + " + std::to_string(widths_.size()) + "em)}\n";
    head += "</style>\n</head>\n<body>\n<h1>PFH directory</h1>\n<p class=\"made\">Made from " + names +
            " by pfhls at " + made;
    if (!options_.empty()) {
        head += ", with";
        for (const std::string& o : options_) head += ' ' + escape(cli::escape(o));
    }
    head += ".</p>\n";
    if (!reports_.empty()) {
        // Reports that were only counted are included, so the heading gives the true number even
        // when the list is cut.
        const std::size_t all = reports_.size() + more_reports_;
        head += "<section id=\"reports\" aria-labelledby=\"reports-heading\">\n<h2 id=\"reports-heading\">";
        head += all == 1 ? std::string("1 report") : grouped(static_cast<std::int64_t>(all)) + " reports";
        head += " while reading: the listing may lack headers</h2>\n<ul>\n";
        for (const std::string& r : reports_) head += "<li>" + escape(r) + "</li>\n";
        head += "</ul>\n";
        if (more_reports_ > 0) head += "<p>and " + grouped(static_cast<std::int64_t>(more_reports_)) + " more</p>\n";
        head += "</section>\n";
    }
    // The number of rows that plain_ holds, worked out again from the condition in add().
    const std::size_t plain = std::min(rows_, kPlainRows);
    // The chart and the search start hidden and the script reveals them, so a reader without
    // script sees no dead controls. The line of shown rows describes the plain table until the
    // script overwrites it.
    head +=
        "<figure id=\"chart\" hidden></figure>\n"
        "<div id=\"controls\" hidden><label>Search <input type=\"search\" id=\"search\" autocomplete=\"off\" "
        "spellcheck=\"false\" placeholder=\"all the words, in any column; &quot;a phrase&quot; as one\">"
        "</label></div>\n<p id=\"shown\" aria-live=\"polite\">" +
        shown_line(plain, rows_, plain_total_) + "</p>\n";
    // The script takes the presence of this element as the sign that rows carry a state number, so
    // it must depend on the same flag as the item in add().
    if (states_) head += "<p id=\"states\">" + states_line(plain_states_) + "</p>\n";
    // The table the script draws, and the one without it: the first rows,
    // inside <noscript>, which costs a browser running the script nothing.
    std::string columns = "<colgroup>";
    // One col element per column, which the nth-child width rules in the style refer to. The
    // string is used for both tables, so their headings and widths agree.
    for (std::size_t c = 0; c < columns_.size(); ++c) columns += "<col>";
    columns += "</colgroup>\n<thead><tr aria-rowindex=\"1\">";
    for (const Column& c : columns_) {
        columns += "<th scope=\"col\" data-kind=\"";
        columns += kind_name(c.kind);
        // Both forms first close the data-kind value with a quote; the first then adds the class
        // that aligns the heading with its numbers.
        columns += c.kind == Kind::number || c.kind == Kind::time ? "\" class=\"num\">" : "\">";
        columns += escape(c.heading) + "</th>";
    }
    columns += "</tr></thead>\n";
    // The extra row in aria-rowcount is the heading, which has index 1; the script numbers its
    // first data row 2 to match. The ids belong to the script's table alone, as the plain one must
    // not repeat them.
    head += "<div class=\"wrap\" id=\"wrap\" hidden>\n<table id=\"listing\" class=\"listing\" aria-rowcount=\"" +
            std::to_string(rows_ + 1) + "\">\n" + columns + "<tbody></tbody>\n</table>\n</div>\n<noscript>\n" +
            "<div class=\"wrap\">\n<table class=\"listing\">\n" + columns + "<tbody>\n";
    std::string tail = "</tbody>\n</table>\n</div>\n";
    if (rows_ > plain) {
        tail += "<p id=\"more\">The first " + grouped(static_cast<std::int64_t>(plain)) + " of " +
                grouped(static_cast<std::int64_t>(rows_)) + " rows are shown; the others need script.</p>\n";
    }
    // Opens the JSON array that `end` closes. The rows between them bring their own commas from
    // add(), and with no rows the block reads [], which is still valid. The block needs no nonce
    // because a browser does not run this type as script.
    tail += "</noscript>\n<script type=\"application/json\" id=\"rows\">[";
    // The script stands last because it runs as soon as it is read and looks up the table, the
    // data block and the other elements at once.
    const std::string end =
        std::string("]</script>\n<script nonce=\"") + n + "\">" + kScript + "</script>\n</body>\n</html>\n";
    const auto put = [out](std::string_view part) {
        errno = 0;
        return std::fwrite(part.data(), 1, part.size(), out) == part.size() ? 0 : cli::errno_or_eio();
    };
    // plain_ goes between head and tail because head ends inside the open body of the plain table
    // and tail closes it.
    for (const std::string* part : std::array<const std::string*, 3>{&head, &plain_, &tail}) {
        if (const int e = put(*part); e != 0) return e;
    }
    // Null when no row was added, as spool() then had nothing to store.
    if (spool_ != nullptr) {
        errno = 0;
        // A stream must be flushed or repositioned between writing and reading. The flush is
        // checked as well, since bytes held in the stream's buffer may fail to reach the disk only
        // now.
        if (std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_SET) != 0) return cli::errno_or_eio();
        std::vector<char> buffer(1 << 16);
        // Copies in pieces of 64 KiB, so a long listing is not held in memory as a whole.
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), spool_)) > 0;) {
            if (const int e = put(std::string_view(buffer.data(), got)); e != 0) return e;
        }
        // fread returns 0 both at the end of the file and on an error; without this test a failed
        // read would pass for a complete listing.
        if (std::ferror(spool_) != 0) return cli::errno_or_eio();
    }
    // `out` is neither flushed nor closed here, so an error that appears only when its buffer is
    // emptied is for the caller to find.
    return put(end);
}

}  // namespace html
