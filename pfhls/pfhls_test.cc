// Tests of the pfhls program, run as built in a fresh folder: each column,
// the JSON and CSV forms read back by a JSON and a CSV reader, each sort key,
// each filter, salvage against stepping, and the statuses.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "reading/archive.h"
#include "tests/archive_bytes.h"
#include "tests/pfh_bytes.h"
#include "tests/program.h"
#include "tests/ucd.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::item;
using pfh_bytes::le32;

// A directory entry with the items a row shows; an empty text leaves its
// item out.
struct Entry {
    std::uint32_t number = 0;
    std::string name, ext;
    std::optional<std::uint32_t> size, create, upload;
    std::string source, destination, title, keywords;

    std::string bytes() const {
        std::string h = pfh_bytes::kMagic + item(1, le32(number));
        if (!name.empty()) h += item(2, name);
        if (!ext.empty()) h += item(3, ext);
        if (size) h += item(4, le32(*size));
        if (create) h += item(5, le32(*create));
        if (upload) h += item(18, le32(*upload));
        if (!source.empty()) h += item(16, source);
        if (!destination.empty()) h += item(20, destination);
        if (!title.empty()) h += item(34, title);
        if (!keywords.empty()) h += item(35, keywords);
        return h + pfh_bytes::kTerminator;
    }
};

class PfhlsTest : public testing::Test {
  protected:
    program::Result ls(std::vector<std::string> args, const program::Options& o = {}) {
        return program::run(PFHLS_PATH, args, dir_.path(), o);
    }
    void file(const std::string& name, const std::string& content) { program::write_file(dir_.file(name), content); }
    // Whether the programs run under a cross build's emulator, whose C
    // library finds none of the host's locales (they are stored in the
    // host's byte order): a UTF-8 locale cannot be had there.
    static bool emulated() {
        const char* e = std::getenv("PFH_TEST_EMULATOR");
        return e != nullptr && *e != '\0';
    }
    // pfhls under a terminal `columns` wide, in the locale `locale`.
    program::Result in_terminal(std::vector<std::string> args, unsigned short columns,
                                const std::string& locale = "C.UTF-8") {
        return program::run_in_terminal(PFHLS_PATH, args, dir_.path(), columns, {"LC_ALL=" + locale});
    }
    // What python3 prints for `script` run on the file `name`, or nothing
    // when there is no python3.
    std::optional<std::string> python(const std::string& script, const std::string& name) {
        file("read.py", script);
        const std::string command = "python3 " + dir_.file("read.py") + " " + dir_.file(name) + " 2>&1";
        int status = -1;
        const std::string out = program::shell(command, &status);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return std::nullopt;
        return out;
    }
    // What `script` prints, read by python3, for what pfhls with `args`
    // writes to the file `name` as its standard output (which must end in
    // success), or nothing when there is no python3.
    std::optional<std::string> read_back(const std::vector<std::string>& args, const std::string& name,
                                         const std::string& script) {
        program::Options o;
        o.stdout_path = dir_.file(name);
        const program::Result r = ls(args, o);
        EXPECT_EQ(r.status, 0) << r.err;
        return python(script, name);
    }
    struct Usage {
        std::vector<std::string> args;
        std::string err;
    };
    // Each a usage error: its message, the pointer to --help, no output,
    // status 2.
    template <std::size_t N>
    void expect_usage_errors(const Usage (&usages)[N]) {
        for (const Usage& u : usages) {
            const program::Result r = ls(u.args);
            EXPECT_EQ(r.err, u.err + "Try 'pfhls --help'.\n") << testing::PrintToString(u.args);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.status, 2);
        }
    }
    program::TempDir dir_;
};

// File numbers of the rows, in order, from CSV output without quotes.
std::string numbers(const std::string& csv) {
    std::string out;
    std::size_t line = csv.find("\r\n") + 2;  // past the heading
    while (line < csv.size()) {
        std::size_t field = line;
        for (int i = 0; i < 3; ++i) field = csv.find(',', field) + 1;
        out += csv.substr(field, csv.find(',', field) - field) + " ";
        line = csv.find("\r\n", line) + 2;
    }
    return out;
}

// A single PFH file as downloaded: completed, so that every check holds.
std::string download(std::uint32_t number, const std::string& title, const std::string& body) {
    return pfh_bytes::completed(
        pfh_bytes::header({item(1, le32(number)), item(4, le32(0)), item(9, pfh_bytes::le16(0)),
                           item(10, pfh_bytes::le16(0)), item(11, pfh_bytes::le16(0)), item(34, title)}),
        body);
}
// The directory entry of a download: its header.
std::string entry_of(const std::string& file, const std::string& body) {
    return file.substr(0, file.size() - body.size());
}

const Entry kFull{0x1a2b, "REPORT  ",       "TXT",       4265, 1798761600, 2147483648u, "G0KLA",
                  "ALL",  "Station report", "LOG WEEKLY"};

TEST_F(PfhlsTest, EveryColumnOfTheTable) {
    Entry bare;
    bare.number = 7;
    Entry blank{0xffffffffu, "AB      ", "   ", 0xFFFFFFFFu, 0, 0, "G0KLA-15", "N0CALL-10", "x", ""};
    Entry ext_only;
    ext_only.number = 0x10;
    ext_only.ext = "BIN";
    file("PFHDIR.PFH", kFull.bytes() + bare.bytes() + blank.bytes() + ext_only.bytes());
    const std::string heading = "    File Name               Size Upload (UTC)     Source    Destination Title\n";
    const std::string rows =
        "    1a2b REPORT.TXT         4265 2038-01-19 03:14 G0KLA     ALL         Station report\n"
        "       7 -                     - -                -         -           -\n"
        "ffffffff AB                   -1 -                G0KLA-15  N0CALL-10   x\n"
        "      10 .BIN                  - -                -         -           -\n";
    const program::Result r = ls({});  // PFHDIR.PFH by default
    EXPECT_EQ(r.out, heading + rows);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ls({"PFHDIR.PFH"}).out, heading + rows);
    EXPECT_EQ(program::files(dir_.path()).size(), 1u);

    // A FIFO that no one writes is never waited on: it reads as empty, and
    // an empty input holds no header.
    ASSERT_EQ(mkfifo(dir_.file("FIFO").c_str(), 0644), 0);
    const program::Result fifo = ls({"FIFO"});
    EXPECT_EQ(fifo.out, "");
    EXPECT_EQ(fifo.err, "pfhls: FIFO: not a PFH file (empty)\n");
    EXPECT_EQ(fifo.status, 1);

    file("EMPTY.PFH", "");
    for (const char* how : {"--salvage", "--as-single", "--as-directory"}) {
        const program::Result empty = ls({how, "EMPTY.PFH"});
        EXPECT_EQ(empty.out, "") << how;
        EXPECT_EQ(empty.err, "pfhls: EMPTY.PFH: not a PFH file (empty)\n") << how;
        EXPECT_EQ(empty.status, 1) << how;
    }
}

// The plain reference of the rows' forms: printf, strftime and the
// escaping of backslashes, quotes and commas spelt out (the texts here are
// printable ASCII), for headers of random values and the edge values of
// each kind.
std::string utc(std::uint32_t seconds, const char* format) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char b[64];
    return std::string(b, std::strftime(b, sizeof b, format, &tm));
}

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
    char b[512];
    va_list args;
    va_start(args, f);
    const int n = std::vsnprintf(b, sizeof b, f, args);
    va_end(args);
    return std::string(b, static_cast<std::size_t>(n));
}

