// Tests of pfhls --html as built, run in a fresh folder: the page holds the
// rows the other options select, in their order, escaped; the states of
// --have, the columns of --columns and the headers of --latest; it is
// refused on a terminal and with another form; damage and a failed write
// are reported as for the table. What the page does is tested in a browser
// (html_browser_test.py).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "tests/pfh_bytes.h"
#include "tests/program.h"

namespace {

using pfh_bytes::item;
using pfh_bytes::le32;

std::string entry(std::uint32_t number, const std::string& name, std::uint32_t size, const std::string& source,
                  const std::string& title) {
    return pfh_bytes::kMagic + item(1, le32(number)) + item(2, name) + item(3, "TXT") + item(4, le32(size)) +
           item(18, le32(1'700'000'000 + number * 86400)) + item(16, source) + item(20, "ALL") + item(34, title) +
           pfh_bytes::kTerminator;
}

class PfhlsHtmlTest : public testing::Test {
  protected:
    program::Result ls(const std::vector<std::string>& args, const program::Options& o = {}) {
        return program::run(PFHLS_PATH, args, dir_.path(), o);
    }
    void file(const std::string& name, const std::string& content) { program::write_file(dir_.file(name), content); }
    program::TempDir dir_;
};

std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// The part of `page` from the end of `from` to the start of `to`.
std::string between(const std::string& page, const std::string& from, const std::string& to) {
    const std::size_t start = page.find(from);
    if (start == std::string::npos) return "(no " + from + ")";
    const std::size_t end = page.find(to, start + from.size());
    if (end == std::string::npos) return "(no " + to + ")";
    return page.substr(start + from.size(), end - start - from.size());
}
// The page's headings, as "Word:kind ...", and its rows' markup.
std::string headings(const std::string& page) {
    std::string out;
    const std::string row = between(page, "<thead><tr>", "</tr></thead>");
    for (std::size_t at = row.find("data-kind=\""); at != std::string::npos; at = row.find("data-kind=\"", at + 1)) {
        const std::size_t kind = at + 11, word = row.find('>', kind) + 1;
        out += (out.empty() ? "" : " ") + row.substr(word, row.find('<', word) - word) + ":" +
               row.substr(kind, row.find('"', kind) - kind);
    }
    return out;
}
std::string rows(const std::string& page) { return between(page, "<tbody>\n", "</tbody>"); }
constexpr const char* kNone = "<td class=\"none\">-</td>";

TEST_F(PfhlsHtmlTest, TheRowsTheOptionsSelectInTheirOrder) {
    file("PFHDIR.PFH", entry(0x10, "SMALL", 100, "G9XAA", "small") + entry(0x11, "OTHER", 500, "G9XBB", "other") +
                           entry(0x12, "BIG", 9000, "G9XAA", "<img src=x onerror=alert(1)> \x1b[2J\xe9"));
    const program::Result r = ls({"--html", "--sort=size", "-r", "--source=g9xaa", "PFHDIR.PFH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(count(r.out, "<tr data-size="), 2u);
    const std::size_t big = r.out.find("<tr data-size=\"9000\"><td data-v=\"18\">12</td><td>BIG.TXT</td>"
                                       "<td data-v=\"9000\">9000</td><td data-v=\"1701555200\">2023-12-02 22:13</td>"
                                       "<td>G9XAA</td><td>ALL</td>"
                                       "<td>&lt;img src=x onerror=alert(1)&gt; \\e[2J\\xe9</td></tr>\n");
    const std::size_t small = r.out.find("<tr data-size=\"100\"><td data-v=\"16\">10</td><td>SMALL.TXT</td>");
    EXPECT_NE(big, std::string::npos);
    EXPECT_NE(small, std::string::npos);
    EXPECT_LT(big, small);
    EXPECT_EQ(r.out.find("OTHER"), std::string::npos);
    EXPECT_NE(r.out.find("<p id=\"shown\" aria-live=\"polite\">2 of 2 rows shown, total size 9,100 bytes</p>"),
              std::string::npos);
    EXPECT_NE(r.out.find("<th scope=\"col\" data-kind=\"number\">File</th><th scope=\"col\" data-kind=\"text\">Name"
                         "</th><th scope=\"col\" data-kind=\"number\">Size</th><th scope=\"col\" data-kind=\"time\">"
                         "Upload (UTC)</th><th scope=\"col\" data-kind=\"text\">Source</th><th scope=\"col\" "
                         "data-kind=\"text\">Destination</th><th scope=\"col\" data-kind=\"text\">Title</th>"),
              std::string::npos);
    EXPECT_NE(r.out.find("Made from PFHDIR.PFH by pfhls at "), std::string::npos);
    EXPECT_EQ(program::files(dir_.path()).size(), 1u);  // nothing left beside the input

    // From a pipe, which the rows kept for the page are read again from:
    // the same rows.
    program::Options pipe;
    pipe.stdin_bytes = program::files(dir_.path())["PFHDIR.PFH"];
    const program::Result piped = ls({"--html", "-"}, pipe);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(count(piped.out, "<tr data-size="), 3u);
    EXPECT_EQ(rows(piped.out), rows(ls({"--html", "PFHDIR.PFH"}).out));
    EXPECT_NE(piped.out.find("Made from - by pfhls at "), std::string::npos);
}

// Damage is reported as for the table, and the page still written whole.
TEST_F(PfhlsHtmlTest, DamageReportedPageWritten) {
    const std::string two = entry(1, "A", 1, "G9XAA", "a") + entry(2, "B", 2, "G9XAA", "b");
    file("PFHDIR.PFH", two + "junk");
    const program::Result r = ls({"--html"});
    EXPECT_EQ(r.err, "pfhls: PFHDIR.PFH: skipped 4 bytes at offset " + std::to_string(two.size()) + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.out, "<tr data-size="), 2u);
    EXPECT_EQ(r.out.substr(r.out.size() - 8), "</html>\n");
}

// A single PFH file as downloaded: completed, so that every check holds.
std::string download(std::uint32_t number, const std::string& title, const std::string& body) {
    return pfh_bytes::completed(pfh_bytes::header({item(1, le32(number)), item(4, le32(0)), item(9, pfh_bytes::le16(0)),
                                                   item(10, pfh_bytes::le16(0)), item(11, pfh_bytes::le16(0)),
                                                   item(34, title)}),
                                body);
}

// With --have the page has the State column after File, each cell the
// state's word, coloured by it; --state chooses rows; `local` is a text
// column, its path escaped as on a terminal and then for the page.
TEST_F(PfhlsHtmlTest, HaveStatesOnThePage) {
    const std::string body(3000, 'b');
    const std::string have = download(0x10, "have", body), differs = download(0x11, "differs", body),
                      damaged = download(0x12, "damaged", body);
    const auto entry_of = [&body](const std::string& f) { return f.substr(0, f.size() - body.size()); };
    file("PFHDIR.PFH", entry_of(have) + entry_of(differs) + entry_of(damaged) +
                           pfh_bytes::header({item(1, le32(0x13)), item(34, "missing")}));
    ASSERT_EQ(mkdir(dir_.file("dl").c_str(), 0755), 0);
    const std::string hostile = "<b>&\x1b.PFH";
    file("dl/" + hostile, have);
    file("dl/OTHER.PFH", download(0x11, "differs", std::string(2999, 'o')));
    file("dl/CUT.PFH", damaged.substr(0, damaged.size() - 1));

    const program::Result r = ls({"--html", "--have=dl"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(headings(r.out), "File:number State:state Name:text Size:number Upload (UTC):time Source:text "
                               "Destination:text Title:text");
    const std::string rest = std::string(kNone) + "<td data-v=\"3041\">3041</td>" + kNone + kNone + kNone;
    const std::string rest4 = std::string(kNone) + "<td data-v=\"3044\">3044</td>" + kNone + kNone + kNone;
    EXPECT_EQ(rows(r.out),
              "<tr data-size=\"3041\"><td data-v=\"16\">10</td><td class=\"st-have\">have</td>" + rest +
                  "<td>have</td></tr>\n"
                  "<tr data-size=\"3044\"><td data-v=\"17\">11</td><td class=\"st-differs\">differs</td>" + rest4 +
                  "<td>differs</td></tr>\n"
                  "<tr data-size=\"3044\"><td data-v=\"18\">12</td><td class=\"st-damaged\">damaged</td>" + rest4 +
                  "<td>damaged</td></tr>\n"
                  "<tr><td data-v=\"19\">13</td><td class=\"st-missing\">missing</td>" + kNone + kNone + kNone +
                  kNone + kNone + "<td>missing</td></tr>\n");
    EXPECT_NE(r.out.find("4 of 4 rows shown, total size 9,129 bytes"), std::string::npos);

    const program::Result chosen = ls({"--html", "--have=dl", "--state=missing,have", "--columns=local,state,title"});
    EXPECT_EQ(chosen.status, 0);
    EXPECT_EQ(headings(chosen.out), "Local:text State:state Title:text");
    EXPECT_EQ(rows(chosen.out),
              "<tr data-size=\"3041\"><td>dl/&lt;b&gt;&amp;\\e.PFH</td><td class=\"st-have\">have</td>"
              "<td>have</td></tr>\n"
              "<tr>" + std::string(kNone) + "<td class=\"st-missing\">missing</td><td>missing</td></tr>\n");
    // Nothing was written into the folder, nor beside the input.
    EXPECT_EQ(program::entries(dir_.file("dl")), (std::set<std::string>{hostile, "OTHER.PFH", "CUT.PFH"}));
    EXPECT_EQ(program::entries(dir_.path()), (std::set<std::string>{"PFHDIR.PFH", "dl"}));
}

// --columns: the chosen columns in their order, each sorting as its values
// do (numbers and times by value); the size and the upload time still make
// the total and the chart when they are not among them.
TEST_F(PfhlsHtmlTest, ColumnsChosenInTheirOrder) {
    std::string h = pfh_bytes::kMagic + item(1, le32(0x1a2b)) + item(2, "REPORT  ") + item(3, "TXT") +
                    item(4, le32(4265)) + item(5, le32(1798761600)) + item(18, le32(1798765200)) +
                    item(16, "G0KLA") + item(20, "ALL") + item(34, "Station <report>") + item(35, "LOG") +
                    item(23, le32(1798848000)) + item(24, pfh_bytes::bytes({7})) + item(8, pfh_bytes::bytes({0x30})) +
                    pfh_bytes::kTerminator;
    file("PFHDIR.PFH", h);
    const program::Result r = ls({"--html", "--columns=title,file_number,expire_time,priority,file_type,offset,"
                                  "header_length,file,keywords,create_time"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(headings(r.out), "Title:text File:number Expire (UTC):time Priority:number Type:number "
                               "Offset:number Length:number Input:text Keywords:text Create (UTC):time");
    EXPECT_EQ(rows(r.out),
              "<tr data-size=\"4265\"><td>Station &lt;report&gt;</td><td data-v=\"6699\">1a2b</td>"
              "<td data-v=\"1798848000\">2027-01-02 00:00</td><td data-v=\"7\">7</td><td data-v=\"48\">48</td>"
              "<td data-v=\"0\">0</td><td data-v=\"" + std::to_string(h.size()) + "\">" + std::to_string(h.size()) +
              "</td><td>PFHDIR.PFH</td><td>LOG</td><td data-v=\"1798761600\">2027-01-01 00:00</td></tr>\n");
    EXPECT_NE(r.out.find("1 of 1 row shown, total size 4,265 bytes"), std::string::npos);
    EXPECT_NE(r.out.find("<title>2027-01-01: 1 upload</title>"), std::string::npos);
    // The rows without the items of a column: marked missing.
    file("PFHDIR.PFH", pfh_bytes::header({item(1, le32(1))}));
    const program::Result bare = ls({"--html", "--columns=size,upload_time,name"});
    EXPECT_EQ(rows(bare.out), std::string("<tr>") + kNone + kNone + kNone + "</tr>\n");
    EXPECT_NE(bare.out.find("No upload times to chart."), std::string::npos);
}

// --latest: one row per file number over the FILEs, which the page names.
TEST_F(PfhlsHtmlTest, LatestOverTwoFiles) {
    file("OLD.PFH", entry(1, "ONE", 10, "G9XAA", "one, old") + entry(2, "TWO", 20, "G9XAA", "two"));
    file("NEW.PFH", entry(1, "ONE", 11, "G9XAA", "one, new") + entry(3, "THREE", 30, "G9XAA", "three"));
    const program::Result r = ls({"--html", "--latest", "--sort=size", "-r", "OLD.PFH", "NEW.PFH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, "<tr data-size="), 3u);
    const std::size_t three = r.out.find("<td>three</td>"), two = r.out.find("<td>two</td>"),
                      one = r.out.find("<td>one, new</td>");
    EXPECT_NE(one, std::string::npos);
    EXPECT_LT(three, two);
    EXPECT_LT(two, one);
    EXPECT_EQ(r.out.find("one, old"), std::string::npos);
    EXPECT_NE(r.out.find("Made from OLD.PFH, NEW.PFH by pfhls at "), std::string::npos);
    EXPECT_NE(r.out.find("3 of 3 rows shown, total size 61 bytes"), std::string::npos);
}

TEST_F(PfhlsHtmlTest, RefusedOnATerminalAndWithAnotherFormat) {
    file("PFHDIR.PFH", entry(1, "A", 1, "G9XAA", "a"));
    const program::Result tty = program::run_in_terminal(PFHLS_PATH, {"--html"}, dir_.path(), 80);
    EXPECT_EQ(tty.out, "pfhls: standard output is a terminal: the page is written only to a file or a pipe\r\n");
    EXPECT_EQ(tty.status, 2);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } usages[] = {
        {{"--html", "--json"}, "pfhls: --json and --html contradict each other\n"},
        {{"--csv", "--html"}, "pfhls: --csv and --html contradict each other\n"},
        {{"--numbers", "--html"}, "pfhls: --html and --numbers contradict each other\n"},
        {{"--html", "--pfh"}, "pfhls: --html and --pfh contradict each other\n"},
        {{"--html", "--columns=title,state"}, "pfhls: the columns state and local need --have\n"},
        {{"--html", "--state=missing"}, "pfhls: --state needs --have\n"},
    };
    for (const auto& u : usages) {
        const program::Result r = ls(u.args);
        EXPECT_EQ(r.err, u.err + "Try 'pfhls --help'.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
    program::Options full;
    full.stdout_path = "/dev/full";
    const program::Result r = ls({"--html"}, full);
    EXPECT_EQ(r.err, "pfhls: cannot write standard output: No space left on device\n");
    EXPECT_EQ(r.status, 2);
}

}  // namespace
