// Tests of pfhls --html as built, run in a fresh folder: the page's data
// hold the rows the other options select, in their order, escaped, and the
// heading line names those options; the states of --have, the columns of
// --columns and the headers of --latest; it is refused on a terminal and
// with another form; damage is reported on the page as on standard error,
// no page is written when no FILE could be read, and a failed write is
// reported as for the table. What the page does is tested in a browser
// (html_browser_test.py).
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
// The page's headings, as "Word:kind ...", and its rows' data, one a line.
std::string headings(const std::string& page) {
    std::string out;
    const std::string row = between(page, "<thead><tr aria-rowindex=\"1\">", "</tr></thead>");
    for (std::size_t at = row.find("data-kind=\""); at != std::string::npos; at = row.find("data-kind=\"", at + 1)) {
        const std::size_t kind = at + 11, word = row.find('>', kind) + 1;
        out += (out.empty() ? "" : " ") + row.substr(word, row.find('<', word) - word) + ":" +
               row.substr(kind, row.find('"', kind) - kind);
    }
    return out;
}
std::string rows(const std::string& page) {
    return between(page, "<script type=\"application/json\" id=\"rows\">[", "]</script>");
}

TEST_F(PfhlsHtmlTest, TheRowsTheOptionsSelectInTheirOrder) {
    file("PFHDIR.PFH", entry(0x10, "SMALL", 100, "G9XAA", "small") + entry(0x11, "OTHER", 500, "G9XBB", "other") +
                           entry(0x12, "BIG", 9000, "G9XAA", "<img src=x onerror=alert(1)> \x1b[2J\xe9"));
    const program::Result r = ls({"--html", "--sort=size", "-r", "--source=g9xaa", "PFHDIR.PFH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("<!DOCTYPE html>\n", 0), 0u);
    // A file number as its hexadecimal text, the size and the upload time
    // as values (the script writes them); then the size and the day.
    EXPECT_EQ(rows(r.out),
              "[\"12\",\"BIG.TXT\",9000,1701555200,\"G9XAA\",\"ALL\","
              "\"\\u003cimg src=x onerror=alert(1)\\u003e \\\\e[2J\\\\xe9\",9000,19693],\n"
              "[\"10\",\"SMALL.TXT\",100,1701382400,\"G9XAA\",\"ALL\",\"small\",100,19691]");
    // Without the script, the same rows as a table.
    EXPECT_NE(r.out.find("<tr><td class=\"num\">12</td><td>BIG.TXT</td><td class=\"num\">9000</td>"
                         "<td class=\"num\">2023-12-02 22:13</td><td>G9XAA</td><td>ALL</td>"
                         "<td>&lt;img src=x onerror=alert(1)&gt; \\e[2J\\xe9</td></tr>\n"
                         "<tr><td class=\"num\">10</td><td>SMALL.TXT</td>"),
              std::string::npos);
    EXPECT_EQ(r.out.find("OTHER"), std::string::npos);
    EXPECT_NE(r.out.find("<p id=\"shown\" aria-live=\"polite\">2 of 2 rows shown, total size 9,100 bytes</p>"),
              std::string::npos);
    EXPECT_EQ(headings(r.out),
              "File:number Name:text Size:number Upload (UTC):time Source:text Destination:text "
              "Title:text");
    EXPECT_NE(r.out.find("<th scope=\"col\" data-kind=\"number\" class=\"num\">Size</th>"), std::string::npos);
    EXPECT_NE(r.out.find("Made from PFHDIR.PFH by pfhls at "), std::string::npos);
    EXPECT_NE(r.out.find(" UTC, with --sort=size --reverse --source=g9xaa.</p>"), std::string::npos);
    EXPECT_EQ(r.out.find("id=\"reports\""), std::string::npos);
    EXPECT_EQ(program::files(dir_.path()).size(), 1u);  // nothing left beside the input

    // From a pipe: the same rows, and no options to name.
    program::Options pipe;
    pipe.stdin_bytes = program::files(dir_.path())["PFHDIR.PFH"];
    const program::Result piped = ls({"--html", "-"}, pipe);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(count(rows(piped.out), "\n"), 2u);
    EXPECT_EQ(rows(piped.out), rows(ls({"--html", "PFHDIR.PFH"}).out));
    EXPECT_NE(piped.out.find("Made from - by pfhls at "), std::string::npos);
    EXPECT_NE(piped.out.find(" UTC.</p>"), std::string::npos);
}

// Every report on standard error about a FILE stands on the page too,
// escaped; the page is still written whole. With no FILE read at all,
// there is no page.
TEST_F(PfhlsHtmlTest, ReportsOnThePageAndNoPageWithoutInput) {
    const std::string two = entry(1, "A", 1, "G9XAA", "a") + entry(2, "B", 2, "G9XAA", "b");
    const std::string name = "x<i>\x1b.PFH";
    file(name, two + "junk");
    const program::Result r = ls({"--html", name, "GONE.PFH"});
    const std::string skipped = "skipped 4 bytes at offset " + std::to_string(two.size());
    EXPECT_EQ(r.err, "pfhls: x<i>\\e.PFH: " + skipped + "\npfhls: GONE.PFH: No such file or directory\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(count(rows(r.out), "\n"), 1u);
    EXPECT_NE(r.out.find("<h2 id=\"reports-heading\">2 reports while reading: the listing may lack headers</h2>\n"
                         "<ul>\n<li>x&lt;i&gt;\\e.PFH: " +
                         skipped +
                         "</li>\n"
                         "<li>GONE.PFH: No such file or directory</li>\n</ul>\n</section>\n"),
              std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 8), "</html>\n");

    for (const std::vector<std::string>& args : {std::vector<std::string>{"--html"},
                                                 {"--html", "GONE.PFH", "ALSO.PFH"},
                                                 {"--html", "-S", "size", "GONE.PFH"}}) {
        const program::Result none = ls(args);
        EXPECT_EQ(none.out, "");
        EXPECT_EQ(none.status, 2);
        EXPECT_NE(none.err.find("No such file or directory\n"), std::string::npos);
    }
    EXPECT_EQ(program::entries(dir_.path()), (std::set<std::string>{name}));
}

// A single PFH file as downloaded: completed, so that every check holds.
std::string download(std::uint32_t number, const std::string& title, const std::string& body) {
    return pfh_bytes::completed(
        pfh_bytes::header({item(1, le32(number)), item(4, le32(0)), item(9, pfh_bytes::le16(0)),
                           item(10, pfh_bytes::le16(0)), item(11, pfh_bytes::le16(0)), item(34, title)}),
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
    EXPECT_EQ(headings(r.out),
              "File:number State:state Name:text Size:number Upload (UTC):time Source:text "
              "Destination:text Title:text");
    // Each row's state (have, differs, damaged, missing: 0 to 3) after its day.
    EXPECT_EQ(rows(r.out),
              "[\"10\",\"have\",null,3041,null,null,null,\"have\",3041,null,0],\n"
              "[\"11\",\"differs\",null,3044,null,null,null,\"differs\",3044,null,1],\n"
              "[\"12\",\"damaged\",null,3044,null,null,null,\"damaged\",3044,null,2],\n"
              "[\"13\",\"missing\",null,null,null,null,null,\"missing\",null,null,3]");
    EXPECT_NE(r.out.find("<td class=\"st-damaged\">damaged</td>"), std::string::npos);
    EXPECT_NE(r.out.find("4 of 4 rows shown, total size 9,129 bytes"), std::string::npos);
    EXPECT_NE(r.out.find("<p id=\"states\">States: 1 have, 1 differs, 1 damaged, 1 missing</p>"), std::string::npos);

    const program::Result chosen = ls({"--html", "--have=dl", "--state=missing,have", "--columns=local,state,title"});
    EXPECT_EQ(chosen.status, 0);
    EXPECT_EQ(headings(chosen.out), "Local:text State:state Title:text");
    EXPECT_EQ(rows(chosen.out),
              "[\"dl/\\u003cb\\u003e\\u0026\\\\e.PFH\",\"have\",\"have\",3041,null,0],\n"
              "[null,\"missing\",\"missing\",null,null,3]");
    EXPECT_NE(chosen.out.find("<td>dl/&lt;b&gt;&amp;\\e.PFH</td>"), std::string::npos);
    EXPECT_NE(chosen.out.find(", with --have=dl --state=missing,have.</p>"), std::string::npos);
    // Nothing was written into the folder, nor beside the input.
    EXPECT_EQ(program::entries(dir_.file("dl")), (std::set<std::string>{hostile, "OTHER.PFH", "CUT.PFH"}));
    EXPECT_EQ(program::entries(dir_.path()), (std::set<std::string>{"PFHDIR.PFH", "dl"}));
}

// --columns: the chosen columns in their order, each sorting as its values
// do (numbers and times by value); the size and the upload time still make
// the total and the chart when they are not among them.
TEST_F(PfhlsHtmlTest, ColumnsChosenInTheirOrder) {
    std::string h = pfh_bytes::kMagic + item(1, le32(0x1a2b)) + item(2, "REPORT  ") + item(3, "TXT") +
                    item(4, le32(4265)) + item(5, le32(1798761600)) + item(18, le32(1798765200)) + item(16, "G0KLA") +
                    item(20, "ALL") + item(34, "Station <report>") + item(35, "LOG") + item(23, le32(1798848000)) +
                    item(24, pfh_bytes::bytes({7})) + item(8, pfh_bytes::bytes({0x30})) + pfh_bytes::kTerminator;
    file("PFHDIR.PFH", h);
    const program::Result r = ls({"--html",
                                  "--columns=title,file_number,expire_time,priority,file_type,offset,"
                                  "header_length,file,keywords,create_time"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(headings(r.out),
              "Title:text File:number Expire (UTC):time Priority:number Type:number "
              "Offset:number Length:number Input:text Keywords:text Create (UTC):time");
    EXPECT_EQ(rows(r.out), "[\"Station \\u003creport\\u003e\",\"1a2b\",1798848000,7,48,0," + std::to_string(h.size()) +
                               ",\"PFHDIR.PFH\",\"LOG\",1798761600,4265,20819]");
    EXPECT_NE(r.out.find("1 of 1 row shown, total size 4,265 bytes"), std::string::npos);
    // The rows without the items of a column: marked missing.
    file("PFHDIR.PFH", pfh_bytes::header({item(1, le32(1))}));
    const program::Result bare = ls({"--html", "--columns=size,upload_time,name"});
    EXPECT_EQ(rows(bare.out), "[null,null,null,null,null]");
    EXPECT_NE(bare.out.find("<tr><td class=\"none\">-</td><td class=\"none\">-</td><td class=\"none\">-</td></tr>"),
              std::string::npos);
}

// --latest: one row per file number over the FILEs, which the page names.
TEST_F(PfhlsHtmlTest, LatestOverTwoFiles) {
    file("OLD.PFH", entry(1, "ONE", 10, "G9XAA", "one, old") + entry(2, "TWO", 20, "G9XAA", "two"));
    file("NEW.PFH", entry(1, "ONE", 11, "G9XAA", "one, new") + entry(3, "THREE", 30, "G9XAA", "three"));
    const program::Result r = ls({"--html", "--latest", "--sort=size", "-r", "OLD.PFH", "NEW.PFH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(rows(r.out), "\n"), 2u);
    const std::size_t three = r.out.find("\"three\""), two = r.out.find("\"two\""), one = r.out.find("\"one, new\"");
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