std::string backslashes_doubled(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

std::string trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::optional<std::string> name_ref(const Entry& e) {
    const std::string name = trimmed(e.name), ext = trimmed(e.ext);
    if (name.empty() && ext.empty()) return std::nullopt;
    return ext.empty() ? name : name + "." + ext;
}

std::string csv_ref(const std::string& s) {
    const std::string e = backslashes_doubled(s);
    if (e.find_first_of(",\"") == std::string::npos) return e;
    std::string out = "\"";
    for (char c : e) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string json_ref(const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

std::string item_text_ref(std::uint16_t id, const std::string& data) {
    char text[PFH_TEXT_SIZE];
    pfh_item_text(id, static_cast<unsigned>(data.size()), reinterpret_cast<const std::uint8_t*>(data.data()), text);
    return text;
}

TEST_F(PfhlsTest, RowsAsPrintfWritesThemOnRandomHeaders) {
    std::mt19937 random(29);
    const auto pick = [&random](std::initializer_list<std::uint32_t> edges) {
        const std::vector<std::uint32_t> v(edges);
        return random() % 3 == 0 ? v[random() % v.size()] : static_cast<std::uint32_t>(random());
    };
    const auto text = [&random](const char* alphabet, std::size_t most) {
        std::string s(random() % (most + 1), ' ');
        const std::size_t n = std::strlen(alphabet);
        for (char& c : s) c = alphabet[random() % n];
        return s;
    };
    const char* kTextBytes = "AZaz09 ,\"\\-.";
    std::vector<Entry> entries;
    std::string directory;
    for (int i = 0; i < 400; ++i) {
        Entry e;
        e.number = pick({0, 1, 0xf, 0x10, 0xfffffff, 0x10000000, 0x7fffffff, 0xffffffff});
        e.name = text("AB \\,", 8);
        e.ext = text("XY ", 3);
        const auto maybe = [&](std::initializer_list<std::uint32_t> edges) {
            return random() % 5 == 0 ? std::nullopt : std::optional<std::uint32_t>(pick(edges));
        };
        const std::initializer_list<std::uint32_t> kTimes = {0,         1,          59,         60,
                                                             951782400, 0x7fffffff, 0x80000000, 0xffffffff};
        e.size = maybe({0, 9, 10, 0x7fffffff, 0x80000000, 0xffffffff});
        e.create = maybe(kTimes);
        e.upload = maybe(kTimes);
        e.source = text(kTextBytes, 9);
        e.destination = text(kTextBytes, 12);
        e.title = text(kTextBytes, 20);
        e.keywords = text(kTextBytes, 6);
        entries.push_back(e);
        directory += e.bytes();
    }
    file("A.PFH", directory);

    std::string table = "    File Name               Size Upload (UTC)     Source    Destination Title\n";
    std::string csv =
        "file,offset,header_length,file_number,name,size,create_time,upload_time,source,destination,"
        "title,keywords\r\n";
    std::string json;
    std::size_t offset = 0;
    for (const Entry& e : entries) {
        const std::size_t length = e.bytes().size();
        const auto name = name_ref(e);
        const auto shown = [](const std::string& s) { return s.empty() ? std::string("-") : backslashes_doubled(s); };
        const auto when = [](std::optional<std::uint32_t> t, const char* f) {
            return t && *t != 0 ? std::optional<std::string>(utc(*t, f)) : std::nullopt;
        };
        const auto minute = when(e.upload, "%Y-%m-%d %H:%M");
        table += format(
            "%8x %-12s %10s %-16s %-9s %-11s %s\n", e.number, name ? backslashes_doubled(*name).c_str() : "-",
            e.size ? format("%d", static_cast<std::int32_t>(*e.size)).c_str() : "-", minute ? minute->c_str() : "-",
            shown(e.source).c_str(), shown(e.destination).c_str(), shown(e.title).c_str());

        const auto create = when(e.create, "%Y-%m-%dT%H:%M:%SZ"), upload = when(e.upload, "%Y-%m-%dT%H:%M:%SZ");
        // A field that begins as a formula does gets a ' in front, inside its quotes.
        const auto field = [](const std::string& s) {
            if (s.empty()) return std::string();
            std::string f = csv_ref(s);
            if (s[0] == '-') f.insert(f[0] == '"' ? 1 : 0, "'");
            return f;
        };
        csv += format("A.PFH,%zu,%zu,%x,", offset, length, e.number) + (name ? csv_ref(*name) : "") + "," +
               (e.size ? format("%d", static_cast<std::int32_t>(*e.size)) : "") + "," + create.value_or("") + "," +
               upload.value_or("") + "," + field(e.source) + "," + field(e.destination) + "," + field(e.title) + "," +
               field(e.keywords) + "\r\n";

        const auto value = [](const std::string& s) { return s.empty() ? std::string("null") : json_ref(s); };
        const auto time = [](const std::optional<std::string>& t) { return t ? "\"" + *t + "\"" : "null"; };
        json += format("{\"file\":\"A.PFH\",\"offset\":%zu,\"header_length\":%zu,\"file_number\":%u,\"name\":", offset,
                       length, e.number) +
                (name ? json_ref(*name) : "null") +
                ",\"size\":" + (e.size ? format("%d", static_cast<std::int32_t>(*e.size)) : "null") +
                ",\"create_time\":" + time(create) + ",\"upload_time\":" + time(upload) +
                ",\"source\":" + value(e.source) + ",\"destination\":" + value(e.destination) +
                ",\"title\":" + value(e.title) + ",\"keywords\":" + value(e.keywords) + ",\"items\":[";
        // The items in the order Entry writes them.
        std::vector<std::pair<std::uint16_t, std::string>> items = {{1, le32(e.number)}};
        if (!e.name.empty()) items.emplace_back(2, e.name);
        if (!e.ext.empty()) items.emplace_back(3, e.ext);
        if (e.size) items.emplace_back(4, le32(*e.size));
        if (e.create) items.emplace_back(5, le32(*e.create));
        if (e.upload) items.emplace_back(18, le32(*e.upload));
        if (!e.source.empty()) items.emplace_back(16, e.source);
        if (!e.destination.empty()) items.emplace_back(20, e.destination);
        if (!e.title.empty()) items.emplace_back(34, e.title);
        if (!e.keywords.empty()) items.emplace_back(35, e.keywords);
        for (std::size_t i = 0; i < items.size(); ++i) {
            json += format("%s{\"id\":%u,\"name\":\"%s\",\"text\":", i == 0 ? "" : ",", items[i].first,
                           pfh_item_name(items[i].first)) +
                    json_ref(item_text_ref(items[i].first, items[i].second)) + "}";
        }
        json += "]}\n";
        offset += length;
    }
    const struct {
        std::vector<std::string> args;
        const std::string& out;
    } kForms[] = {{{"A.PFH"}, table}, {{"--csv", "A.PFH"}, csv}, {{"--json", "A.PFH"}, json}};
    for (const auto& form : kForms) {
        const program::Result r = ls(form.args);
        EXPECT_EQ(r.out, form.out) << form.args[0];
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(program::files(dir_.path()).size(), 1u);
}

TEST_F(PfhlsTest, ControlBytesAreEscapedInTableAndCsv) {
    Entry evil = kFull;
    evil.title = "\x1b]2;pwned\a\x1b[2J";
    evil.source = "G0\tK";
    file("EVIL.PFH", evil.bytes());
    const program::Result table = ls({"--as-directory", "EVIL.PFH"});
    EXPECT_NE(table.out.find(" G0\\tK     ALL         \\e]2;pwned\\x07\\e[2J\n"), std::string::npos) << table.out;
    const program::Result csv = ls({"--csv", "EVIL.PFH"});
    EXPECT_NE(csv.out.find(",G0\\tK,ALL,\\e]2;pwned\\x07\\e[2J,"), std::string::npos) << csv.out;
    for (const std::string& out : {table.out, csv.out}) {
        EXPECT_EQ(out.find('\x1b'), std::string::npos);
        EXPECT_EQ(out.find('\t'), std::string::npos);
    }

    // The invisible characters: a letter mark, a soft hyphen, a vowel
    // separator, a filler, an annotation mark and a tag.
    Entry hidden = kFull;
    hidden.title =
        "A"
        "\xd8\x9c"
        "\xc2\xad"
        "\xe1\xa0\x8e"
        "\xe3\x85\xa4"
        "\xef\xbf\xb9"
        "\xf3\xa0\x81\x81"
        "Z";
    file("HIDDEN.PFH", hidden.bytes());
    const std::string shown =
        "A"
        "\\xd8\\x9c\\xc2\\xad\\xe1\\xa0\\x8e\\xe3\\x85\\xa4\\xef\\xbf\\xb9\\xf3\\xa0\\x81\\x81"
        "Z";
    const program::Result hidden_table = ls({"--as-directory", "HIDDEN.PFH"});
    EXPECT_NE(hidden_table.out.find(" ALL         " + shown + "\n"), std::string::npos) << hidden_table.out;
    const program::Result hidden_csv = ls({"--csv", "HIDDEN.PFH"});
    EXPECT_NE(hidden_csv.out.find(",ALL," + shown + ","), std::string::npos) << hidden_csv.out;
}

// Every default-ignorable code point of the system's Unicode Character
// Database, each between brackets in a title, reaches the table, CSV, the
// page and messages as \xNN per byte and JSON as its code point; a call
// sign shows every byte outside printable ASCII so, and a look-alike
// differs.
TEST_F(PfhlsTest, EveryDefaultIgnorableCodePointInEveryForm) {
    const std::vector<char32_t> points = ucd::default_ignorable();
    if (points.empty()) GTEST_SKIP() << "no " << ucd::kDerivedCoreProperties;
    std::string directory;
    for (std::size_t i = 0; i < points.size(); i += 40) {
        Entry e;
        e.number = static_cast<std::uint32_t>(i);
        for (std::size_t j = i; j < std::min(points.size(), i + 40); ++j) e.title += "[" + ucd::utf8(points[j]) + "]";
        directory += e.bytes();
    }
    Entry alike = kFull;
    alike.source =
        "G9X\xd0\x90"
        "A";  // a Cyrillic A
    alike.destination = "G9XAA\xcd\x8f";
    directory += alike.bytes();
    file("A.PFH", directory);
    const program::Result table = ls({"A.PFH"}), csv = ls({"--csv", "A.PFH"}), json = ls({"--json", "A.PFH"});
    program::Options to_file;
    to_file.stdout_path = dir_.file("page.html");
    ASSERT_EQ(ls({"--html", "A.PFH"}, to_file).status, 0);
    const std::string page = program::read_file(dir_.file("page.html"));
    std::vector<std::string> missing_files;
    for (const char32_t c : points) missing_files.push_back("x[" + ucd::utf8(c) + "]");
    const program::Result messages = ls(missing_files);
    std::string expected_messages;
    for (const char32_t c : points) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << static_cast<unsigned>(c));
        const std::string shown = "[" + ucd::hex_escaped(ucd::utf8(c)) + "]";
        EXPECT_NE(table.out.find(shown), std::string::npos);
        EXPECT_NE(csv.out.find(shown), std::string::npos);
        EXPECT_NE(page.find(shown), std::string::npos);
        EXPECT_NE(json.out.find("[" + ucd::json_escaped(c) + "]"), std::string::npos);
        expected_messages += "pfhls: x" + shown + ": No such file or directory\n";
    }
    EXPECT_EQ(messages.err, expected_messages);
    EXPECT_EQ(messages.status, 2);
    EXPECT_NE(table.out.find(" G9X\\xd0\\x90A G9XAA\\xcd\\x8f Station report\n"), std::string::npos) << table.out;
    EXPECT_NE(csv.out.find(",G9X\\xd0\\x90A,G9XAA\\xcd\\x8f,"), std::string::npos);
    EXPECT_NE(page.find(">G9X\\xd0\\x90A<"), std::string::npos);
    EXPECT_NE(json.out.find(R"("source":"G9X\u00d0\u0090A","destination":"G9XAA\u00cd\u008f")"), std::string::npos);
    EXPECT_NE(json.out.find(R"({"id":16,"name":"source","text":"G9X\u00d0\u0090A"})"), std::string::npos);
    // --source matches the call's bytes: the look-alike is another call.
    EXPECT_EQ(ls({"--source=G9XAA", "--numbers", "A.PFH"}).out, "");
}

// Standard output appended to an input (`prog FILE >> FILE`) would be read
// back as input: refused before anything is written, the file unchanged.
TEST_F(PfhlsTest, StandardOutputThatIsAnInputIsRefused) {
    file("ONE.PFH", kFull.bytes());
    file("TWO.PFH", kFull.bytes());
    program::Options into;
    into.stdout_path = dir_.file("ONE.PFH");
    into.stdout_append = true;
    into.time_limit_ms = 10000;
    const program::Result r = ls({"TWO.PFH", "ONE.PFH"}, into);
    EXPECT_EQ(r.err, "pfhls: ONE.PFH: is standard output too, not read\n");
    EXPECT_EQ(r.status, 2);
    program::Options from = into;
    from.stdin_path = dir_.file("ONE.PFH");
    const program::Result piped = ls({"--csv", "-"}, from);
    EXPECT_EQ(piped.err, "pfhls: -: is standard output too, not read\n");
    EXPECT_EQ(piped.status, 2);
    EXPECT_EQ(program::files(dir_.path()),
              (std::map<std::string, std::string>{{"ONE.PFH", kFull.bytes()}, {"TWO.PFH", kFull.bytes()}}));
}

TEST_F(PfhlsTest, JsonLinesParsedBack) {
    Entry odd{0x80000001u, "CAF\xe9    ", "", std::nullopt, 0, 4294967295u, "G0\"K\\", "", "\x1b[2J caf\xc3\xa9", ""};
    file("A.PFH", kFull.bytes() + odd.bytes() + pfh_bytes::header({item(0x30, bytes({1, 0xAB}))}));
    const std::string script =
        "import json, sys\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    print(json.dumps(json.loads(line), sort_keys=True))\n";
    const auto parsed = read_back({"--json", "A.PFH"}, "out.json", script);
    if (!parsed) GTEST_SKIP() << "no python3";
    EXPECT_EQ(
        *parsed,
        R"({"create_time": "2027-01-01T00:00:00Z", "destination": "ALL", "file": "A.PFH", "file_number": 6699, )"
        R"("header_length": 94, "items": [{"id": 1, "name": "file number", "text": "0x1a2b"}, )"
        R"({"id": 2, "name": "file name", "text": "REPORT  "}, {"id": 3, "name": "file extension", "text": "TXT"}, )"
        R"({"id": 4, "name": "file size", "text": "4265"}, )"
        R"({"id": 5, "name": "create date", "text": "Fri Jan 01 00:00:00 2027"}, )"
        R"({"id": 18, "name": "upload time", "text": "Tue Jan 19 03:14:08 2038"}, )"
        R"({"id": 16, "name": "source", "text": "G0KLA"}, {"id": 20, "name": "destination", "text": "ALL"}, )"
        R"({"id": 34, "name": "title", "text": "Station report"}, )"
        R"({"id": 35, "name": "keywords", "text": "LOG WEEKLY"}], "keywords": "LOG WEEKLY", )"
        R"("name": "REPORT.TXT", "offset": 0, "size": 4265, "source": "G0KLA", "title": "Station report", )"
        R"("upload_time": "2038-01-19T03:14:08Z"})"
        "\n"
        R"({"create_time": null, "destination": null, "file": "A.PFH", "file_number": 2147483649, )"
        R"("header_length": 58, "items": [{"id": 1, "name": "file number", "text": "0x80000001"}, )"
        R"({"id": 2, "name": "file name", "text": "CAF\u00e9    "}, )"
        R"({"id": 5, "name": "create date", "text": "uninitialized"}, )"
        R"({"id": 18, "name": "upload time", "text": "Sun Feb 07 06:28:15 2106"}, )"
        R"({"id": 16, "name": "source", "text": "G0\"K\\"}, )"
        R"({"id": 34, "name": "title", "text": "\u001b[2J caf\u00e9"}], "keywords": null, )"
        R"("name": "CAF\u00e9", "offset": 94, "size": null, "source": "G0\"K\\", )"
        R"("title": "\u001b[2J caf\u00e9", "upload_time": "2106-02-07T06:28:15Z"})"
        "\n"
        R"({"create_time": null, "destination": null, "file": "A.PFH", "file_number": null, )"
        R"("header_length": 10, "items": [{"id": 48, "name": null, "text": "01 ab "}], "keywords": null, )"
        R"("name": null, "offset": 152, "size": null, "source": null, "title": null, "upload_time": null})"
        "\n");
}

// The compression type in words, where the header has one.
TEST_F(PfhlsTest, JsonNamesTheCompression) {
    std::string entries;
    for (int type : {2, 3, 1, 0, 9}) entries += pfh_bytes::header({item(1, le32(1)), item(25, bytes({type}))});
    file("A.PFH", entries + pfh_bytes::header({item(1, le32(2))}));
    const program::Result r = ls({"--json", "A.PFH"});
    std::string kinds;
    for (std::size_t at = 0; (at = r.out.find("\"compression\":", at)) != std::string::npos; ++at) {
        kinds += r.out.substr(at + 14, r.out.find(',', at) - at - 14) + " ";
    }
    EXPECT_EQ(kinds, "\"PKZIP\" \"LHA\" \"PKARC\" \"none\" \"unknown\" ");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6);
    EXPECT_EQ(r.status, 0);
}

TEST_F(PfhlsTest, CsvReadBack) {
    Entry quoted = kFull;
    quoted.number = 2;
    quoted.title = "Hello, \"world\"\r\nbye";
    quoted.keywords = "";
    file("A.PFH", kFull.bytes() + quoted.bytes());
    const std::string script =
        "import csv, json, sys\n"
        "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), strict=True):\n"
        "    print(json.dumps(row))\n";
    const auto parsed = read_back({"--csv", "A.PFH"}, "out.csv", script);
    if (!parsed) GTEST_SKIP() << "no python3";
    EXPECT_EQ(*parsed,
              R"(["file", "offset", "header_length", "file_number", "name", "size", "create_time", "upload_time", )"
              R"("source", "destination", "title", "keywords"])"
              "\n"
              R"(["A.PFH", "0", "94", "1a2b", "REPORT.TXT", "4265", "2027-01-01T00:00:00Z", "2038-01-19T03:14:08Z", )"
              R"("G0KLA", "ALL", "Station report", "LOG WEEKLY"])"
              "\n"
              R"(["A.PFH", "94", "86", "2", "REPORT.TXT", "4265", "2027-01-01T00:00:00Z", "2038-01-19T03:14:08Z", )"
              R"("G0KLA", "ALL", "Hello, \"world\"\\r\\nbye", ""])"
              "\n");
}

// Titles, keywords and calls come from strangers: a text field that begins
// as a formula does is shown by a spreadsheet as text, for its leading ',
// and --csv-raw gives a script the text as it is. Read back by Python's csv.
TEST_F(PfhlsTest, CsvFieldsThatASpreadsheetWouldRun) {
    const char* const kTitles[] = {
        "=HYPERLINK(\"http://x.example/\",\"x\")", "+1", "-1", "@SUM(1+1)", "\tx", "\rx", "a=b", " =1"};
    std::string directory;
    std::uint32_t number = 0;
    for (const char* title : kTitles) {
        Entry e = kFull;
        e.number = ++number;
        e.title = title;
        directory += e.bytes();
    }
    Entry calls = kFull;
    calls.source = "=G9XAA";
    calls.destination = "-ALL";
    calls.keywords = "@SUM(1+1)";
    directory += calls.bytes();
    file("A.PFH", directory);
    const std::string script =
        "import csv, json, sys\n"
        "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), strict=True):\n"
        "    print(json.dumps(row))\n";
    const std::vector<std::string> columns = {"--columns=source,destination,title,keywords", "A.PFH"};
    std::vector<std::string> guarded = columns, raw = columns;
    guarded.insert(guarded.begin(), "--csv");
    raw.insert(raw.begin(), "--csv-raw");
    const auto spreadsheet = read_back(guarded, "out.csv", script);
    if (!spreadsheet) GTEST_SKIP() << "no python3";
    EXPECT_EQ(*spreadsheet, R"j(["source", "destination", "title", "keywords"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "'=HYPERLINK(\"http://x.example/\",\"x\")", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "'+1", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "'-1", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "'@SUM(1+1)", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "'\\tx", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "'\\rx", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "a=b", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", " =1", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["'=G9XAA", "'-ALL", "Station report", "'@SUM(1+1)"])j"
                            "\n");
    // A script's round trip: the escapes undone, every text as it was.
    const std::string unescape =
        "import csv, json, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), strict=True))\n"
        "for row in rows[1:]:\n"
        "    print(json.dumps([f.encode().decode('unicode_escape') for f in row]))\n";
    const auto script_view = read_back(raw, "raw.csv", unescape);
    ASSERT_TRUE(script_view);
    EXPECT_EQ(*script_view, R"j(["G0KLA", "ALL", "=HYPERLINK(\"http://x.example/\",\"x\")", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "+1", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "-1", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "@SUM(1+1)", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "\tx", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "\rx", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", "a=b", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["G0KLA", "ALL", " =1", "LOG WEEKLY"])j"
                            "\n"
                            R"j(["=G9XAA", "-ALL", "Station report", "@SUM(1+1)"])j"
                            "\n");
}

