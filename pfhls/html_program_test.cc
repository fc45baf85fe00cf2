// Tests of pfhls --html as built, run in a fresh folder: the page holds the
// rows the other options select, in their order, escaped; it is refused on
// a terminal and with another format; damage and a failed write are
// reported as for the table. What the page does is tested in a browser
// (html_browser_test.py).
#include <gtest/gtest.h>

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
