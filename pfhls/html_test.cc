// Tests of the --html page's renderer: what reaches the page from a file
// stays text (in the rows without script, in the data block, in the file
// names, the options and the reports, in a state), the data the script
// draws, sorts and counts by, the rows and lines shown without script, and
// a failed write. The browser test (html_browser_test.py) runs the page.
#include "pfhls/html.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

using html::Kind;

std::string written(html::Page& page) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(page.write(f), 0);
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    std::fclose(f);
    return s;
}

std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

html::Page state_page() {
    return html::Page({{"File", Kind::number},
                       {"State", Kind::state},
                       {"Size", Kind::number},
                       {"Upload (UTC)", Kind::time},
                       {"Title", Kind::text}},
                      {"PFHDIR.PFH", "a\x1b]0;x\x07<b>.PFH"}, 1'700'000'000);
}

TEST(HtmlTest, EscapesTheFiveCharacters) {
    EXPECT_EQ(html::escape("<a href=\"javascript:x\">'&'</a>"),
              "&lt;a href=&quot;javascript:x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    EXPECT_EQ(html::escape("plain \\e text \xc3\xa9"), "plain \\e text \xc3\xa9");
}

// The data block of a page: its rows, one a line.
std::string data(const std::string& page) {
    const std::string open = "<script type=\"application/json\" id=\"rows\">[";
    const std::size_t from = page.find(open);
    if (from == std::string::npos) return "";
    const std::size_t to = page.find("]</script>", from);
    return page.substr(from + open.size(), to - from - open.size());
}

html::Row title_row(std::string title) {
    return {{{"1", 1}, {"have", std::nullopt}, {"5", 5}, {"-", std::nullopt, true}, {std::move(title), std::nullopt}},
            5,
            std::nullopt};
}

// Each hostile text, as a title, stands escaped in its cell and in the data
// block, where nothing can end the block or open a comment or CDATA; the
// page holds its own two scripts only.
TEST(HtmlTest, HostileTextStaysText) {
    const struct {
        const char* title;
        const char* cell;
        const char* json;
    } cases[] = {
        {"<script>window.pwned=1</script>", "<td>&lt;script&gt;window.pwned=1&lt;/script&gt;</td>",
         R"("\u003cscript\u003ewindow.pwned=1\u003c/script\u003e")"},
        {"</script><script>window.pwned=1</script>",
         "<td>&lt;/script&gt;&lt;script&gt;window.pwned=1&lt;/script&gt;</td>",
         R"("\u003c/script\u003e\u003cscript\u003ewindow.pwned=1\u003c/script\u003e")"},
        {"<img src=x onerror=window.pwned=1>", "<td>&lt;img src=x onerror=window.pwned=1&gt;</td>",
         R"("\u003cimg src=x onerror=window.pwned=1\u003e")"},
        {"<a href=\"javascript:window.pwned=1\">x</a>",
         "<td>&lt;a href=&quot;javascript:window.pwned=1&quot;&gt;x&lt;/a&gt;</td>",
         R"("\u003ca href=\"javascript:window.pwned=1\"\u003ex\u003c/a\u003e")"},
        {"' onclick='window.pwned=1", "<td>&#39; onclick=&#39;window.pwned=1</td>", R"("' onclick='window.pwned=1")"},
        {"<!-- ]]> <![CDATA[ &amp;", "<td>&lt;!-- ]]&gt; &lt;![CDATA[ &amp;amp;</td>",
         R"("\u003c!-- ]]\u003e \u003c![CDATA[ \u0026amp;")"},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c\xe2\x80\xaa \\e",
         "<td>a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c\xe2\x80\xaa \\e</td>",
         "\"a\\u2028b\\u2029c\xe2\x80\xaa \\\\e\""},
    };
    for (const auto& c : cases) {
        html::Page page = state_page();
        page.add(title_row(c.title));
        const std::string s = written(page);
        EXPECT_NE(s.find(c.cell), std::string::npos) << c.title;
        EXPECT_EQ(data(s), std::string(R"([1,"have",5,null,)") + c.json + ",5,null]") << c.title;
        EXPECT_EQ(count(s, "<script"), 2u) << c.title;
        EXPECT_EQ(count(s, "</script>"), 2u) << c.title;
        EXPECT_EQ(count(s, "<!--"), 0u) << c.title;
        EXPECT_EQ(count(s, "]]>"), 0u) << c.title;
        EXPECT_EQ(count(data(s), "\xe2\x80\xa8"), 0u) << c.title;
        EXPECT_EQ(count(s, "<img"), 0u) << c.title;
        EXPECT_EQ(count(s, "<a "), 0u) << c.title;
    }
}

// The words of the states get their colour; any other text in a state
// column is only text. With states counted, each row's state is in its
// data, and a line counts them.
TEST(HtmlTest, StatesByWordAndColour) {
    html::Page page = state_page();
    page.count_states();
    int state = 0;
    for (const char* word : {"have", "differs", "damaged", "missing", "odd\" onmouseover=\"x", "st-have"}) {
        html::Row row = title_row("t");
        row.cells[1].text = word;
        row.state = state++ % 4;
        page.add(row);
    }
    const std::string s = written(page);
    for (const char* cell :
         {"<td class=\"st-have\">have</td>", "<td class=\"st-differs\">differs</td>",
          "<td class=\"st-damaged\">damaged</td>", "<td class=\"st-missing\">missing</td>",
          "<td>odd&quot; onmouseover=&quot;x</td>", "<td>st-have</td>",
          "<th scope=\"col\" data-kind=\"state\">State</th>",
          "<p id=\"states\">States: 2 have, 2 differs, 1 damaged, 1 missing</p>",
          R"([1,"damaged",5,null,"t",5,null,2])", R"([1,"odd\" onmouseover=\"x",5,null,"t",5,null,0])"}) {
        EXPECT_NE(s.find(cell), std::string::npos) << cell;
    }
}