TEST_F(PfhlsTest, EachSortKey) {
    // Times on both sides of 2038 and at the end of the range; equal keys
    // and missing values.
    const std::vector<Entry> entries = {
        {1, "DELTA   ", "TXT", 300, 2147483648u, 4294967295u, "W1AW", "ALL", "beta", ""},
        {2, "ALPHA   ", "TXT", 0x80000000u, 2147483647u, 2147483647u, "G0KLA", "N0CALL", "alpha", ""},
        {3, "", "", std::nullopt, std::nullopt, std::nullopt, "", "", "", ""},
        {4, "CHARLIE ", "BIN", 300, 100, 2147483648u, "DL1ABC", "ALL", "beta", ""},
        {5, "BRAVO   ", "", 20, 4294967295u, 1, "G0KLA", "ZZ9ZZ", "Alpha", ""},
    };
    std::string first, second;
    for (std::size_t i = 0; i < entries.size(); ++i) (i < 3 ? first : second) += entries[i].bytes();
    file("ONE.PFH", first);
    file("TWO.PFH", second);
    struct Case {
        std::vector<std::string> args;
        std::string order;
    };
    const Case cases[] = {
        {{}, "1 2 3 4 5 "},
        {{"-r"}, "5 4 3 2 1 "},
        {{"--sort=number"}, "1 2 3 4 5 "},
        {{"--sort=number", "-r"}, "5 4 3 2 1 "},
        {{"--sort=name"}, "3 2 5 4 1 "},
        {{"--sort=size"}, "3 2 5 1 4 "},  // a stored size past 31 bits is negative
        {{"--sort=size", "--reverse"}, "1 4 5 2 3 "},
        {{"--sort=create"}, "3 4 2 1 5 "},
        {{"--sort=create", "-r"}, "5 1 2 4 3 "},
        {{"--sort=upload"}, "3 5 2 4 1 "},
        {{"--sort=upload", "-r"}, "1 4 2 5 3 "},
        {{"--sort=source"}, "3 4 2 5 1 "},
        {{"--sort=destination"}, "3 1 4 2 5 "},
        {{"--sort=title"}, "3 5 2 1 4 "},
        {{"-S", "title", "-r"}, "1 4 2 5 3 "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--csv", "ONE.PFH", "TWO.PFH"});
        const program::Result r = ls(args);
        EXPECT_EQ(numbers(r.out), c.order) << testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 0);
    }
    // The same in the table and in JSON.
    const program::Result table = ls({"--sort=upload", "ONE.PFH", "TWO.PFH"});
    EXPECT_NE(table.out.find("2038-01-19 03:14 G0KLA     N0CALL      alpha\n"
                             "       4 CHARLIE.BIN         300 2038-01-19 03:14"),
              std::string::npos)
        << table.out;
    const program::Result json = ls({"--json", "--sort=upload", "-r", "ONE.PFH", "TWO.PFH"});
    EXPECT_EQ(json.out.rfind("{\"file\":\"ONE.PFH\",\"offset\":0,", 0), 0u);
    EXPECT_NE(json.out.find("\n{\"file\":\"TWO.PFH\",\"offset\":0,"), std::string::npos);
    const program::Result bad = ls({"--sort=colour"});
    EXPECT_EQ(bad.err,
              "pfhls: bad value for --sort: 'colour': not a column's key (file, offset, header_length, file_number, "
              "state, local, name, size, create_time, upload_time, expire_time, source, destination, title, keywords, "
              "priority or file_type), number, create or upload\nTry 'pfhls --help'.\n");
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.status, 2);
}

// --sort takes every key --columns takes, each sorting as its column's
// kind: numbers and times by value, text byte by byte, a state as its word,
// the FILE by its name.
TEST_F(PfhlsTest, SortByEveryColumnKey) {
    using pfh_bytes::header;
    // Items of varied lengths, so that offsets and lengths order otherwise
    // than the file numbers; values whose text would order otherwise than
    // their numbers (9 < 10, 0x1000 < 0xffff).
    const auto entry = [](std::uint32_t number, std::uint32_t expire, std::uint8_t priority, std::uint8_t type,
                          const std::string& keywords) {
        return header({item(1, le32(number)), item(23, le32(expire)), item(24, std::string(1, char(priority))),
                       item(8, std::string(1, char(type))), item(35, keywords)});
    };
    file("B.PFH", entry(0x10, 10, 200, 9, "long keywords here") + entry(0xffff, 9, 3, 10, "b"));
    file("A.PFH", entry(0x1000, 4294967295u, 30, 0, "a") + pfh_bytes::header({item(1, le32(2))}));
    struct Case {
        std::string key, order;
    };
    const Case cases[] = {
        {"file_number", "2 10 1000 ffff "},   {"number", "2 10 1000 ffff "},
        {"expire_time", "2 ffff 10 1000 "},  // 2 has none: first
        {"priority", "2 ffff 1000 10 "},      {"file_type", "2 1000 10 ffff "},
        {"keywords", "2 1000 ffff 10 "},      {"file", "1000 2 10 ffff "},  // A.PFH first, though named second
        {"offset", "10 1000 2 ffff "},                                      // 0, 0, then by offset
        {"header_length", "2 ffff 1000 10 "},  // "a" and "b": equal lengths keep their order
    };
    for (const Case& c : cases) {
        const program::Result r = ls({"--csv", "--sort=" + c.key, "B.PFH", "A.PFH"});
        EXPECT_EQ(numbers(r.out), c.order) << c.key;
        EXPECT_EQ(r.status, 0) << c.key;
    }
    // The state, as its word: damaged, differs, have, missing; local as text.
    const std::string body(100, 'b');
    const std::string have = download(0x20, "have", body), damaged = download(0x21, "damaged", body);
    file("D.PFH", pfh_bytes::header({item(1, le32(0x22))}) + entry_of(have, body) + entry_of(damaged, body));
    ASSERT_EQ(mkdir(dir_.file("dl").c_str(), 0755), 0);
    file("dl/Z.PFH", have);
    file("dl/Y.PFH", damaged.substr(0, damaged.size() - 1));
    EXPECT_EQ(numbers(ls({"--csv", "--have=dl", "--sort=state", "D.PFH"}).out), "21 20 22 ");
    EXPECT_EQ(numbers(ls({"--csv", "--have=dl", "--sort=local", "-r", "D.PFH"}).out), "20 21 22 ");
    const Usage usages[] = {
        {{"--sort=state", "D.PFH"}, "pfhls: the sort keys state and local need --have\n"},
    };
    expect_usage_errors(usages);
}

// Kept rows with no filter are kept by their key's item alone; with a
// filter, from every field. On random headers (items in any order, some
// twice, some missing, numbers of fewer than 4 bytes or more) both give a
// stable sort of the unsorted rows by the key, for every key of one item,
// reversed or not.
TEST_F(PfhlsTest, KeptByTheKeyAloneAsByEveryField) {
    std::mt19937 random(29);
    const std::uint16_t ids[] = {1, 4, 5, 18, 16, 20, 34, 2, 35, 9};
    struct Kept {
        std::uint64_t offset;
        std::map<std::uint16_t, std::string> first;  // the data of the first item of each id
    };
    std::vector<Kept> kept;
    std::string dir;
    for (int n = 0; n < 3000; ++n) {
        Kept k{dir.size(), {}};
        std::string items;
        for (int i = random() % 12; i > 0; --i) {
            const std::uint16_t id = ids[random() % std::size(ids)];
            std::string data(random() % 7, '\0');
            for (char& c : data) c = "a\0b\xff\x7f"[random() % 5];
            if (random() % 4 == 0)
                for (char& c : data) c = static_cast<char>(random());
            k.first.try_emplace(id, data);
            items += item(id, data);
        }
        dir += pfh_bytes::kMagic + items + pfh_bytes::kTerminator;
        kept.push_back(k);
    }
    file("DIR.PFH", dir);
    // The key of each kind: missing, or a number or the bytes of a text.
    struct Key {
        const char* name;
        std::uint16_t id;
        bool number, is_signed;
    };
    const Key keys[] = {{"number", 1, true, false},  {"size", 4, true, true},      {"create", 5, true, false},
                        {"upload", 18, true, false}, {"source", 16, false, false}, {"destination", 20, false, false},
                        {"title", 34, false, false}};
    using Value = std::optional<std::pair<std::int64_t, std::string>>;
    const auto value = [](const Kept& k, const Key& key) -> Value {
        const auto it = k.first.find(key.id);
        if (it == k.first.end() || (key.number && it->second.size() < 4)) return std::nullopt;
        if (!key.number) return std::pair<std::int64_t, std::string>(0, it->second);
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(it->second[b]);
        return std::pair<std::int64_t, std::string>(key.is_signed ? std::int64_t{static_cast<std::int32_t>(v)} : v, "");
    };
    const auto has_number = [&](const Kept& k) { return value(k, keys[0]).has_value(); };
    for (const Key& key : keys) {
        for (const bool reverse : {false, true}) {
            std::vector<Kept> sorted = kept;
            std::stable_sort(sorted.begin(), sorted.end(), [&](const Kept& a, const Kept& b) {
                const Value va = value(a, key), vb = value(b, key);
                return reverse ? vb < va : va < vb;  // a missing key is before any other
            });
            std::string expected = "offset\r\n", filtered = expected;
            for (const Kept& k : sorted) {
                expected += std::to_string(k.offset) + "\r\n";
                if (has_number(k)) filtered += std::to_string(k.offset) + "\r\n";
            }
            std::vector<std::string> args = {"--csv", "--columns=offset", std::string("--sort=") + key.name, "DIR.PFH"};
            if (reverse) args.insert(args.begin(), "-r");
            const program::Result alone = ls(args);
            EXPECT_EQ(alone.out, expected) << key.name << " " << reverse;
            // Numbers of another length than their kind's are damage,
            // reported (and listed all the same).
            EXPECT_EQ(alone.status, 1);
            // Every header with a file number passes this filter.
            args.insert(args.begin(), "--number=0-ffffffff");
            const program::Result every = ls(args);
            EXPECT_EQ(every.out, filtered) << key.name << " " << reverse;
            EXPECT_EQ(every.status, 1);
        }
    }
}

// A kept row holds 8 bytes of a text key; keys alike in those are told
// apart by the bytes after, read again: keys that differ only past 8 or 16
// bytes, in a NUL byte at their end or in their length, sort as their
// bytes do, equal keys in the order read, reversed or not, whether the
// rows are kept by the key alone, with a filter, or with --latest.
TEST_F(PfhlsTest, TextKeysAlikeInTheirFirstBytes) {
    using namespace std::string_literals;
    const std::vector<std::string> texts = {"abcdefghabcdefgi",
                                            "abcdefgh",
                                            "abcdefgh\0"s,
                                            "",
                                            "abcdefgh\xff",
                                            "abcdefghi",
                                            "abcdefghabcdefgh",
                                            "abcdefgh\0\0"s,
                                            "abcdefgh",
                                            "\0"s,
                                            "abcdefghabcdefgh\0"s,
                                            "abcdefghabcdefgh",
                                            "abcdefgg\xff\xff\xff\xff\xff\xff\xff\xff\xff"};
    // Names are NAME.EXT, from two items: of printable bytes, so that none
    // is trimmed.
    const std::vector<std::string> names = {"ABCDEFGH.TXT", "ABCDEFGH.T",  "ABCDEFGG.ZZZ", "ABCDEFGH.",
                                            "ABCDEFGH.TXT", "ABCDEFGH.TX", "ABCDEFGH.TXU", "A.TXT"};
    const struct {
        const char* key;
        const std::vector<std::string>& keys;
    } cases[] = {{"title", texts}, {"source", texts}, {"name", names}};
    for (const auto& c : cases) {
        std::string dir;
        for (std::uint32_t n = 0; n < c.keys.size(); ++n) {
            const std::string& t = c.keys[n];
            const std::size_t dot = t.find('.');
            dir += c.keys == names
                       ? pfh_bytes::header({item(1, le32(n)), item(2, t.substr(0, dot)), item(3, t.substr(dot + 1))})
                       : pfh_bytes::header({item(1, le32(n)), item(16, t), item(34, t)});
        }
        file("DIR.PFH", dir);
        for (const bool reverse : {false, true}) {
            std::vector<std::uint32_t> order(c.keys.size());
            for (std::uint32_t n = 0; n < order.size(); ++n) order[n] = n;
            std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                return reverse ? c.keys[b] < c.keys[a] : c.keys[a] < c.keys[b];
            });
            std::string expected;
            char b[16];
            for (const std::uint32_t n : order) expected += std::string(b, std::snprintf(b, sizeof b, "%x\n", n));
            for (const std::vector<std::string>& more :
                 {std::vector<std::string>{}, {"--number=0-ffffffff"}, {"--latest"}}) {
                std::vector<std::string> args = {"--numbers", std::string("--sort=") + c.key, "DIR.PFH"};
                if (reverse) args.push_back("-r");
                args.insert(args.end(), more.begin(), more.end());
                const program::Result r = ls(args);
                EXPECT_EQ(r.out, expected) << c.key << " " << reverse << " " << more.size();
                EXPECT_EQ(r.status, 0);
            }
        }
    }
}

