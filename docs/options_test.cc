// options_test.cc: each modern tool's options as its --help, its manual page
// and its bash completion give them, compared (every long and short option
// in each, and nothing more); the old spellings of this release, named as
// such and still working as their new spellings; and the table of
// docs/options.md against the tools' --help.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pfh_bytes.h"
#include "tests/program.h"

namespace {

using Names = std::set<std::string>;

struct Tool {
    const char* name;
    const char* exe;
    Names old;  // the old spellings of this release
};

const Tool kTools[] = {
    {"pfhls", PFHLS_PATH, {"-s", "--single", "-d", "--directory"}},
    {"pfhdump", PFHDUMP_PATH, {"-s", "--single", "-d", "--directory"}},
    {"pfhextract", PFHEXTRACT_PATH, {"--name", "-n"}},
    {"pfhmake", PFHMAKE_PATH, {"-c"}},
};

std::string source(const std::string& path) { return program::read_file(PFHTOOLS_SOURCE_DIR "/" + path); }

// The option names in `text` that stand at its start or after a blank or a
// comma, in their order: "-n, --number=N[-M]" gives "-n" and "--number".
std::vector<std::string> names_in(const std::string& text) {
    static const std::regex kName("(^|[ ,])(--?[A-Za-z][A-Za-z0-9-]*)");
    std::vector<std::string> names;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), kName); m != std::sregex_iterator(); ++m) {
        names.push_back((*m)[2]);
    }
    return names;
}

// Each option of an option list's entry: "-n, --number" for a short name
// followed by its long one, else the name alone.
void add_options(const std::vector<std::string>& names, Names& options) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool pair = names[i].size() == 2 && i + 1 < names.size() && names[i + 1].substr(0, 2) == "--";
        options.insert(pair ? names[i] + ", " + names[i + 1] : names[i]);
        if (pair) ++i;
    }
}

// Every name of the options: "-n, --number" gives "-n" and "--number".
Names flat(const Names& options) {
    Names all;
    for (const std::string& o : options) {
        const std::vector<std::string> names = names_in(o);
        all.insert(names.begin(), names.end());
    }
    return all;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The option list of --help: its lines that begin with 2 to 6 blanks and
// a "-", up to the gap before the description.
Names help_options(const std::string& help) {
    Names options;
    for (const std::string& line : lines_of(help)) {
        const std::size_t dash = line.find_first_not_of(' ');
        if (dash < 2 || dash > 6 || line[dash] != '-') continue;
        add_options(names_in(line.substr(dash, line.find("  ", dash) - dash)), options);
    }
    return options;
}

// The names in the line of --help that gives the old spellings (none
// after a parenthesis: those are the new ones).
constexpr const char* kOldLine = "Old spellings, to go in the next release: ";
Names help_old(const std::string& help) {
    for (const std::string& line : lines_of(help)) {
        if (line.rfind(kOldLine, 0) != 0) continue;
        const std::vector<std::string> names = names_in(line.substr(std::string(kOldLine).size()));
        return Names(names.begin(), names.end());
    }
    return {};
}

// A manual page's line as plain text: no fonts, no quotes, "\-" as "-",
// the macro's name dropped.
std::string plain(std::string line) {
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex("\""), "");
    if (!line.empty() && line[0] == '.') line = line.substr(std::min(line.find(' '), line.size()));
    return line;
}

// The options of a manual page: the tags (the lines after .TP) of its
// OPTIONS section, before its first subsection.
Names manual_options(const std::string& page) {
    Names options;
    bool in_options = false, tag = false;
    for (const std::string& line : lines_of(page)) {
        if (line.rfind(".SH", 0) == 0 || line.rfind(".SS", 0) == 0) in_options = line == ".SH OPTIONS";
        if (!in_options) continue;
        if (tag) add_options(names_in(plain(line)), options);
        tag = line == ".TP";
    }
    return options;
}

// The names in the manual page's "Old spellings" subsection.
Names manual_old(const std::string& page) {
    Names names;
    bool in_old = false;
    for (const std::string& line : lines_of(page)) {
        if (line.rfind(".SH", 0) == 0 || line.rfind(".SS", 0) == 0) in_old = line == ".SS Old spellings";
        if (!in_old) continue;
        for (const std::string& n : names_in(plain(line))) names.insert(n);
    }
    return names;
}

// What the completion offers for "-": every option it knows.
Names completion_options(const Tool& tool) {
    program::TempDir dir;
    int status = -1;
    const std::string out =
        program::complete(dir.path(), PFHTOOLS_SOURCE_DIR "/completion/" + std::string(tool.name),
                          "_" + std::string(tool.name), "show " + std::string(tool.name) + " -\n", &status);
    EXPECT_EQ(status, 0) << out;
    const std::string prefix = std::string(tool.name) + " -: ";
    EXPECT_EQ(out.rfind(prefix, 0), 0u) << out;
    Names options;
    std::istringstream words(out.substr(std::min(prefix.size(), out.size())));
    for (std::string w; words >> w;) options.insert(w.back() == '=' ? w.substr(0, w.size() - 1) : w);
    return options;
}

