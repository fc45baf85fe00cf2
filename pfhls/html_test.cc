// Tests of the --html page's renderer: what reaches the page from a file
// stays text (in cells, in the file names, in a state), the numbers the
// script sorts and counts by, the shown/total line, the chart, and a failed
// write. The browser test (html_browser_test.py) runs the page itself.
#include "pfhls/html.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

using html::Kind;

std::string written(const html::Page& page) {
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
    return html::Page({{"File", Kind::number}, {"State", Kind::state}, {"Size", Kind::number},
                       {"Upload (UTC)", Kind::time}, {"Title", Kind::text}},
                      {"PFHDIR.PFH", "a\x1b]0;x\x07<b>.PFH"}, 1'700'000'000);
}

TEST(HtmlTest, EscapesTheFiveCharacters) {
    EXPECT_EQ(html::escape("<a href=\"javascript:x\">'&'</a>"),
              "&lt;a href=&quot;javascript:x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    EXPECT_EQ(html::escape("plain \\e text \xc3\xa9"), "plain \\e text \xc3\xa9");
}

// Each hostile text, as a title, stands escaped in its cell; the page holds
// its own script only, and nothing from a file as an attribute.
TEST(HtmlTest, HostileTextStaysText) {
    const struct {
        const char* title;
        const char* cell;
    } cases[] = {
        {"<script>window.pwned=1</script>", "<td>&lt;script&gt;window.pwned=1&lt;/script&gt;</td>"},
        {"</script><script>window.pwned=1</script>", "<td>&lt;/script&gt;&lt;script&gt;window.pwned=1&lt;/script&gt;</td>"},
        {"<img src=x onerror=window.pwned=1>", "<td>&lt;img src=x onerror=window.pwned=1&gt;</td>"},
        {"<a href=\"javascript:window.pwned=1\">x</a>", "<td>&lt;a href=&quot;javascript:window.pwned=1&quot;&gt;x&lt;/a&gt;</td>"},
        {"' onclick='window.pwned=1", "<td>&#39; onclick=&#39;window.pwned=1</td>"},
        {"<!-- ]]> <![CDATA[", "<td>&lt;!-- ]]&gt; &lt;![CDATA[</td>"},
    };
    for (const auto& c : cases) {
        html::Page page = state_page();
        page.add({{{"1", 1}, {"have", std::nullopt}, {"5", 5}, {"-", std::nullopt, true}, {c.title, std::nullopt}},
                  5, std::nullopt});
        const std::string s = written(page);
        EXPECT_NE(s.find(c.cell), std::string::npos) << c.title;
        EXPECT_EQ(count(s, "<script"), 1u) << c.title;
        EXPECT_EQ(count(s, "</script>"), 1u) << c.title;
        EXPECT_EQ(count(s, "<img"), 0u) << c.title;
        EXPECT_EQ(count(s, "<a "), 0u) << c.title;
    }
}

// The words of the states get their colour; any other text in a state
// column is only text.
TEST(HtmlTest, StatesByWordAndColour) {
    html::Page page = state_page();
    for (const char* state : {"have", "differs", "damaged", "missing", "odd\" onmouseover=\"x", "st-have"}) {
        page.add({{{"1", 1}, {state, std::nullopt}, {"5", 5}, {"-", std::nullopt, true}, {"t", std::nullopt}}, 5,
                  std::nullopt});
    }
    const std::string s = written(page);
    for (const char* cell : {"<td class=\"st-have\">have</td>", "<td class=\"st-differs\">differs</td>",
                             "<td class=\"st-damaged\">damaged</td>", "<td class=\"st-missing\">missing</td>",
                             "<td>odd&quot; onmouseover=&quot;x</td>", "<td>st-have</td>",
                             "<th scope=\"col\" data-kind=\"state\">State</th>"}) {
        EXPECT_NE(s.find(cell), std::string::npos) << cell;
    }
}

// Numbers and times carry their value for sorting, missing items are
// marked, each row its size; the line counts them all, and the FILEs and
// the time made are named (escaped as on a terminal, then for the page).
TEST(HtmlTest, ValuesLineFilesAndTime) {
    html::Page page = state_page();
    page.add({{{"ff", 255}, {"have", std::nullopt}, {"1234000", 1234000}, {"2023-11-14 22:13", 1'700'000'000},
               {"t", std::nullopt}},
              1234000, 1'700'000'000});
    page.add({{{"-", std::nullopt, true}, {"missing", std::nullopt}, {"-", std::nullopt, true},
               {"-", std::nullopt, true}, {"-", std::nullopt, true}},
              std::nullopt, std::nullopt});
    page.add({{{"1", 1}, {"have", std::nullopt}, {"567", 567}}, 567, std::nullopt});  // cells left out: missing
    const std::string s = written(page);
    for (const char* part : {
             "<tr data-size=\"1234000\"><td data-v=\"255\">ff</td><td class=\"st-have\">have</td>"
             "<td data-v=\"1234000\">1234000</td><td data-v=\"1700000000\">2023-11-14 22:13</td><td>t</td></tr>\n",
             "<tr><td class=\"none\">-</td><td class=\"st-missing\">missing</td><td class=\"none\">-</td>"
             "<td class=\"none\">-</td><td class=\"none\">-</td></tr>\n",
             "<td data-v=\"567\">567</td><td class=\"none\">-</td><td class=\"none\">-</td></tr>\n",
             "<p id=\"shown\" aria-live=\"polite\">3 of 3 rows shown, total size 1,234,567 bytes</p>",
             "Made from PFHDIR.PFH, a\\e]0;x\\x07&lt;b&gt;.PFH by pfhls at 2023-11-14 22:13:20 UTC.",
             "<input type=\"search\"",
             "default-src 'none'",
         }) {
        EXPECT_NE(s.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(s.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(s.substr(s.size() - 16), "</body>\n</html>\n");
}

// Each column as wide as its longest text in characters (a heading with
// room for the sort mark), up to 40; the last takes the room left.
TEST(HtmlTest, ColumnWidths) {
    html::Page page({{"File", Kind::number}, {"Name", Kind::text}, {"Title", Kind::text}}, {"PFHDIR.PFH"}, 0);
    page.add({{{"123456789", 0x123456789}, {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", std::nullopt},
               {std::string(100, 'x'), std::nullopt}},
              std::nullopt, std::nullopt});
    const std::string s = written(page);
    EXPECT_NE(s.find("#listing tr{grid-template-columns:calc(10ch + 1em) calc(9ch + 1em) minmax(calc(45ch + 1em),1fr)}\n"
                     "#listing{min-width:calc(64ch + 3em)}\n"),
              std::string::npos);
}

// A bar for each day with uploads, from the first day to the last.
TEST(HtmlTest, ChartOfUploadsPerDay) {
    html::Page page = state_page();
    for (const std::uint32_t t : {1'700'000'000u, 1'700'000'100u, 1'700'172'800u}) {
        page.add({{{"1", 1}}, std::nullopt, t});
    }
    const std::string s = written(page);
    for (const char* part : {"<svg viewBox=\"0 0 3 2\"",
                             "<rect x=\"0\" y=\"0\" width=\"1\" height=\"2\"><title>2023-11-14: 2 uploads</title></rect>"
                             "<rect x=\"2\" y=\"1\" width=\"1\" height=\"1\"><title>2023-11-16: 1 upload</title></rect>"
                             "</svg>",
                             "Uploads per day, 2023-11-14 to 2023-11-16 (2 days with uploads, at most 2 a day)"}) {
        EXPECT_NE(s.find(part), std::string::npos) << part;
    }
    EXPECT_NE(written(state_page()).find("No upload times to chart."), std::string::npos);
    EXPECT_NE(written(state_page()).find("0 of 0 rows shown, total size 0 bytes"), std::string::npos);
}

TEST(HtmlTest, FailedWriteGivesItsError) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(state_page().write(full), ENOSPC);
    std::fclose(full);
}

}  // namespace