// Kept rows are read again at the end: from a pipe, spooled first, the
// same rows as from the file, in every form.
// A text key's sort over more headers than one batch of reading again
// holds (16 MiB), from two FILEs: the rows in the order of the keys, equal
// keys in the order of the FILEs and the headers in them, reversed or not.
TEST_F(PfhlsTest, TextSortsOverMoreHeadersThanOneBatch) {
    std::mt19937 random(25);
    struct Kept {
        std::string title;
        std::uint32_t number;
    };
    std::vector<Kept> kept;
    std::string files[2];
    for (std::uint32_t n = 0; n < 120000; ++n) {
        // Two letters after a long common stem: many equal keys.
        std::string title =
            std::string(148, 'x') + static_cast<char>('a' + random() % 6) + static_cast<char>('a' + random() % 6);
        files[n % 2 == 0 ? 0 : 1] += pfh_bytes::header({item(1, le32(n)), item(34, title)});
        kept.push_back({title, n});
    }
    ASSERT_GT(files[0].size() + files[1].size(), std::size_t{16} << 20);
    file("A.PFH", files[0]);
    file("B.PFH", files[1]);
    // The rows in the order pfhls reads them: A's, then B's.
    std::stable_partition(kept.begin(), kept.end(), [](const Kept& k) { return k.number % 2 == 0; });
    for (const bool reverse : {false, true}) {
        std::vector<Kept> sorted = kept;
        std::stable_sort(sorted.begin(), sorted.end(), [reverse](const Kept& a, const Kept& b) {
            return reverse ? b.title < a.title : a.title < b.title;
        });
        std::string expected;
        char b[16];
        for (const Kept& k : sorted) expected += std::string(b, std::snprintf(b, sizeof b, "%x\n", k.number));
        std::vector<std::string> args = {"--sort=title", "--numbers", "A.PFH", "B.PFH"};
        if (reverse) args.insert(args.begin(), "-r");
        const program::Result r = ls(args);
        EXPECT_EQ(r.out, expected) << reverse;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(program::files(dir_.path()).size(), 2u);
}

TEST_F(PfhlsTest, KeptRowsFromAPipeAreTheFilesRows) {
    std::string dir;
    for (std::uint32_t n = 0; n < 3000; ++n) {
        Entry e{n % 1000,
                "BUL" + std::to_string(n),
                "TXT",
                1000 + n,
                0,
                1798761600 + (n * 7919) % 3000,
                "N0CALL",
                "ALL",
                "Bulletin " + std::to_string((n * 104729) % 3000),
                ""};
        dir += e.bytes();
    }
    file("A.PFH", dir);
    program::Options pipe;
    pipe.stdin_bytes = dir;
    for (std::vector<std::string> args : {std::vector<std::string>{"--json", "--sort=title"},
                                          {"--csv", "--sort=upload", "-r"},
                                          {"--latest", "--sort=size"},
                                          {"--pfh", "--latest"}}) {
        args.push_back("A.PFH");
        const program::Result from_file = ls(args);
        args.back() = "-";
        const program::Result from_pipe = ls(args, pipe);
        std::string expected = from_file.out;
        for (std::size_t at = 0; (at = expected.find("A.PFH", at)) != std::string::npos;) expected.replace(at, 5, "-");
        EXPECT_EQ(from_pipe.out, expected) << testing::PrintToString(args);
        EXPECT_EQ(from_pipe.err, "");
        EXPECT_EQ(from_pipe.status, 0);
    }
    // Each file number once.
    std::string once;
    for (unsigned n = 0; n < 1000; ++n) {
        char b[16];
        std::snprintf(b, sizeof b, "%x\n", n);
        once += b;
    }
    EXPECT_EQ(ls({"--latest", "--numbers", "--sort=number", "A.PFH"}).out, once);
}

// Kept rows keep their FILEs open to the end: more FILEs than the soft limit
// of open files are all listed.
TEST_F(PfhlsTest, KeptRowsOfMoreFilesThanTheSoftLimit) {
    std::vector<std::string> names;
    std::string expected;
    for (std::uint32_t n = 0; n < 60; ++n) {
        Entry e;
        e.number = 59 - n;
        names.push_back("F" + std::to_string(n) + ".PFH");
        file(names.back(), e.bytes());
        char hex[16];
        expected = std::string(hex, std::snprintf(hex, sizeof hex, "%x ", 59 - n)) + expected;
    }
    std::string command =
        "cd " + dir_.path() + " && ulimit -Sn 32 && " + program::shell_words(PFHLS_PATH) + " --csv --sort=number";
    for (const std::string& name : names) command += " " + name;
    int status = -1;
    const std::string out = program::shell(command + " 2>&1", &status);
    EXPECT_EQ(numbers(out), expected) << out;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
}

// Each filter, its values as alternatives (a list, or the option again),
// different filters all holding; file numbers in hexadecimal, as CSV
// writes them.
TEST_F(PfhlsTest, EachFilterAndTheirCombinations) {
    const std::vector<Entry> entries = {
        {0x1a00, "A", "", 1, 0, 1798761600, "G0KLA", "ALL", "Orbital elements", "KEPS"},       // 2027-01-01 00:00
        {0x1a01, "B", "", 1, 0, 1798847999, "g0kla", "N0CALL", "Schedule", "satellite keps"},  // 2027-01-01 23:59:59
        {0x1a02, "C", "", 1, 0, 1798848000, "DL1ABC", "all", "QSL information", ""},           // 2027-01-02
        {0x2b00, "D", "", 1, 0, 2147483648u, "G0KLAX", "G0KLA", "Antenna notes", "ORBITAL"},   // 2038
        {0x2b01, "E", "", 1, 0, std::nullopt, "W1AW", "ALL", "No upload time", ""},
        {0x2b02, "F", "", 1, 0, 0, "W1AW", "ALL", "Upload time not set", ""},
    };
    std::string dir;
    for (const Entry& e : entries) dir += e.bytes();
    file("PFHDIR.PFH", dir);
    struct Case {
        std::vector<std::string> args;
        std::string numbers;
    };
    const Case cases[] = {
        {{"--source=G0KLA"}, "1a00 1a01 "},
        {{"--source=g0kla"}, "1a00 1a01 "},
        {{"--source=G0KLA,W1AW"}, "1a00 1a01 2b01 2b02 "},
        {{"--source=G0KLA", "--source=DL1ABC"}, "1a00 1a01 1a02 "},
        {{"--destination=ALL"}, "1a00 1a02 2b01 2b02 "},
        {{"--destination=G0KLA,n0call"}, "1a01 2b00 "},
        {{"--since=2027-01-01T23:59:59"}, "1a01 1a02 2b00 "},
        {{"--since=2038-01-19"}, "2b00 "},
        {{"--until=2027-01-01"}, "1a00 1a01 "},  // a date alone: its whole day
        {{"--until=2027-01-01T00:00:00"}, "1a00 "},
        {{"--until=1798761600"}, "1a00 "},
        {{"--since=2027-01-02", "--until=2106-02-07T06:28:15Z"}, "1a02 2b00 "},
        {{"--since=2027-01-02", "--since=2027-01-02"}, "1a02 2b00 "},  // the same value again
        {{"--until=2106-02-07"}, "1a00 1a01 1a02 2b00 "},
        {{"--grep=orbital"}, "1a00 2b00 "},  // title or keywords, any case
        {{"-g", "KEPS"}, "1a00 1a01 "},
        {{"--grep=keps,antenna"}, "1a00 1a01 2b00 "},
        {{"-g", "qsl", "-g", "upload"}, "1a02 2b01 2b02 "},
        {{"--number=1a01"}, "1a01 "},
        {{"--number=0x1A01-2b00"}, "1a01 1a02 2b00 "},
        {{"-n", "2b00-"}, "2b00 2b01 2b02 "},
        {{"-n", "1a00,1a05,2b01-2b10"}, "1a00 2b01 2b02 "},
        {{"-n", "1a00", "-n", "0x2B02"}, "1a00 2b02 "},
        {{"-n", "1a00-1a01,1a01-1a02"}, "1a00 1a01 1a02 "},  // overlapping: each row once
        {{"-n", "1a00", "-n", "1a00"}, "1a00 "},
        {{"--source=G0KLA", "--grep=schedule", "--number=1a00-1aff"}, "1a01 "},
        {{"--source=G0KLA,W1AW", "-n", "1a01,2b02"}, "1a01 2b02 "},
        {{"--source=W1AW", "--grep=orbital"}, ""},
        {{"--destination=nobody"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--csv");
        const program::Result r = ls(args);
        EXPECT_EQ(numbers(r.out), c.numbers) << testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 0);
    }
    // The numbers CSV writes are those -n takes.
    const program::Result csv = ls({"--csv", "--columns=file_number", "--grep=orbital"});
    ASSERT_EQ(csv.out, "file_number\r\n1a00\r\n2b00\r\n");
    EXPECT_EQ(ls({"--numbers", "-n", "1a00,2b00"}).out, "1a00\n2b00\n");
    for (const char* bad : {"--since=2027-13-01", "--until=yesterday", "--number=1g", "--number=2-1"}) {
        const program::Result r = ls({bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_EQ(r.err.rfind("pfhls: bad value for --", 0), 0u) << bad;
        EXPECT_EQ(r.err.substr(r.err.find('\n')), "\nTry 'pfhls --help'.\n") << bad;
    }
    const Usage usages[] = {
        {{"-n", "1a00,,1a01"}, "pfhls: bad value for --number: '1a00,,1a01': an empty number in the list\n"},
        {{"-n", "1a00,123456789"},
         "pfhls: bad value for --number: '1a00,123456789': file number out of range (at most ffffffff)\n"},
        {{"--source=G0KLA,"}, "pfhls: bad value for --source: 'G0KLA,': an empty call in the list\n"},
        {{"--grep="}, "pfhls: bad value for --grep: '': an empty text in the list\n"},
        // One value only: a second, different one is refused, not the last one taken.
        {{"--have=dl", "--have=srv"}, "pfhls: --have=dl and --have=srv contradict each other\n"},
        {{"--sort=size", "-S", "name"}, "pfhls: --sort=size and --sort=name contradict each other\n"},
        {{"--since=2027-01-01", "--since=2027-01-02"},
         "pfhls: --since=2027-01-01 and --since=2027-01-02 contradict each other\n"},
        {{"--until=1", "--until=2"}, "pfhls: --until=1 and --until=2 contradict each other\n"},
        {{"--columns=title", "--columns=name"}, "pfhls: --columns=title and --columns=name contradict each other\n"},
        {{"-o", "A", "--output=B"}, "pfhls: --output=A and --output=B contradict each other\n"},
        {{"--step", "--salvage"}, "pfhls: --step and --salvage contradict each other\n"},
        {{"--csv", "--json"}, "pfhls: --json and --csv contradict each other\n"},
    };
    expect_usage_errors(usages);
    // Given twice with the same value, an option of one value is accepted.
    EXPECT_EQ(ls({"--sort=size", "--sort=size", "--csv", "--columns=title", "-n", "1a00"}).out,
              "title\r\nOrbital elements\r\n");
    EXPECT_EQ(ls({"--csv", "--csv", "--columns=file_number", "-n", "1a00"}).out, "file_number\r\n1a00\r\n");
}

// 403 bytes of garbage after the first header: stepping 256 bytes at a time
// (--step) loses the headers behind it, salvage (the default) finds every one.
TEST_F(PfhlsTest, SalvageAgainstSteppingOnTheSameFile) {
    std::string dir;
    std::vector<Entry> entries;
    for (std::uint32_t n = 1; n <= 6; ++n) {
        Entry e = kFull;
        e.number = n;
        dir += e.bytes();
        if (n == 1) dir += std::string(403, '\x07');
    }
    const std::string cut = bytes({0xAA, 0x55, 0x30, 0x00, 0x09, 1, 2});
    file("PFHDIR.PFH", dir + cut);
    const program::Result stepping = ls({"--csv", "--step"});
    EXPECT_EQ(numbers(stepping.out), "1 ");
    EXPECT_EQ(stepping.err, "pfhls: PFHDIR.PFH: skipped 880 bytes at offset 94\n");
    EXPECT_EQ(stepping.status, 1);
    const program::Result salvage = ls({"--csv", "--salvage"});
    EXPECT_EQ(numbers(salvage.out), "1 2 3 4 5 6 ");
    EXPECT_EQ(salvage.err,
              "pfhls: PFHDIR.PFH: skipped 403 bytes at offset 94\n"
              "pfhls: PFHDIR.PFH: header cut off at offset 967\n");
    EXPECT_EQ(salvage.status, 1);
    EXPECT_EQ(ls({"--csv"}).out, salvage.out);
    // Through a pipe the same, offsets counted.
    program::Options pipe;
    pipe.stdin_bytes = dir + cut;
    const program::Result piped = ls({"--csv", "--salvage", "-"}, pipe);
    EXPECT_EQ(numbers(piped.out), "1 2 3 4 5 6 ");
    EXPECT_EQ(piped.err, "pfhls: -: skipped 403 bytes at offset 94\npfhls: -: header cut off at offset 967\n");
    EXPECT_NE(piped.out.find("\r\n-,497,94,2,"), std::string::npos);
    EXPECT_EQ(piped.status, 1);
}

TEST_F(PfhlsTest, SingleFilesAndStatuses) {
    // A complete single PFH file: its header's size is the file's length.
    std::string h = pfh_bytes::header({item(1, le32(0x42)), item(4, le32(0)), item(34, "one file")});
    const std::string body(100, 'b');
    const std::string size = le32(static_cast<std::uint32_t>(h.size() + body.size()));
    h.replace(h.find(item(4, le32(0))) + 3, 4, size);
    file("ONE.PFH", h + body);
    file("CUT.PFH", h + body.substr(0, 60));
    file("PFHDIR.PFH", kFull.bytes() + kFull.bytes());
    ASSERT_EQ(mkdir(dir_.file("FOLDER").c_str(), 0755), 0);
    const program::Result one = ls({"--csv", "ONE.PFH"});
    EXPECT_EQ(numbers(one.out), "42 ");
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.status, 0);
    // A file that is not whole, with no other header in it, is a damaged
    // single PFH file, as pfhdump reads it.
    const char* const cut_message = "pfhls: CUT.PFH: a single PFH file, DAMAGED (file size: stored 130, computed 90)\n";
    const program::Result cut = ls({"--csv", "CUT.PFH"});
    EXPECT_EQ(numbers(cut.out), "42 ");
    EXPECT_EQ(cut.err, cut_message);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(ls({"--csv", "--as-single", "CUT.PFH"}).err, cut_message);
    const program::Result forced = ls({"--csv", "--as-directory", "ONE.PFH"});
    EXPECT_EQ(forced.err, "pfhls: ONE.PFH: skipped 100 bytes at offset 30\n");

    // Every file is listed; the worst status counts.
    const program::Result mixed = ls({"--csv", "PFHDIR.PFH", "GONE.PFH", "FOLDER", "CUT.PFH"});
    EXPECT_EQ(numbers(mixed.out), "1a2b 1a2b 42 ");
    EXPECT_EQ(mixed.err,
              "pfhls: GONE.PFH: No such file or directory\n"
              "pfhls: FOLDER: Is a directory\n"
              "pfhls: CUT.PFH: a single PFH file, DAMAGED (file size: stored 130, computed 90)\n");
    EXPECT_EQ(mixed.status, 2);

    struct Usage {
        std::vector<std::string> args;
        std::string err;
    };
    const Usage usages[] = {
        {{"--json", "--csv"}, "pfhls: --json and --csv contradict each other\n"},
        {{"--csv-raw", "--csv"}, "pfhls: --csv and --csv-raw contradict each other\n"},
        {{"--as-single", "--as-directory"}, "pfhls: --as-single and --as-directory contradict each other\n"},
        {{"--bogus"}, "pfhls: unrecognized option '--bogus'\n"},
        {{"--sort"}, "pfhls: option '--sort' requires an argument\n"},
        // Option errors as getopt words them, the option as typed escaped.
        {{"--x\x1b]52;c;ZXZpbA==\a"}, "pfhls: unrecognized option '--x\\e]52;c;ZXZpbA==\\x07'\n"},
        {{"--s\x1b[2J"}, "pfhls: unrecognized option '--s\\e[2J'\n"},
        {{"--s"},
         "pfhls: option '--s' is ambiguous; possibilities: '--state' '--sort' '--source' '--since' '--salvage' "
         "'--step' "
         "'--single'\n"},
        {{"--json=\x1b[2J"}, "pfhls: option '--json' doesn't allow an argument\n"},
        {{"-\x1b"}, "pfhls: invalid option -- '\\e'\n"},
        {{"-S"}, "pfhls: option requires an argument -- 'S'\n"},
    };
    for (const Usage& u : usages) {
        const program::Result r = ls(u.args);
        EXPECT_EQ(r.err, u.err + "Try 'pfhls --help'.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
    const program::Result help = ls({"--help"});
    EXPECT_EQ(help.out.rfind("usage: pfhls [OPTION]... [FILE]...\n", 0), 0u);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(ls({"--version"}).out.rfind("pfhls 1.0\nCopyright", 0), 0u);
    // Nothing is ever written beside the inputs.
    std::vector<std::string> left;
    for (const auto& [name, content] : program::files(dir_.path())) left.push_back(name);
    EXPECT_EQ(left, (std::vector<std::string>{"CUT.PFH", "ONE.PFH", "PFHDIR.PFH"}));
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"--version"}, {"PFHDIR.PFH"}}) {
        program::Options full;
        full.stdout_path = "/dev/full";
        const program::Result r = ls(args, full);
        EXPECT_EQ(r.err, "pfhls: cannot write standard output: No space left on device\n") << args[0];
        EXPECT_EQ(r.status, 2) << args[0];
    }
}

// A listing too long for one write fails in the middle; the message still
// gives the write's own reason, in every format.
TEST_F(PfhlsTest, AFailedWriteInTheMiddleGivesItsReason) {
    std::string dir;
    for (std::uint32_t n = 0; n < 2000; ++n) {
        Entry e{n,
                "BUL" + std::to_string(n),
                "TXT",
                1000 + n,
                0,
                1798761600 + n,
                "N0CALL",
                "ALL",
                "Satellite bulletin number " + std::to_string(n),
                ""};
        dir += e.bytes();
    }
    file("PFHDIR.PFH", dir);
    program::Options full;
    full.stdout_path = "/dev/full";
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"--json"}, {"--csv", "--sort=size", "-r"}}) {
        const program::Result r = ls(args, full);
        EXPECT_EQ(r.err, "pfhls: cannot write standard output: No space left on device\n")
            << testing::PrintToString(args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    }
    // A file size limit is a failed write too, not the end by SIGXFSZ: what
    // fits is written, and the message follows (first; a coverage build's
    // counters may add complaints behind it).
    for (std::vector<std::string> args : {std::vector<std::string>{"--pfh"}, {}, {"--json"}}) {
        program::Options whole;
        whole.stdout_path = dir_.file("o2");
        ASSERT_EQ(ls(args, whole).status, 0);
        const std::string all = program::read_file(dir_.file("o2"));
        program::Options limited = whole;
        limited.file_size_limit = 2048;
        const program::Result r = ls(args, limited);
        const std::string message = "pfhls: cannot write standard output: File too large\n";
        EXPECT_EQ(r.err.substr(0, message.size()), message) << testing::PrintToString(args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(program::files(dir_.path()),
                  (std::map<std::string, std::string>{{"PFHDIR.PFH", dir}, {"o2", all.substr(0, 2048)}}))
            << testing::PrintToString(args);
    }
}

TEST_F(PfhlsTest, TitleCutToTheTerminal) {
    if (emulated()) GTEST_SKIP() << "no UTF-8 locale under the emulator";
    Entry e = kFull;
    e.title = "A title much longer than the terminal is wide, \xc3\xa9t\xc3\xa9 included";
    file("PFHDIR.PFH", e.bytes());
    // The columns as wide as their cells, or their headings (the shorter
    // ones where they are narrower): 48 before the title. A cut title ends
    // with the mark.
    const std::string heading = "File Name       Size Upload (UTC)     From  To  Title\r\n";
    const std::string before = "1a2b REPORT.TXT 4265 2038-01-19 03:14 G0KLA ALL ";
    const program::Result r = in_terminal({}, 100);
    EXPECT_EQ(r.out,
              heading + before + "A title much longer than the terminal is wide, \xc3\xa9t\xc3\xa9 \xe2\x80\xa6\r\n");
    EXPECT_EQ(r.status, 0);
    // Cut after a character of two bytes, not inside it.
    EXPECT_EQ(in_terminal({}, 97).out,
              heading + before + "A title much longer than the terminal is wide, \xc3\xa9\xe2\x80\xa6\r\n");
    // Whole where it fits, to the last column: no mark.
    const std::string whole = "A title much longer than the terminal is wide, \xc3\xa9t\xc3\xa9 included";
    EXPECT_EQ(in_terminal({}, 107).out, heading + before + whole + "\r\n");
    EXPECT_EQ(in_terminal({}, 106).out, heading + before + whole.substr(0, whole.size() - 2) + "\xe2\x80\xa6\r\n");
    // Where the locale is not UTF-8 the mark is ">".
    const program::Result plain = in_terminal({}, 100, "C");
    EXPECT_NE(plain.out.find("wide, \xc3\xa9t\xc3\xa9 >\r\n"), std::string::npos) << plain.out;
    // Not a terminal: whole, in the fixed columns.
    EXPECT_NE(
        ls({}).out.find("ALL         A title much longer than the terminal is wide, \xc3\xa9t\xc3\xa9 included\n"),
        std::string::npos);
    // Narrower, the other columns give way first (see TableFitsTheTerminal);
    // cut to nothing, the title still shows its mark: in the last column,
    // or past the width where the columns before it are wider than the
    // terminal (they are never cut).
    const std::pair<unsigned short, std::string> narrow[] = {
        {30, "File Name       Title\r\n1a2b REPORT.TXT A title much \xe2\x80\xa6\r\n"},
        {17, "File Name       \xe2\x80\xa6\r\n1a2b REPORT.TXT \xe2\x80\xa6\r\n"},
        {16, "File Name      \xe2\x80\xa6\r\n1a2b REPORT.TXT \xe2\x80\xa6\r\n"},
    };
    for (const auto& [columns, out] : narrow) {
        const program::Result n = in_terminal({}, columns);
        EXPECT_EQ(n.out, out) << columns;
        EXPECT_EQ(n.status, 0);
    }
}

// On a terminal the table fits: columns as wide as their cells, and where
// the width is short the year, then Destination, Source and Size (with
// --have Size first) give way, so that the example directory's titles get
// 30 columns or all they need; every row has its title at one column, whole
// or cut to the width with the mark.
TEST_F(PfhlsTest, TableFitsTheTerminal) {
    if (emulated()) GTEST_SKIP() << "no UTF-8 locale under the emulator";
    file("PFHDIR.PFH", program::read_file(PFHLS_EXAMPLE));
    ASSERT_EQ(mkdir(dir_.file("dl").c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> args;
        unsigned short columns;
        std::string first_lines;  // the heading and the first row
    };
    const Case cases[] = {
        {{},
         60,
         "File Name         Upload      Title\n"
         "1a00 BUL01200.TXT 01-01 01:47 Orbital elements no. 100\n"},
        {{},
         80,
         "File Name          Size Upload      Source To     Title\n"
         "1a00 BUL01200.TXT 13887 01-01 01:47 I9XMM  ALL    Orbital elements no. 100\n"},
        {{},
         120,
         "File Name          Size Upload (UTC)     Source To     Title\n"
         "1a00 BUL01200.TXT 13887 2027-01-01 01:47 I9XMM  ALL    Orbital elements no. 100\n"},
        {{"--have=dl"},
         60,
         "File State   Name         Title\n"
         "1a00 missing BUL01200.TXT Orbital elements no. 100\n"},
        {{"--have=dl"},
         80,
         "File State   Name         Upload      Source Title\n"
         "1a00 missing BUL01200.TXT 01-01 01:47 I9XMM  Orbital elements no. 100\n"},
        {{"--have=dl"},
         120,
         "File State   Name          Size Upload (UTC)     Source To     Title\n"
         "1a00 missing BUL01200.TXT 13887 2027-01-01 01:47 I9XMM  ALL    Orbital elements no. 100\n"},
    };
    // The whole titles, as a pipe gets them.
    std::vector<std::string> titles;
    const std::string csv = ls({"--csv", "--columns=title"}).out;
    for (std::size_t at = csv.find("\r\n") + 2; at < csv.size(); at = csv.find("\r\n", at) + 2) {
        titles.push_back(csv.substr(at, csv.find("\r\n", at) - at));
    }
    ASSERT_EQ(titles.size(), 360u);
    const std::string mark = "\xe2\x80\xa6";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " at " + std::to_string(c.columns));
        const program::Result r = in_terminal(c.args, c.columns);
        EXPECT_EQ(r.status, 0);
        std::string out = r.out;
        for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "\n");
        EXPECT_EQ(out.substr(0, c.first_lines.size()), c.first_lines);
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
            lines.push_back(out.substr(at, out.find('\n', at) - at));
        }
        ASSERT_EQ(lines.size(), 361u);
        const std::size_t title_at = lines[0].find("Title");
        std::size_t cut = 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string shown = lines[i].substr(title_at);
            ASSERT_EQ(lines[i][title_at - 1], ' ') << lines[i];
            if (shown == titles[i - 1]) {
                EXPECT_LE(title_at + shown.size(), c.columns) << lines[i];
                continue;
            }
            // Cut: to the width, the mark last, and never to fewer than 30
            // columns.
            ++cut;
            ASSERT_TRUE(shown.ends_with(mark)) << lines[i];
            EXPECT_EQ(shown.substr(0, shown.size() - mark.size()), titles[i - 1].substr(0, c.columns - title_at - 1));
            EXPECT_EQ(title_at + shown.size() - mark.size() + 1, c.columns) << lines[i];
            EXPECT_GE(c.columns - title_at, 30u) << lines[i];
        }
        if (c.columns == 120) {
            EXPECT_EQ(cut, 0u);
        }
    }
}