// --help, the manual page and the completion name the same options, and
// the old spellings only as such.
TEST(OptionsTest, HelpManualAndCompletionAgree) {
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.name);
        const program::Result r = program::run(tool.exe, {"--help"}, ".");
        ASSERT_EQ(r.status, 0);
        const Names help = help_options(r.out);
        const std::string page = source("man/" + std::string(tool.name) + ".1");
        EXPECT_EQ(manual_options(page), help);
        EXPECT_EQ(completion_options(tool), flat(help));
        EXPECT_EQ(help_old(r.out), tool.old);
        const Names in_manual = manual_old(page);
        for (const std::string& old : tool.old) {
            EXPECT_EQ(flat(help).count(old), 0u) << old;
            EXPECT_EQ(in_manual.count(old), 1u) << old;
        }
    }
}

// A fresh folder holding IN.PFH, a single PFH file numbered 2b00 and named
// REPORT.TXT, and body.txt, a body with a fixed modification time.
struct Fixture {
    program::TempDir dir;
    Fixture() {
        using pfh_bytes::item;
        std::string h = pfh_bytes::kMagic;
        h += item(1, pfh_bytes::le32(0x2b00)) + item(2, "REPORT  ") + item(3, "TXT") + item(4, pfh_bytes::le32(0)) +
             item(9, pfh_bytes::le16(0)) + item(10, pfh_bytes::le16(0)) + item(11, pfh_bytes::le16(0)) +
             pfh_bytes::kTerminator;
        program::write_file(dir.file("IN.PFH"), pfh_bytes::completed(h, "73 de N0CALL\r\n"));
        program::write_file(dir.file("body.txt"), "hello\n");
        const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        utimensat(AT_FDCWD, dir.file("body.txt").c_str(), times, 0);
    }
};

// What a run shows: its output, messages and status, and every file it
// left, a PFH file made by pfhmake as pfhdump shows it without the lines
// that hold the time it was made.
std::string outcome(const char* exe, const std::vector<std::string>& args) {
    Fixture f;
    const program::Result r = program::run(exe, args, f.dir.path());
    std::string shown = r.out + "|" + r.err + "|" + std::to_string(r.status) + "\n";
    for (const auto& [name, bytes] : program::files(f.dir.path())) {
        shown += name + ":\n";
        if (name != "OUT.PFH") {
            shown += bytes + "\n";
            continue;
        }
        for (const std::string& line : lines_of(program::run(PFHDUMP_PATH, {name}, f.dir.path()).out)) {
            if (line.find("last modified") == std::string::npos && line.find("header checksum") == std::string::npos) {
                shown += line + "\n";
            }
        }
    }
    return shown;
}