// A number is its value alone where the script writes the same text from
// it (decimal; a time as its UTC minute), its hexadecimal text where that
// is its text, else the value and the text;
// missing cells are null; then the size and the day of the upload. The
// line counts the rows, the FILEs, the time made and the options that
// chose the rows are named (escaped as on a terminal, then for the page).
TEST(HtmlTest, DataLineFilesOptionsAndTime) {
    html::Page page = state_page();
    page.selected_by({"--sort=size", "--grep=<b>\x1b"});
    page.add({{{"ff", 255},
               {"have", std::nullopt},
               {"1234000", 1234000},
               {"2023-11-14 22:13", 1'700'000'000},
               {"t", std::nullopt}},
              1234000,
              1'700'000'000});
    page.add({{{"-", std::nullopt, true},
               {"missing", std::nullopt},
               {"-", std::nullopt, true},
               {"-", std::nullopt, true},
               {"-", std::nullopt, true}},
              std::nullopt,
              std::nullopt});
    page.add({{{"1", 1}, {"have", std::nullopt}, {"-567", -567}, {"soon", 60}}, -567, 86400 * 3});  // a cell left out
    const std::string s = written(page);
    EXPECT_EQ(data(s),
              "[\"ff\",\"have\",1234000,1700000000,\"t\",1234000,19675],\n"
              "[null,\"missing\",null,null,null,null,null],\n"
              "[1,\"have\",-567,[60,\"soon\"],null,-567,3]");
    for (const char* part : {
             "<tr><td class=\"num\">ff</td><td class=\"st-have\">have</td><td class=\"num\">1234000</td>"
             "<td class=\"num\">2023-11-14 22:13</td><td>t</td></tr>\n",
             "<tr><td class=\"none\">-</td><td class=\"st-missing\">missing</td><td class=\"none\">-</td>"
             "<td class=\"none\">-</td><td class=\"none\">-</td></tr>\n",
             "<th scope=\"col\" data-kind=\"number\" class=\"num\">Size</th>",
             "<p id=\"shown\" aria-live=\"polite\">3 of 3 rows shown, total size 1,233,433 bytes</p>",
             "Made from PFHDIR.PFH, a\\e]0;x\\x07&lt;b&gt;.PFH by pfhls at 2023-11-14 22:13:20 UTC, with --sort=size "
             "--grep=&lt;b&gt;\\e.</p>",
             "<input type=\"search\"",
             "default-src 'none'",
         }) {
        EXPECT_NE(s.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(s.find("id=\"more\""), std::string::npos);
    EXPECT_EQ(s.find("id=\"reports\""), std::string::npos);
    EXPECT_EQ(s.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(s.substr(s.size() - 16), "</body>\n</html>\n");
}

// Without the script, the first kPlainRows rows, counted so by the line,
// and a line that says the others need it; the data block has them all.
TEST(HtmlTest, FirstRowsWithoutTheScript) {
    html::Page page = state_page();
    for (std::size_t i = 0; i <= html::kPlainRows; ++i) page.add(title_row("row " + std::to_string(i)));
    const std::string s = written(page);
    EXPECT_EQ(count(s, "<tr><td"), html::kPlainRows);
    EXPECT_NE(s.find("<td>row 999</td>"), std::string::npos);
    EXPECT_EQ(s.find("<td>row 1000</td>"), std::string::npos);
    EXPECT_NE(s.find("\"row 1000\""), std::string::npos);
    EXPECT_EQ(count(data(s), "\n") + 1, html::kPlainRows + 1);
    EXPECT_NE(s.find("1000 of 1001 rows shown, total size 5,000 bytes"), std::string::npos);
    EXPECT_NE(s.find("<p id=\"more\">The first 1,000 of 1,001 rows are shown; the others need script.</p>\n"
                     "</noscript>"),
              std::string::npos);
}

// Reports stand above the table, escaped, the first kReports of them and
// the count of the rest.
TEST(HtmlTest, ReportsAboveTheTable) {
    html::Page page = state_page();
    for (std::size_t i = 0; i <= html::kReports; ++i) page.report("A<b>.PFH: skipped " + std::to_string(i) + " bytes");
    const std::string s = written(page);
    EXPECT_NE(s.find("<h2 id=\"reports-heading\">101 reports while reading: the listing may lack headers</h2>\n<ul>\n"
                     "<li>A&lt;b&gt;.PFH: skipped 0 bytes</li>\n"),
              std::string::npos);
    EXPECT_NE(s.find("<li>A&lt;b&gt;.PFH: skipped 99 bytes</li>\n</ul>\n<p>and 1 more</p>\n</section>"),
              std::string::npos);
    EXPECT_EQ(s.find("skipped 100 bytes"), std::string::npos);
    EXPECT_LT(s.find("id=\"reports\""), s.find("<table"));
    html::Page one = state_page();
    one.report("PFHDIR.PFH: header cut off at offset 9");
    EXPECT_NE(written(one).find(">1 report while reading"), std::string::npos);
}

// Each column as wide as its longest text in characters (a heading with
// room for the sort mark), up to 40; the last takes the room left.
TEST(HtmlTest, ColumnWidths) {
    html::Page page({{"File", Kind::number}, {"Name", Kind::text}, {"Title", Kind::text}}, {"PFHDIR.PFH"}, 0);
    page.add({{{"123456789", 0x123456789},
               {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", std::nullopt},
               {std::string(100, 'x'), std::nullopt}},
              std::nullopt,
              std::nullopt});
    const std::string s = written(page);
    EXPECT_NE(s.find(".listing col:nth-child(1){width:calc(10ch + 1em)}\n"
                     ".listing col:nth-child(2){width:calc(9ch + 1em)}\n"
                     ".listing{min-width:calc(64ch + 3em)}\n"),
              std::string::npos);
}

TEST(HtmlTest, FailedWriteGivesItsError) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    html::Page page = state_page();
    EXPECT_EQ(page.write(full), ENOSPC);
    std::fclose(full);
}

}  // namespace