// --columns tables are measured the same way, in any order, and keep every
// column: a title within the line is cut to the room the others leave.
TEST_F(PfhlsTest, ColumnsTablesFitTheTerminalToo) {
    if (emulated()) GTEST_SKIP() << "no UTF-8 locale under the emulator";
    Entry a = kFull, b = kFull;
    a.keywords = "TWENTY-TWO CHARS LONG!";
    b.number = 7;
    b.title = "A title of forty columns, more or less..";
    file("PFHDIR.PFH", a.bytes() + b.bytes());
    const std::string mark = "\xe2\x80\xa6";
    struct Case {
        std::string columns;
        unsigned short width;
        std::string out;
    };
    const Case cases[] = {
        {"keywords,file_number", 80,
         "Keywords               File\n"
         "TWENTY-TWO CHARS LONG! 1a2b\n"
         "LOG WEEKLY                7\n"},
        {"title,file_number,expire_time,size", 80,
         "Title                                    File Expire Size\n"
         "Station report                           1a2b -      4265\n"
         "A title of forty columns, more or less..    7 -      4265\n"},
        {"title,file_number,expire_time,size", 40,
         "Title                   File Expire Size\n"
         "Station report          1a2b -      4265\n"
         "A title of forty colum" +
             mark + "    7 -      4265\n"},
        {"upload_time,title,source", 40,
         "Upload      Title                  From\n"
         "01-19 03:14 Station report         G0KLA\n"
         "01-19 03:14 A title of forty colu" +
             mark + " G0KLA\n"},
    };
    for (const Case& c : cases) {
        const program::Result r = in_terminal({"--columns=" + c.columns}, c.width);
        std::string out = r.out;
        for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "\n");
        EXPECT_EQ(out, c.out) << c.columns << " at " << c.width;
        EXPECT_EQ(r.status, 0);
    }
    // With a long folder of --have, the title still lines up.
    const std::string folder = "downloads-of-the-long-weekend";
    ASSERT_EQ(mkdir(dir_.file(folder).c_str(), 0755), 0);
    file(folder + "/A.PFH", download(0x1a2b, "x", "body"));
    const program::Result have = in_terminal({"--have=" + folder, "--columns=file_number,state,local,title"}, 80);
    EXPECT_EQ(have.out,
              "File State   Local                               Title\r\n"
              "1a2b differs downloads-of-the-long-weekend/A.PFH Station report\r\n"
              "   7 missing -                                   A title of forty columns, more" +
                  mark + "\r\n");
}