// Each old spelling, and each abbreviation that names an old and a new
// spelling at once, does what the new spelling does; the new spelling
// does something (it differs from the run without it).
TEST(OptionsTest, OldSpellingsStillWork) {
    struct Case {
        const char* exe;
        std::vector<std::string> old, now, without;
        const char* notice = "";  // what the old spelling says of itself on standard error
    };
    const Case cases[] = {
        {PFHLS_PATH,
         {"-s", "IN.PFH"},
         {"--as-single", "IN.PFH"},
         {"--as-directory", "IN.PFH"},
         "pfhls: -s is an old spelling of --as-single, to go in the next release\n"},
        {PFHLS_PATH,
         {"--single", "IN.PFH"},
         {"--as-single", "IN.PFH"},
         {"--as-directory", "IN.PFH"},
         "pfhls: --single is an old spelling of --as-single, to go in the next release\n"},
        {PFHLS_PATH,
         {"-d", "IN.PFH"},
         {"--as-directory", "IN.PFH"},
         {"IN.PFH"},
         "pfhls: -d is an old spelling of --as-directory, to go in the next release\n"},
        {PFHLS_PATH,
         {"--directory", "IN.PFH"},
         {"--as-directory", "IN.PFH"},
         {"IN.PFH"},
         "pfhls: --directory is an old spelling of --as-directory, to go in the next release\n"},
        {PFHLS_PATH,
         {"--dir", "IN.PFH"},
         {"--as-directory", "IN.PFH"},
         {"IN.PFH"},
         "pfhls: --directory is an old spelling of --as-directory, to go in the next release\n"},
        {PFHDUMP_PATH,
         {"-s", "IN.PFH"},
         {"--as-single", "IN.PFH"},
         {"--as-directory", "IN.PFH"},
         "pfhdump: -s is an old spelling of --as-single, to go in the next release\n"},
        {PFHDUMP_PATH,
         {"--single", "IN.PFH"},
         {"--as-single", "IN.PFH"},
         {"--as-directory", "IN.PFH"},
         "pfhdump: --single is an old spelling of --as-single, to go in the next release\n"},
        {PFHDUMP_PATH,
         {"-d", "IN.PFH"},
         {"--as-directory", "IN.PFH"},
         {"IN.PFH"},
         "pfhdump: -d is an old spelling of --as-directory, to go in the next release\n"},
        {PFHDUMP_PATH,
         {"--directory", "IN.PFH"},
         {"--as-directory", "IN.PFH"},
         {"IN.PFH"},
         "pfhdump: --directory is an old spelling of --as-directory, to go in the next release\n"},
        {PFHDUMP_PATH,
         {"--dir", "IN.PFH"},
         {"--as-directory", "IN.PFH"},
         {"IN.PFH"},
         "pfhdump: --directory is an old spelling of --as-directory, to go in the next release\n"},
        {PFHEXTRACT_PATH,
         {"--name=number", "IN.PFH"},
         {"--name-from=number", "IN.PFH"},
         {"IN.PFH"},
         "pfhextract: --name is an old spelling of --name-from, to go in the next release\n"},
        {PFHEXTRACT_PATH, {"--nam", "number", "IN.PFH"}, {"--name-from=number", "IN.PFH"}, {"IN.PFH"}},
        {PFHEXTRACT_PATH,
         {"-n", "IN.PFH"},
         {"--dry-run", "IN.PFH"},
         {"IN.PFH"},
         "pfhextract: -n is an old spelling of --dry-run, to go in the next release\n"},
        {PFHMAKE_PATH,
         {"-c", "7", "body.txt", "OUT.PFH"},
         {"--compression=7", "body.txt", "OUT.PFH"},
         {"body.txt", "OUT.PFH"},
         "pfhmake: -c is an old spelling of --compression, to go in the next release\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.old));
        const std::string now = outcome(c.exe, c.now);
        std::string old = now;
        old.insert(now.find('|') + 1, c.notice);  // before what the new spelling writes there
        EXPECT_EQ(outcome(c.exe, c.old), old);
        EXPECT_NE(outcome(c.exe, c.without), now);
    }
}

// Abbreviations of the new names: the two reading modes share a prefix;
// --d stays what it was in each tool.
TEST(OptionsTest, AmbiguousAbbreviations) {
    struct Case {
        const char* exe;
        const char* arg;
        std::string err;
    };
    const Case cases[] = {
        {PFHDUMP_PATH, "--as", "pfhdump: option '--as' is ambiguous; possibilities: '--as-single' '--as-directory'\n"},
        {PFHLS_PATH, "--as", "pfhls: option '--as' is ambiguous; possibilities: '--as-single' '--as-directory'\n"},
        {PFHLS_PATH, "--d", "pfhls: option '--d' is ambiguous; possibilities: '--destination' '--directory'\n"},
        {PFHEXTRACT_PATH, "--d", "pfhextract: option '--d' is ambiguous; possibilities: '--directory' '--dry-run'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        Fixture f;
        const program::Result r = program::run(c.exe, {c.arg, "IN.PFH"}, f.dir.path());
        const std::string program = c.err.substr(0, c.err.find(':'));
        EXPECT_EQ(r.err, c.err + "Try '" + program + " --help'.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
}

// The cells of a markdown table's row, trimmed.
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t at = 1;
    for (std::size_t bar; (bar = row.find('|', at)) != std::string::npos; at = bar + 1) {
        std::string cell = row.substr(at, bar - at);
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
    }
    return cells;
}

// The names in backquotes in a cell: "`-n`, `--number=N`" gives "-n" and
// "--number".
Names quoted_names(const std::string& cell) {
    Names names;
    static const std::regex kQuoted("`(--?[A-Za-z][A-Za-z0-9-]*)[^`]*`");
    for (auto m = std::sregex_iterator(cell.begin(), cell.end(), kQuoted); m != std::sregex_iterator(); ++m) {
        names.insert((*m)[1]);
    }
    return names;
}

// Each row of the table in docs/options.md names the tools that take its
// options, as their --help lists them.
TEST(OptionsTest, TableOfDocsOptionsIsTrue) {
    std::map<std::string, Names> options;  // each tool's, from --help
    for (const Tool& tool : kTools) {
        options[tool.name] = flat(help_options(program::run(tool.exe, {"--help"}, ".").out));
    }
    const std::vector<std::string> tools = {"pfhls", "pfhdump", "pfhextract", "pfhmake"};
    std::size_t rows = 0;
    for (const std::string& line : lines_of(source("docs/options.md"))) {
        const std::vector<std::string> row = cells(line);
        if (row.size() != 6 || row[0].rfind("`-", 0) != 0) continue;
        ++rows;
        const Names names = quoted_names(row[0]);
        for (std::size_t t = 0; t < tools.size(); ++t) {
            SCOPED_TRACE(row[0] + " in " + tools[t]);
            const std::string& cell = row[2 + t];
            const Names taken = cell == "yes" ? names : quoted_names(cell);
            for (const std::string& name : names) EXPECT_EQ(options[tools[t]].count(name), taken.count(name)) << name;
        }
    }
    EXPECT_GT(rows, 0u);
}

}  // namespace