// The table's heading stands before its first row: where an error comes
// and no row follows (a folder, no PFHDIR.PFH), there is none; an empty
// listing with no error still shows it.
TEST_F(PfhlsTest, NoHeadingBeforeAnErrorWithoutRows) {
    ASSERT_EQ(mkdir(dir_.file("FOLDER").c_str(), 0755), 0);
    const std::string heading = "    File Name               Size Upload (UTC)     Source    Destination Title\n";
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    };
    Entry one;
    one.number = 1;
    file("ONE.PFH", one.bytes());
    file("JUNK", "no header here, not one");
    const Case cases[] = {
        {{}, "", "pfhls: PFHDIR.PFH: No such file or directory\n"},
        {{"FOLDER"}, "", "pfhls: FOLDER: Is a directory\n"},
        {{"--sort=name", "FOLDER"}, "", "pfhls: FOLDER: Is a directory\n"},
        {{"JUNK"}, "", "pfhls: JUNK: not a PFH file (no header at its start)\n"},
        {{"FOLDER", "ONE.PFH"},
         heading + "       1 -                     - -                -         -           -\n",
         "pfhls: FOLDER: Is a directory\n"},
        {{"--csv", "--columns=title", "FOLDER"}, "title\r\n", "pfhls: FOLDER: Is a directory\n"},  // CSV keeps it
    };
    for (const Case& c : cases) {
        const program::Result r = ls(c.args);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    }
    // On a terminal, where both meet, the same.
    EXPECT_EQ(in_terminal({"FOLDER"}, 80).out, "pfhls: FOLDER: Is a directory\r\n");
    EXPECT_EQ(in_terminal({"--destination=nobody", "ONE.PFH"}, 80).out, "File Name Size Upload From To Title\r\n");
}

// On a terminal, where standard output and standard error meet, a report
// stands between the rows before and after its place.
TEST_F(PfhlsTest, ReportsStandInTheirPlaceAmongTheRows) {
    Entry a, b;
    a.number = 1;
    b.number = 2;
    file("PFHDIR.PFH", a.bytes() + "junk" + b.bytes() + bytes({0xAA, 0x55, 0x01, 0x00, 0x05, 0x61}));
    const program::Result r = program::run_in_terminal(PFHLS_PATH, {"--salvage"}, dir_.path(), 80);
    EXPECT_EQ(r.out,
              "File Name Size Upload From To Title\r\n"
              "   1 -       - -      -    -  -\r\n"
              "pfhls: PFHDIR.PFH: skipped 4 bytes at offset 12\r\n"
              "   2 -       - -      -    -  -\r\n"
              "pfhls: PFHDIR.PFH: header cut off at offset 28\r\n");
    EXPECT_EQ(r.status, 1);
}

// The cut counts the columns the terminal shows: two for a wide character,
// none for a combining mark; and an escape is kept whole or not at all.
TEST_F(PfhlsTest, TitleCutCountsColumnsAsTheTerminalShowsThem) {
    if (emulated()) GTEST_SKIP() << "no UTF-8 locale under the emulator";
    struct Case {
        std::string title, shown;  // in 8 columns, the mark's one among them
    };
    const std::string kanji = "\xe6\xbc\xa2", accent = "e\xcc\x81", mark = "\xe2\x80\xa6";
    const Case cases[] = {
        {kanji + kanji + kanji + kanji + kanji, kanji + kanji + kanji + mark},
        {"A" + kanji + kanji + kanji + kanji, "A" + kanji + kanji + kanji + mark},
        {accent + accent + accent + accent + accent + accent + accent + accent + accent,
         accent + accent + accent + accent + accent + accent + accent + mark},
        {"A\a\a\a", "A\\x07" + mark},
        {"AA\a\a\a", "AA\\x07" + mark},
        {"AAAAAAA\x1b", "AAAAAAA" + mark},
        {"AAAAAA\x1b", "AAAAAA\\e"},  // fits: whole
    };
    for (const Case& c : cases) {
        Entry e;
        e.number = 1;
        e.title = c.title;
        file("PFHDIR.PFH", e.bytes());
        const program::Result r = in_terminal({"--columns=file_number,title"}, 13);
        EXPECT_EQ(r.out.substr(r.out.find("\r\n") + 2), "   1 " + c.shown + "\r\n") << c.title;
    }
}

// A downloads folder holding what --have must never open or follow: links
// (to a FIFO, to a device, to a file outside the folder, to nowhere, to
// themselves), a FIFO and a socket, all passed over without an error; and
// files far longer than any entry, judged by their length without reading
// their bodies. Where strace runs, its trace shows that no name but the
// regular files' was opened.
TEST_F(PfhlsTest, HaveOpensNothingButRegularFiles) {
    const std::string body(100, 'b');
    const std::string outside = download(0x20, "outside", body), big = download(0x21, "big", body);
    const std::string huge = pfh_bytes::header({item(1, le32(0x22)), item(4, le32(0x7fffffff)), item(34, "huge")});
    file("PFHDIR.PFH", entry_of(outside, body) + entry_of(big, body) +
                           pfh_bytes::header({item(1, le32(0x22)), item(4, le32(1000)), item(34, "huge")}));
    ASSERT_EQ(mkdir(dir_.file("dl").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir_.file("elsewhere").c_str(), 0755), 0);
    file("elsewhere/one.pfh", outside);
    ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir_.file("dl/PIPE").c_str(), 0600), 0);
    for (const auto& [name, target] : std::map<std::string, std::string>{{"FIFO.PFH", "../fifo"},
                                                                         {"ZERO.PFH", "/dev/zero"},
                                                                         {"OUTSIDE.PFH", "../elsewhere/one.pfh"},
                                                                         {"GONE.PFH", "nowhere"},
                                                                         {"LOOP.PFH", "LOOP.PFH"}}) {
        ASSERT_EQ(symlink(target.c_str(), dir_.file("dl/" + name).c_str()), 0);
    }
    const std::string socket_path = dir_.file("dl/SOCK");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(sock);
    // 64 GiB that its header says are 141 bytes; 2 GiB as its header says,
    // but not the entry's size. Both sparse: they take no room.
    file("dl/BIG.PFH", big);
    ASSERT_EQ(truncate(dir_.file("dl/BIG.PFH").c_str(), 64LL << 30), 0);
    file("dl/HUGE.PFH", huge);
    ASSERT_EQ(truncate(dir_.file("dl/HUGE.PFH").c_str(), 0x7fffffff), 0);

    program::Options bounded;
    bounded.time_limit_ms = 20000;  // against reading 66 GiB
    const std::vector<std::string> args = {"--have=dl", "--csv", "--columns=file_number,state,local"};
    const program::Result r = ls(args, bounded);
    EXPECT_EQ(r.out, "file_number,state,local\r\n20,missing,\r\n21,damaged,dl/BIG.PFH\r\n22,differs,dl/HUGE.PFH\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    int status = 0;
    if (!emulated() && program::shell("command -v strace", &status).size() > 0) {
        std::string command = "cd '" + dir_.path() + "' && strace -f -qq -e trace=open,openat -o trace " +
                              program::shell_words(PFHLS_PATH);
        for (const std::string& a : args) command += " '" + a + "'";
        program::shell(command + " >/dev/null", &status);
        const std::string trace = program::read_file(dir_.file("trace"));
        unlink(dir_.file("trace").c_str());
        for (const char* name : {"PIPE", "SOCK", "FIFO.PFH", "ZERO.PFH", "OUTSIDE.PFH", "GONE.PFH", "LOOP.PFH",
                                 "/dev/zero", "fifo", "one.pfh"}) {
            EXPECT_EQ(trace.find("\"" + std::string(name) + "\""), std::string::npos) << name << "\n" << trace;
        }
        // A regular file is opened relative to the folder, without following a link or waiting.
        const std::size_t big_at = trace.find("\"BIG.PFH\"");
        ASSERT_NE(big_at, std::string::npos) << trace;
        const std::string line = trace.substr(big_at, trace.find('\n', big_at) - big_at);
        EXPECT_NE(line.find("O_NOFOLLOW"), std::string::npos) << line;
        EXPECT_NE(line.find("O_NONBLOCK"), std::string::npos) << line;
    }
}

// A downloads folder deeper than the longest path the system takes: it is
// opened one name at a time.
TEST_F(PfhlsTest, HaveReadsAFolderPastTheLongestPath) {
    const std::string body(10, 'b');
    const std::string deep_file = download(0x23, "deep", body);
    // Two entries: a file's header alone would be that file with its body
    // lost.
    Entry other;
    other.number = 0x24;
    file("PFHDIR.PFH", entry_of(deep_file, body) + other.bytes());
    const std::string level(250, 'd');
    constexpr int kLevels = 20;  // 5020 bytes of path
    std::vector<int> folders = {open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY)};
    std::string path;
    for (int i = 0; i < kLevels; ++i) {
        ASSERT_EQ(mkdirat(folders.back(), level.c_str(), 0755), 0);
        folders.push_back(openat(folders.back(), level.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(folders.back(), 0);
        path += (i == 0 ? "" : "/") + level;
    }
    ASSERT_GT(path.size(), static_cast<std::size_t>(PATH_MAX));
    const int f = openat(folders.back(), "DEEP.PFH", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(f, 0);
    ASSERT_EQ(write(f, deep_file.data(), deep_file.size()), static_cast<ssize_t>(deep_file.size()));
    close(f);
    const program::Result r = ls({"--have=" + path, "--csv", "--columns=file_number,state"});
    EXPECT_EQ(r.out, "file_number,state\r\n23,have\r\n24,missing\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Taken down as it was built: no path is longer than one name.
    EXPECT_EQ(unlinkat(folders.back(), "DEEP.PFH", 0), 0);
    for (int i = kLevels; i > 0; --i) {
        close(folders[static_cast<std::size_t>(i)]);
        EXPECT_EQ(unlinkat(folders[static_cast<std::size_t>(i - 1)], level.c_str(), AT_REMOVEDIR), 0);
    }
    close(folders[0]);
}

// A download whose archive body fails its members' CRC is damaged, as
// pfhdump --check says, though its byte sum is right.
TEST_F(PfhlsTest, HaveChecksCompressedBodiesByTheirArchive) {
    if (!reading::archive_support()) GTEST_SKIP() << "built without archive support";
    const std::string body = archive_bytes::make("zip", {{"A.TXT", archive_bytes::letters(3000), 1, 0100644, false}});
    const std::string good = archive_bytes::compressed_pfh(reading::kPkzip, body);
    // Two entries: a file's header alone would be that file with its body
    // lost.
    Entry other;
    other.number = 0x2b01;
    file("PFHDIR.PFH", entry_of(good, body) + other.bytes());
    ASSERT_EQ(mkdir(dir_.file("dl").c_str(), 0755), 0);
    file("dl/GOOD.PFH", good);
    EXPECT_EQ(ls({"--have=dl", "--csv", "--columns=file_number,state"}).out,
              "file_number,state\r\n2b00,have\r\n2b01,missing\r\n");
    file("dl/GOOD.PFH", archive_bytes::compressed_pfh(reading::kPkzip, archive_bytes::swap_blocks(body, 256, 1024)));
    const program::Result r = ls({"--have=dl", "--csv", "--columns=file_number,state"});
    EXPECT_EQ(r.out, "file_number,state\r\n2b00,damaged\r\n2b01,missing\r\n");
    EXPECT_EQ(r.status, 0);
}

// A directory and a downloads folder built here: every state, two files with
// one number (the best state counts), a file that is not a PFH file, a
// directory file, a subfolder and a file that cannot be read are passed over
// or reported; files are matched by number, never by name.
TEST_F(PfhlsTest, HaveGivesEachEntryItsState) {
    const std::string body(3000, 'b'), other(2999, 'o');
    const std::string have = download(0x10, "have", body), differs = download(0x11, "differs", body),
                      damaged = download(0x12, "damaged", body), twice = download(0x14, "twice", body);
    const std::string bare = pfh_bytes::header({item(1, le32(0x15)), item(34, "no size, no checksum")});
    std::string dir = entry_of(have, body) + entry_of(differs, body) + entry_of(damaged, body) +
                      pfh_bytes::header({item(1, le32(0x13)), item(34, "missing")}) + entry_of(twice, body) + bare +
                      pfh_bytes::header({item(34, "no number")});
    file("PFHDIR.PFH", dir);
    ASSERT_EQ(mkdir(dir_.file("dl").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir_.file("dl/sub").c_str(), 0755), 0);
    file("dl/HAVE.PFH", have);
    file("dl/ANOTHER.PFH", download(0x11, "differs", other));   // another version
    file("dl/CUT.PFH", damaged.substr(0, damaged.size() - 1));  // cut short
    file("dl/A14.PFH", twice.substr(0, twice.size() - 10));     // damaged, first by name
    file("dl/B14.PFH", twice);                                  // intact: the best state
    file("dl/BARE.PFH", download(0x15, "bare", "x"));
    file("dl/NOTES.TXT", "not a PFH file\n");
    file("dl/EMPTY", "");
    file("dl/PFHDIR.PFH", download(0x13, "a", "") + download(0x13, "b", ""));  // headers back to back
    file("dl/sub/MISSING.PFH", download(0x13, "missing", body));
    const program::Result r = ls({"--have=dl", "--csv", "--columns=file_number,state,local,title"});
    EXPECT_EQ(r.out,
              "file_number,state,local,title\r\n"
              "10,have,dl/HAVE.PFH,have\r\n"
              "11,differs,dl/ANOTHER.PFH,differs\r\n"
              "12,damaged,dl/CUT.PFH,damaged\r\n"
              "13,missing,,missing\r\n"
              "14,have,dl/B14.PFH,twice\r\n"
              "15,have,dl/BARE.PFH,\"no size, no checksum\"\r\n"
              ",missing,,no number\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // The table: State after the file number; CSV and JSON: state and local.
    const program::Result table = ls({"--have=dl/", "--number=10-11"});
    EXPECT_EQ(table.out,
              "    File State   Name               Size Upload (UTC)     Source    Destination Title\n"
              "      10 have    -                  3041 -                -         -           have\n"
              "      11 differs -                  3044 -                -         -           differs\n");
    const program::Result csv = ls({"--have=dl", "--csv", "--number=12"});
    EXPECT_EQ(csv.out.substr(csv.out.find("\r\n") + 2),
              "PFHDIR.PFH,85,44,12,,3044,,,,,damaged,,damaged,dl/CUT.PFH\r\n");
    EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n")),
              "file,offset,header_length,file_number,name,size,create_time,upload_time,source,destination,title,"
              "keywords,state,local");
    const program::Result json = ls({"--have=dl", "--json", "--number=12-13"});
    EXPECT_NE(json.out.find(R"("keywords":null,"state":"damaged","local":"dl/CUT.PFH","items")"), std::string::npos);
    EXPECT_NE(json.out.find(R"("keywords":null,"state":"missing","local":null,"items")"), std::string::npos);
    EXPECT_EQ(ls({"--json", "--number=12"}).out.find("\"state\""), std::string::npos);  // only with --have

    // The request list, and each state alone.
    const program::Result request = ls({"--have=dl", "--state=missing,damaged", "--numbers"});
    EXPECT_EQ(request.out, "12\n13\n");
    EXPECT_EQ(request.status, 0);
    // --state given again adds its states, as any filter.
    EXPECT_EQ(ls({"--have=dl", "--state=missing", "--state=damaged", "--numbers"}).out, "12\n13\n");
    struct Case {
        std::string states, numbers;
    };
    const Case cases[] = {{"have", "10\n14\n15\n"}, {"differs", "11\n"}, {"damaged", "12\n"}, {"missing", "13\n"}};
    for (const Case& c : cases) EXPECT_EQ(ls({"--have=dl", "--state=" + c.states, "--numbers"}).out, c.numbers);
    // Nothing was written into the folder.
    EXPECT_EQ(program::entries(dir_.file("dl")),
              (std::set<std::string>{"A14.PFH", "ANOTHER.PFH", "B14.PFH", "BARE.PFH", "CUT.PFH", "EMPTY", "HAVE.PFH",
                                     "NOTES.TXT", "PFHDIR.PFH", "sub"}));

    // A file that cannot be read is reported, the listing goes on, status 2.
    if (geteuid() != 0) {
        file("dl/LOCKED.PFH", have);
        ASSERT_EQ(chmod(dir_.file("dl/LOCKED.PFH").c_str(), 0), 0);
        const program::Result locked = ls({"--have=dl", "--numbers", "--state=have"});
        EXPECT_EQ(locked.out, "10\n14\n15\n");
        EXPECT_EQ(locked.err, "pfhls: dl/LOCKED.PFH: Permission denied\n");
        EXPECT_EQ(locked.status, 2);
        ASSERT_EQ(unlink(dir_.file("dl/LOCKED.PFH").c_str()), 0);
    }
    // A folder that cannot be read: nothing is listed.
    const program::Result gone = ls({"--have=nowhere"});
    EXPECT_EQ(gone.out, "");
    EXPECT_EQ(gone.err, "pfhls: nowhere: No such file or directory\n");
    EXPECT_EQ(gone.status, 2);

    const Usage usages[] = {
        {{"--state=have"}, "pfhls: --state needs --have\n"},
        {{"--have=dl", "--state=have,lost"},
         "pfhls: bad value for --state: 'have,lost': not a list of have, differs, damaged and missing\n"},
        {{"--have=dl", "--state=have,"},
         "pfhls: bad value for --state: 'have,': not a list of have, differs, damaged and missing\n"},
        {{"--columns=state"}, "pfhls: the columns state and local need --have\n"},
        {{"--numbers", "--csv"}, "pfhls: --csv and --numbers contradict each other\n"},
        {{"--pfh", "--json"}, "pfhls: --json and --pfh contradict each other\n"},
    };
    expect_usage_errors(usages);
}

// --latest keeps the header with the latest upload time of each file number,
// over the FILEs and within one; --pfh writes the headers left as a
// directory file, which lists the same rows, and refuses a terminal.
TEST_F(PfhlsTest, LatestMergesDirectoriesAndPfhWritesThem) {
    const auto e = [](std::uint32_t number, std::optional<std::uint32_t> upload, const std::string& title) {
        Entry x;
        x.number = number;
        x.upload = upload;
        x.title = title;
        return x.bytes();
    };
    file("OLD.PFH",
         e(1, 100, "one, old") + e(2, 200, "two, kept") + e(3, std::nullopt, "three, no time") + e(5, 500, "five"));
    file("NEW.PFH", e(1, 300, "one, new") + e(2, 150, "two, older") + e(3, 50, "three, read last") +
                        e(4, 10, "four, first") + e(4, 10, "four, same time, read last") + e(6, 0, "six"));
    const std::vector<std::string> columns = {"--csv", "--columns=file_number,upload_time,title"};
    std::vector<std::string> args = columns;
    args.insert(args.end(), {"--latest", "OLD.PFH", "NEW.PFH"});
    const program::Result r = ls(args);
    const std::string rows =
        "file_number,upload_time,title\r\n"
        "1,1970-01-01T00:05:00Z,\"one, new\"\r\n"
        "2,1970-01-01T00:03:20Z,\"two, kept\"\r\n"
        "3,1970-01-01T00:00:50Z,\"three, read last\"\r\n"
        "5,1970-01-01T00:08:20Z,five\r\n"
        "4,1970-01-01T00:00:10Z,\"four, same time, read last\"\r\n"
        "6,,six\r\n";
    EXPECT_EQ(r.out, rows);
    EXPECT_EQ(r.status, 0);
    // Sorted, and the filters choose among the latest headers.
    const program::Result sorted =
        ls({"--csv", "--latest", "--sort=number", "-r", "--until=1970-01-01T00:04", "OLD.PFH", "NEW.PFH"});
    EXPECT_EQ(numbers(sorted.out), "4 3 2 ");

    // The merge: a directory file of the headers left, as they were read.
    program::Options to_file;
    to_file.stdout_path = dir_.file("MERGED.PFH");
    const program::Result merged = ls({"--latest", "--pfh", "OLD.PFH", "NEW.PFH"}, to_file);
    EXPECT_EQ(merged.out, "");
    EXPECT_EQ(merged.status, 0);
    EXPECT_EQ(program::files(dir_.path())["MERGED.PFH"], e(1, 300, "one, new") + e(2, 200, "two, kept") +
                                                             e(3, 50, "three, read last") + e(5, 500, "five") +
                                                             e(4, 10, "four, same time, read last") + e(6, 0, "six"));
    std::vector<std::string> again = columns;
    again.push_back("MERGED.PFH");
    EXPECT_EQ(ls(again).out, rows);
    // Sorted and filtered, the same rows as the listing.
    const program::Result some = ls({"--pfh", "--sort=title", "--grep=o", "OLD.PFH"}, to_file);
    EXPECT_EQ(some.status, 0);
    EXPECT_EQ(program::files(dir_.path())["MERGED.PFH"],
              e(1, 100, "one, old") + e(3, std::nullopt, "three, no time") + e(2, 200, "two, kept"));

    const program::Result terminal = in_terminal({"--pfh", "OLD.PFH"}, 80);
    EXPECT_EQ(terminal.out, "pfhls: --pfh writes headers, not text: standard output is a terminal\r\n");
    EXPECT_EQ(terminal.status, 2);
}

// --latest's choice does not hang on the order of the FILEs where it can
// help it: a header with an upload time beats one without (time 0 is none);
// among equal times, or where neither has one, the one read last wins.
// -o FILE: the output replaces FILE only once it is whole, so FILE may be
// an input (a directory file merged into itself); a failed write, a damaged
// input or an existing file not asked to be replaced leaves FILE as it was.
TEST_F(PfhlsTest, OutputFileReplacedOnlyWhenWhole) {
    using Files = std::map<std::string, std::string>;
    const auto e = [](std::uint32_t number, std::uint32_t upload, const std::string& title) {
        Entry x;
        x.number = number;
        x.upload = upload;
        x.title = title;
        return x.bytes();
    };
    const std::string t = e(1, 100, "one, old") + e(2, 200, "two"), fresh = e(1, 300, "one, new") + e(3, 50, "three");
    file("T.PFH", t);
    file("NEW.PFH", fresh);
    // Onto an input: the merge updates T.PFH.
    const program::Result merged = ls({"--latest", "--pfh", "-o", "T.PFH", "T.PFH", "NEW.PFH"});
    EXPECT_EQ(merged.out, "");
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(merged.status, 0);
    const std::string both = e(1, 300, "one, new") + e(2, 200, "two") + e(3, 50, "three");
    EXPECT_EQ(program::files(dir_.path()), (Files{{"NEW.PFH", fresh}, {"T.PFH", both}}));

    // A full disk (a file size limit): FILE as it was, nothing left behind.
    program::Options limited;
    limited.file_size_limit = 40;
    const program::Result full = ls({"--latest", "--pfh", "-o", "T.PFH", "NEW.PFH", "T.PFH"}, limited);
    const std::string too_large = "pfhls: T.PFH: File too large\n";
    EXPECT_EQ(full.err.substr(0, too_large.size()), too_large);
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(program::files(dir_.path()), (Files{{"NEW.PFH", fresh}, {"T.PFH", both}}));

    // A damaged input: an input named as FILE stays as it was; any other
    // FILE gets what standard output would have.
    file("BAD.PFH", "junk" + e(9, 1, "nine"));
    const program::Result bad = ls({"--pfh", "-o", "T.PFH", "T.PFH", "BAD.PFH"});
    EXPECT_EQ(bad.err,
              "pfhls: BAD.PFH: skipped 4 bytes at offset 0\n"
              "pfhls: T.PFH: left as it was: not every FILE was read whole\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(program::read_file(dir_.file("T.PFH")), both);
    EXPECT_EQ(ls({"--numbers", "-o", "N", "T.PFH", "BAD.PFH"}).status, 1);
    EXPECT_EQ(program::read_file(dir_.file("N")), "1\n2\n3\n9\n");

    // An existing file that is not an input, or a symlink (to an input or
    // not), is replaced only with --force, and a symlink never through: the
    // link itself is replaced. A folder never is.
    ASSERT_EQ(symlink("T.PFH", dir_.file("LINK").c_str()), 0);
    ASSERT_EQ(mkdir(dir_.file("DIR").c_str(), 0755), 0);
    const Usage refused[] = {
        {{"--numbers", "-o", "N", "T.PFH"}, "pfhls: N: exists already (use --force to replace it)\n"},
        {{"--numbers", "-o", "LINK", "T.PFH"}, "pfhls: LINK: exists already (use --force to replace it)\n"},
        {{"--numbers", "-f", "-o", "DIR", "T.PFH"}, "pfhls: DIR: a folder (not replaced, even with --force)\n"},
        {{"--numbers", "-o", "NOWHERE/N", "T.PFH"}, "pfhls: NOWHERE/N: No such file or directory\n"},
        // A listing made from a FILE never replaces it: only PFH headers do.
        {{"--latest", "-o", "T.PFH", "T.PFH", "NEW.PFH"},
         "pfhls: T.PFH: is a FILE read, and the output is no PFH file: not replaced\n"},
    };
    for (const Usage& u : refused) {
        const program::Result r = ls(u.args);
        EXPECT_EQ(r.err, u.err) << testing::PrintToString(u.args);
        EXPECT_EQ(r.status, 2);
    }
    const Usage usages[] = {{{"--force", "T.PFH"}, "pfhls: --force needs --output\n"},
                            {{"--output=", "T.PFH"}, "pfhls: --output needs a file's name\n"}};
    expect_usage_errors(usages);
    EXPECT_EQ(program::read_file(dir_.file("N")), "1\n2\n3\n9\n");
    EXPECT_EQ(ls({"--numbers", "--force", "-o", "LINK", "NEW.PFH"}).status, 0);
    struct stat st {};
    ASSERT_EQ(lstat(dir_.file("LINK").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(program::read_file(dir_.file("LINK")), "1\n3\n");
    EXPECT_EQ(program::read_file(dir_.file("T.PFH")), both);
    EXPECT_EQ(program::entries(dir_.path()),
              (std::set<std::string>{"BAD.PFH", "DIR", "LINK", "N", "NEW.PFH", "T.PFH"}));

    // Every form goes to FILE, even from a terminal, which gets nothing: the
    // table whole, not cut to the terminal; the page and --pfh are not refused.
    Entry long_title;
    long_title.number = 5;
    long_title.title = std::string(100, 't');
    file("LONG.PFH", long_title.bytes());
    const std::string row =
        "       5 -                     - -                -         -           " + std::string(100, 't') + "\n";
    const std::pair<std::vector<std::string>, std::string> forms[] = {
        {{}, "    File Name "},
        {{"--html"}, "<!DOCTYPE html>"},
        {{"--pfh"}, long_title.bytes()},
        {{"--json"}, "{\"file\":\"LONG.PFH\""},
    };
    for (const auto& [form, start] : forms) {
        std::vector<std::string> args = form;
        args.insert(args.end(), {"-f", "-o", "OUT", "LONG.PFH"});
        const program::Result r = in_terminal(args, 80);
        EXPECT_EQ(r.out, "") << testing::PrintToString(form);
        EXPECT_EQ(r.status, 0);
        const std::string out = program::read_file(dir_.file("OUT"));
        EXPECT_EQ(out.substr(0, start.size()), start) << testing::PrintToString(form);
        if (form.empty()) {
            EXPECT_EQ(out.substr(out.find('\n') + 1), row);
        }
    }
}

TEST_F(PfhlsTest, LatestDoesNotHangOnTheOrderOfTheFiles) {
    const auto e = [](std::optional<std::uint32_t> upload, const std::string& title) {
        Entry x;
        x.number = 10;
        x.upload = upload;
        x.title = title;
        return x.bytes();
    };
    file("D2", e(1798934400, "new") + e(std::nullopt, "noupload"));
    file("D1", e(1798848000, "old"));
    file("D3", e(0, "zero") + e(std::nullopt, "none"));
    file("D4", e(1798848000, "same") + e(1798848000, "same, read last"));
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"D2", "D1"}, "a,new\r\n"}, {{"D1", "D2"}, "a,new\r\n"}, {{"D1", "D3"}, "a,old\r\n"},
        {{"D3", "D1"}, "a,old\r\n"}, {{"D3"}, "a,none\r\n"},      {{"D1", "D4"}, "a,\"same, read last\"\r\n"},
        {{"D4", "D1"}, "a,old\r\n"},
    };
    for (const auto& [files, row] : cases) {
        std::vector<std::string> args = {"--csv", "--columns=file_number,title", "--latest"};
        args.insert(args.end(), files.begin(), files.end());
        const program::Result r = ls(args);
        EXPECT_EQ(r.out, "file_number,title\r\n" + row) << testing::PrintToString(files);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(program::entries(dir_.path()), (std::set<std::string>{"D1", "D2", "D3", "D4"}));
}

// --columns chooses and orders the table's and CSV's columns by their JSON
// keys; the table's headings stay short words.
TEST_F(PfhlsTest, ColumnsChosenByTheirKeys) {
    Entry x = kFull;
    std::string h = x.bytes();
    h.insert(h.size() - 3, item(23, le32(1798848000)) + item(24, bytes({7})) + item(8, bytes({0x30})));
    file("PFHDIR.PFH", h);
    const program::Result table = ls(
        {"--columns=title,file_number,expire_time,priority,file_type,offset,header_length,file,keywords,create_time"});
    EXPECT_EQ(table.out,
              "Title                        File Expire (UTC)     Priority Type   Offset Length Input        "
              "Keywords         Create (UTC)\n"
              "Station report               1a2b 2027-01-02 00:00        7   48        0    109 PFHDIR.PFH   "
              "LOG WEEKLY       2027-01-01 00:00\n");
    const program::Result csv = ls({"--csv", "--columns=expire_time,priority,file_type,title"});
    EXPECT_EQ(csv.out, "expire_time,priority,file_type,title\r\n2027-01-02T00:00:00Z,7,48,Station report\r\n");
    if (!emulated()) {
        const program::Result cut = in_terminal({"--columns=file_number,keywords"}, 13);
        EXPECT_EQ(cut.out, "File Keywords\r\n1a2b LOG WEE\xe2\x80\xa6\r\n");
    }
    const Usage usages[] = {
        {{"--columns=title,colour"},
         "pfhls: bad value for --columns: 'title,colour': not a list of file, offset, header_length, file_number, "
         "state, local, name, size, create_time, upload_time, expire_time, source, destination, title, keywords, "
         "priority or file_type\n"},
        {{"--columns="},
         "pfhls: bad value for --columns: '': not a list of file, offset, header_length, "
         "file_number, state, local, name, size, create_time, upload_time, expire_time, source, "
         "destination, title, keywords, priority or file_type\n"},
        {{"--columns=title", "--json"}, "pfhls: --columns and --json contradict each other\n"},
        {{"--columns=file,file,file,file"}, "pfhls: --columns: file given twice\n"},
        {{"--csv", "--columns=title,size,title"}, "pfhls: --columns: title given twice\n"},
    };
    expect_usage_errors(usages);
}

// A call without an SSID matches the call with any SSID; with one, only
// that. DATE takes the table's own form and a T before the minutes; --until
// with minutes takes in the whole minute.
TEST_F(PfhlsTest, CallSignsBySsidAndTheTablesDateForm) {
    const std::vector<Entry> entries = {
        {1, "", "", 1, 0, 1798761600, "G9XAA", "ALL", "t", ""},         // 2027-01-01 00:00:00
        {2, "", "", 1, 0, 1798761659, "G9XAA-1", "G9XAA-15", "t", ""},  // 00:00:59
        {3, "", "", 1, 0, 1798761660, "g9xaa-12 ", "G9XAAB", "t", ""},  // 00:01:00
        {4, "", "", 1, 0, 1798761720, "G9XAAB", "ALL", "t", ""},        // 00:02:00
    };
    std::string dir;
    for (const Entry& x : entries) dir += x.bytes();
    file("PFHDIR.PFH", dir);
    struct Case {
        std::vector<std::string> args;
        std::string numbers;
    };
    const Case cases[] = {
        {{"--source=G9XAA"}, "1 2 3 "},
        {{"--source=g9xaa-1"}, "2 "},
        {{"--source=G9XAA-12"}, "3 "},
        {{"--source=G9XAAB"}, "4 "},
        {{"--destination=G9XAA"}, "2 "},
        {{"--until=2027-01-01 00:00"}, "1 2 "},
        {{"--until=2027-01-01T00:00"}, "1 2 "},
        {{"--until=2027-01-01T00:00Z"}, "1 2 "},
        {{"--until=2027-01-01T00:00:00"}, "1 "},
        {{"--since=2027-01-01 00:01"}, "3 4 "},
        {{"--since=2027-01-01T00:01", "--until=2027-01-01 00:01"}, "3 "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--csv");
        const program::Result r = ls(args);
        EXPECT_EQ(numbers(r.out), c.numbers) << testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 0);
    }
}

// The bash completion offers the options, the sort keys after --sort in
// either form, nothing for the other options' values, and files otherwise.
TEST_F(PfhlsTest, BashCompletion) {
    file("PFHDIR.PFH", "");
    int status = -1;
    const std::string out = program::complete(dir_.path(), PFHLS_COMPLETION, "_pfhls",
                                              "show pfhls --so\n"
                                              "show pfhls --sort = s\n"
                                              "show pfhls --sort =\n"
                                              "show pfhls --sort s\n"
                                              "show pfhls -S n\n"
                                              "show pfhls --since ''\n"
                                              "show pfhls --grep ''\n"
                                              "show pfhls -n ''\n"
                                              "show pfhls --until = ''\n"
                                              "show pfhls --json P\n"
                                              "show pfhls --ht\n"
                                              "show pfhls -o P\n"
                                              "show pfhls --output = P\n",
                                              &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "pfhls --so: --sort= --source=\n"
              "pfhls --sort = s: size source state\n"
              "pfhls --sort =: create create_time destination expire_time file file_number file_type header_length "
              "keywords local name number offset priority size source state title upload upload_time\n"
              "pfhls --sort s: size source state\n"
              "pfhls -S n: name number\n"
              "pfhls --since : \n"
              "pfhls --grep : \n"
              "pfhls -n : \n"
              "pfhls --until = : \n"
              "pfhls --json P: PFHDIR.PFH\n"
              "pfhls --ht: --html\n"
              "pfhls -o P: PFHDIR.PFH\n"
              "pfhls --output = P: PFHDIR.PFH\n");
}

// What contradicts an option on the line is not offered: a second form of
// output, --columns with --json, --numbers or --pfh (or a second time),
// --single with --directory.
TEST_F(PfhlsTest, BashCompletionLeavesOutWhatContradicts) {
    int status = -1;
    const std::string out = program::complete(dir_.path(), PFHLS_COMPLETION, "_pfhls",
                                              "show pfhls --c\n"
                                              "show pfhls --html --c\n"
                                              "show pfhls --html -j\n"
                                              "show pfhls --csv --h\n"
                                              "show pfhls --json --c\n"
                                              "show pfhls -j --n\n"
                                              "show pfhls --pfh --c\n"
                                              "show pfhls --columns = title --n\n"
                                              "show pfhls --columns = title --h\n"
                                              "show pfhls --columns=title --c\n"
                                              "show pfhls -s --d\n"
                                              "show pfhls --directory -s\n",
                                              &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "pfhls --c: --columns= --csv --csv-raw\n"
              "pfhls --html --c: --columns=\n"
              "pfhls --html -j: \n"
              "pfhls --csv --h: --have= --help\n"
              "pfhls --json --c: \n"
              "pfhls -j --n: --number=\n"
              "pfhls --pfh --c: \n"
              "pfhls --columns = title --n: --number=\n"
              "pfhls --columns = title --h: --have= --help --html\n"
              "pfhls --columns=title --c: --csv --csv-raw\n"
              "pfhls -s --d: --destination=\n"
              "pfhls --directory -s: \n");
}

// The new options, the state names after --state and the keys after
// --columns, each in a comma-separated list, folders after --have.
TEST_F(PfhlsTest, BashCompletionOfStatesColumnsAndFolders) {
    file("PFHDIR.PFH", "");
    ASSERT_EQ(mkdir(dir_.file("downloads").c_str(), 0755), 0);
    int status = -1;
    const std::string out = program::complete(dir_.path(), PFHLS_COMPLETION, "_pfhls",
                                              "show pfhls --st\n"
                                              "show pfhls --l\n"
                                              "show pfhls --state = d\n"
                                              "show pfhls --state = missing,d\n"
                                              "show pfhls --state missing,damaged,\n"
                                              "show pfhls --columns = file_n\n"
                                              "show pfhls --columns = title,s\n"
                                              "show pfhls --have = d\n"
                                              "show pfhls --numbers P\n",
                                              &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "pfhls --st: --state= --step\n"
              "pfhls --l: --latest\n"
              "pfhls --state = d: damaged differs\n"
              "pfhls --state = missing,d: missing,damaged missing,differs\n"
              "pfhls --state missing,damaged,: missing,damaged,damaged missing,damaged,differs "
              "missing,damaged,have missing,damaged,missing\n"
              "pfhls --columns = file_n: file_number\n"
              "pfhls --columns = title,s: title,size title,source title,state\n"
              "pfhls --have = d: downloads\n"
              "pfhls --numbers P: PFHDIR.PFH\n");
}

}  // namespace

// --pfh writes no byte twice: a damaged header (its terminator's length byte
// hit, so it reads on through the header behind it) is written with the
// header it ran over inside it, and that one is not written again, streamed
// or sorted; the output reads back with the same rows. With --latest it is
// left out, and said so.
TEST_F(PfhlsTest, PfhWritesAHeaderRunOverOnce) {
    Entry a, b, c;
    a.number = 1, a.title = "damaged";
    b.number = 2, b.title = "run over";
    c.number = 3, c.title = "behind";
    const std::string damaged = a.bytes().substr(0, a.bytes().size() - 3) + bytes({0, 0, 2}) + b.bytes();
    const std::string dir = damaged + c.bytes();
    file("DIR.PFH", dir);
    const std::vector<std::string> csv = {"--csv", "--columns=offset,file_number,title"};
    std::vector<std::string> listed = csv;
    listed.push_back("DIR.PFH");
    const program::Result rows = ls(listed);
    const std::string runs_over =
        "pfhls: DIR.PFH: header at offset 0: an item 0 with data at offset " + std::to_string(a.bytes().size() - 3) +
        ", before the terminator; it runs over the header at offset " + std::to_string(a.bytes().size()) + "\n";
    EXPECT_EQ(rows.err, runs_over);
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{}, {"--sort=number", "-r"}, {"--latest"}, {"--sort=title"}}) {
        std::vector<std::string> args = how;
        args.insert(args.end(), {"--pfh", "DIR.PFH"});
        program::Options to_file;
        to_file.stdout_path = dir_.file("R.PFH");
        const program::Result written = ls(args, to_file);
        // With --latest the damaged header is left out: the headers it runs
        // over are chosen on their own.
        const bool latest = !how.empty() && how[0] == "--latest";
        EXPECT_EQ(written.err, runs_over + (latest ? "pfhls: DIR.PFH: header at offset 0 left out of --pfh: with "
                                                     "--latest, the headers it runs over are chosen on their own\n"
                                                   : ""))
            << testing::PrintToString(how);
        EXPECT_EQ(written.status, 1);
        const std::string expected = how.empty() ? dir : latest ? b.bytes() + c.bytes() : c.bytes() + damaged;
        EXPECT_EQ(program::files(dir_.path()),
                  (std::map<std::string, std::string>{{"DIR.PFH", dir}, {"R.PFH", expected}}))
            << testing::PrintToString(how);
        std::vector<std::string> again = csv;
        again.push_back("R.PFH");
        const program::Result back = ls(again);
        std::set<std::string> got, want;
        const auto lines = [](const std::string& s, std::set<std::string>& into) {
            for (std::size_t at = 0, end; (end = s.find("\r\n", at)) != std::string::npos; at = end + 2) {
                into.insert(s.substr(s.find(',', at) + 1, end - s.find(',', at) - 1));
            }
        };
        lines(rows.out, want), lines(back.out, got);
        if (latest) want.erase("1,damaged");
        EXPECT_EQ(got, want) << testing::PrintToString(how);
    }
    // A damaged header that ends inside the second header it ran over (at
    // three zero bytes in its title): streamed, only that one's bytes behind
    // it follow, so the output is the input again (a directory: no header
    // follows the damaged one).
    Entry d;
    d.number = 4, d.title = std::string("ab\0\0\0cd", 7);
    const std::size_t fake = d.bytes().find(std::string("\0\0\0", 3), 5);
    const std::string partly = a.bytes().substr(0, a.bytes().size() - 3) +
                               bytes({0, 0, static_cast<std::uint8_t>(b.bytes().size() + fake)}) + b.bytes() +
                               d.bytes();
    file("PART.PFH", partly);
    program::Options to_file;
    to_file.stdout_path = dir_.file("R.PFH");
    const program::Result written = ls({"--pfh", "--as-directory", "PART.PFH"}, to_file);
    EXPECT_EQ(written.err,
              "pfhls: PART.PFH: header at offset 0: an item 0 with data at offset 19, before the terminator; "
              "it runs over the headers at offsets 22, " +
                  std::to_string(22 + b.bytes().size()) + "\n");
    EXPECT_EQ(program::files(dir_.path())["R.PFH"], partly);
}

// An input that cannot seek and holds no magic in the bytes its kind is
// told from is not a PFH file, and nothing more of it is read: a device or
// pipe that never ends. One with a header within those bytes is walked.
TEST_F(PfhlsTest, EndlessInputWithoutAHeaderIsNotRead) {
    program::Options endless;
    endless.time_limit_ms = 20000;
    const program::Result zero = ls({"--numbers", "/dev/zero"}, endless);
    EXPECT_EQ(zero.out, "");
    EXPECT_EQ(zero.err, "pfhls: /dev/zero: not a PFH file (no header at its start)\n");
    EXPECT_EQ(zero.status, 1);
    std::string yes;
    for (int i = 0; i < 40000; ++i) yes += "y\n";
    endless.stdin_bytes = yes;
    endless.stdin_open = true;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--numbers", "-"}, {"--numbers", "--sort=name", "-"}}) {
        const program::Result piped = ls(args, endless);
        EXPECT_EQ(piped.out, "") << testing::PrintToString(args);
        EXPECT_EQ(piped.err, "pfhls: -: not a PFH file (no header at its start)\n");
        EXPECT_EQ(piped.status, 1);
    }
    Entry e;
    e.number = 0x1a;
    program::Options salvage;
    salvage.stdin_bytes = "junk" + e.bytes();
    const program::Result found = ls({"--numbers", "-"}, salvage);
    EXPECT_EQ(found.out, "1a\n");
    EXPECT_EQ(found.err, "pfhls: -: skipped 4 bytes at offset 0\n");
    EXPECT_EQ(found.status, 1);
    EXPECT_EQ(program::entries(dir_.path()), std::set<std::string>{});
}
