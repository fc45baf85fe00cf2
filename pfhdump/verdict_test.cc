// Tests of the one verdict pfhls, pfhdump and pfhextract give of an input:
// the same kind and the same damage, in each tool's words, for an input
// with damage in front, without a header, empty, whose body was lost, with
// two headers spliced into one, and for inputs that never end.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"
#include "tests/program.h"
#include "tests/walk_property.h"

namespace {

using pfh_bytes::item;
using pfh_bytes::le16;
using pfh_bytes::le32;

class VerdictTest : public testing::Test {
  protected:
    program::Result ls(std::vector<std::string> args, const program::Options& o = {}) {
        return program::run(PFHLS_PATH, args, dir_.path(), o);
    }
    program::Result dump(std::vector<std::string> args, const program::Options& o = {}) {
        return program::run(PFHDUMP_PATH, args, dir_.path(), o);
    }
    program::Result extract(std::vector<std::string> args, const program::Options& o = {}) {
        return program::run(PFHEXTRACT_PATH, args, dir_.path(), o);
    }
    void file(const std::string& name, const std::string& content) { program::write_file(dir_.file(name), content); }
    // Every file left is one the test wrote.
    void nothing_left(const std::map<std::string, std::string>& written) {
        EXPECT_EQ(program::files(dir_.path()), written);
    }
    program::TempDir dir_;
};

program::Options fed(const std::string& bytes) {
    program::Options o;
    o.stdin_bytes = bytes;
    return o;
}

std::string example(const char* name) { return program::read_file(std::string(PFH_EXAMPLES "/") + name); }

// A directory entry as a server writes one, with the file name `name`.
std::string entry(std::uint32_t number, const std::string& name, const std::string& title) {
    return pfh_bytes::header({item(PFH_ITEM_FILE_NUMBER, le32(number)), item(PFH_ITEM_FILE_NAME, name), item(3, "TXT"),
                              item(PFH_ITEM_FILE_SIZE, le32(4108)), item(5, le32(951782400)), item(18, le32(951786000)),
                              item(PFH_ITEM_BODY_CHECKSUM, le16(0x1234)), item(PFH_ITEM_BODY_OFFSET, le16(97)),
                              item(16, "G9XAA"), item(20, "ALL"), item(34, title)});
}

TEST_F(VerdictTest, AStrayByteInFrontIsADamagedDirectoryEverywhere) {
    const std::string dir = example("PFHDIR.PFH");
    file("X.PFH", "x" + dir);
    const program::Result listed = ls({"--numbers", "X.PFH"});
    const program::Result plain = ls({"--numbers", "-"}, fed(dir));
    EXPECT_EQ(listed.out, plain.out);
    EXPECT_EQ(listed.err, "pfhls: X.PFH: skipped 1 byte at offset 0\n");
    EXPECT_EQ(listed.status, 1);
    // Through a pipe too.
    const program::Result piped = ls({"--numbers", "-"}, fed("x" + dir));
    EXPECT_EQ(piped.out, plain.out);
    EXPECT_EQ(piped.err, "pfhls: -: skipped 1 byte at offset 0\n");
    EXPECT_EQ(piped.status, 1);

    const program::Result check = dump({"--check", "X.PFH"});
    EXPECT_EQ(check.out,
              "X.PFH: directory of 360 headers, DAMAGED (1 byte at offset 0 is not a header) (entry "
              "checksums not kept)\n");
    EXPECT_EQ(check.status, 1);
    file("XY.PFH", "xy" + dir);
    EXPECT_EQ(dump({"--check", "XY.PFH"}).out,
              "XY.PFH: directory of 360 headers, DAMAGED (2 bytes at offset 0 are "
              "not a header) (entry checksums not kept)\n");
    // The full view lists pfhls's rows: the first at offset 1.
    const program::Result view = dump({"X.PFH"});
    EXPECT_EQ(view.out.substr(0, view.out.find('\n', view.out.find('\n') + 1) + 1),
              "X.PFH: directory of PFH headers\nX.PFH: offset 0: 1 byte that is not a header, skipped\n");
    EXPECT_NE(view.out.find("\nheader 1 at offset 1, "), std::string::npos);
    EXPECT_NE(view.out.find("\nheader 360 at offset "), std::string::npos);
    EXPECT_EQ(view.out.find("\nheader 361 at offset "), std::string::npos);
    EXPECT_EQ(view.status, 1);

    const program::Result refused = extract({"X.PFH"});
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "pfhextract: X.PFH: DAMAGED (1 byte at offset 0 is not a header), not extracted\n");
    EXPECT_EQ(refused.status, 1);
    nothing_left({{"X.PFH", "x" + dir}, {"XY.PFH", "xy" + dir}});
}

TEST_F(VerdictTest, AnInputWithoutAHeaderIsNotAPfhFileEverywhere) {
    const std::string log = example("WZ.LOG");
    file("WZ.LOG", log);
    for (const program::Options& o : {program::Options{}, fed(log)}) {
        const std::string name = o.stdin_bytes.empty() ? "WZ.LOG" : "-";
        const program::Result listed = ls({"--numbers", name}, o);
        EXPECT_EQ(listed.out, "");
        EXPECT_EQ(listed.err, "pfhls: " + name + ": not a PFH file (no header at its start)\n");
        EXPECT_EQ(listed.status, 1);
        const program::Result check = dump({"--check", name}, o);
        EXPECT_EQ(check.out, name + ": not a PFH file\n");
        EXPECT_EQ(check.status, 1);
        const program::Result refused = extract({name}, o);
        EXPECT_EQ(refused.err, "pfhextract: " + name + ": not a PFH file (no header at its start)\n");
        EXPECT_EQ(refused.status, 1);
    }
    nothing_left({{"WZ.LOG", log}});
}

TEST_F(VerdictTest, AnEmptyInputIsNotAPfhFileEverywhere) {
    file("E.PFH", "");
    for (const std::string name : {"E.PFH", "-"}) {
        for (const char* how : {"--salvage", "--as-directory", "--as-single"}) {
            const program::Result listed = ls({"--numbers", how, name});
            EXPECT_EQ(listed.out, "") << how;
            EXPECT_EQ(listed.err, "pfhls: " + name + ": not a PFH file (empty)\n") << how;
            EXPECT_EQ(listed.status, 1) << how;
            for (const char* view : {"--check", "--salvage"}) {
                const program::Result check = dump({view, how, name});
                EXPECT_EQ(check.out, name + ": empty\n") << how << view;
                EXPECT_EQ(check.status, 1) << how << view;
            }
        }
        const program::Result refused = extract({name});
        EXPECT_EQ(refused.err, "pfhextract: " + name + ": not a PFH file (empty)\n");
        EXPECT_EQ(refused.status, 1);
    }
    nothing_left({{"E.PFH", ""}});
}

// A download cut right behind its header: the header alone, its stored
// size larger, its body offset its own length. A directory entry alone
// (body offset 0, or none) stays a directory of one header.
TEST_F(VerdictTest, ABodyLostIsDamagedEverywhere) {
    const std::string header =
        pfh_bytes::header({item(PFH_ITEM_FILE_NUMBER, le32(0x2b00)), item(PFH_ITEM_FILE_NAME, "REPORT  "),
                           item(PFH_ITEM_FILE_SIZE, le32(4000)), item(PFH_ITEM_BODY_OFFSET, le16(35))});
    ASSERT_EQ(header.size(), 35u);
    file("CUT.PFH", header);
    const std::string why = "body missing: stored size 4000, file holds 35 bytes";
    const program::Result listed = ls({"--numbers", "CUT.PFH"});
    EXPECT_EQ(listed.out, "2b00\n");
    EXPECT_EQ(listed.err, "pfhls: CUT.PFH: a single PFH file, DAMAGED (" + why + ")\n");
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(dump({"--check", "CUT.PFH"}).out, "CUT.PFH: DAMAGED (" + why + ")\n");
    EXPECT_EQ(dump({"--check", "-"}, fed(header)).out, "-: DAMAGED (" + why + ")\n");
    const program::Result refused = extract({"CUT.PFH"});
    EXPECT_EQ(refused.err, "pfhextract: CUT.PFH: DAMAGED (" + why + "), not extracted\n");
    EXPECT_EQ(refused.status, 1);

    std::string entry = header;
    entry[header.size() - 5] = 0;  // body offset 0
    file("ENTRY.PFH", entry);
    const program::Result one = ls({"--numbers", "ENTRY.PFH"});
    EXPECT_EQ(one.out, "2b00\n");
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.status, 0);
    const program::Result check = dump({"--check", "ENTRY.PFH"});
    EXPECT_EQ(check.out, "ENTRY.PFH: directory of 1 header, intact\n");
    EXPECT_EQ(check.status, 0);
    nothing_left({{"CUT.PFH", header}, {"ENTRY.PFH", entry}});
}

// A frame lost from behind the id byte of the first entry's item 11 to
// behind the id byte of the second's item 2: the first entry's walk reads
// 0B 00 08 "NEWS    " as its body offset, then the second's items to its
// terminator. One header reads whole, but its item 11 holds 8 bytes.
TEST_F(VerdictTest, TwoHeadersSplicedIntoOneAreDamagedEverywhere) {
    const std::string first = entry(0x2b00, "REPORT  ", "Station report for the week");
    const std::string second = entry(0x2b01, "NEWS    ",
                                     "News of the club: the meeting on Friday, the contest results, the new 2 m "
                                     "repeater and its open hours.");
    const std::size_t from = first.find(std::string("\x0b\x00\x02", 3)) + 1;
    const std::size_t to = first.size() + second.find(std::string("\x02\x00\x08", 3)) + 1;
    const std::string both = first + second;
    const std::string spliced = both.substr(0, from) + both.substr(to);
    ASSERT_EQ(spliced.size(), 222u);
    file("S.PFH", spliced);
    const std::string why = "header at offset 0: item 11 (body offset) at offset " + std::to_string(from - 1) +
                            " holds 8 data bytes, its kind takes 2";
    const program::Result listed = ls({"--numbers", "S.PFH"});
    EXPECT_EQ(listed.out, "2b00\n");
    EXPECT_EQ(listed.err, "pfhls: S.PFH: " + why + "\n");
    EXPECT_EQ(listed.status, 1);
    const program::Result check = dump({"--check", "S.PFH"});
    EXPECT_EQ(check.out, "S.PFH: directory of 1 header, DAMAGED (" + why + ")\n");
    EXPECT_EQ(check.status, 1);
    const program::Result view = dump({"S.PFH"});
    EXPECT_NE(view.out.find("\nS.PFH: " + why + "\nS.PFH: 1 header, DAMAGED\n"), std::string::npos);
    EXPECT_EQ(view.status, 1);
    // As a single file its check fails on that item too.
    const program::Result single = dump({"--check", "--as-single", "S.PFH"});
    EXPECT_EQ(single.out, "S.PFH: DAMAGED (" + why.substr(why.find(": ") + 2) + ")\n");
    nothing_left({{"S.PFH", spliced}});
}

// Devices and pipes that never end are read up to --max-input (a device
// with no header in its first bytes not even that far).
TEST_F(VerdictTest, EveryInputEnds) {
    program::Options bounded;
    bounded.time_limit_ms = 20000;
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        const program::Result listed = ls({"--numbers", device}, bounded);
        EXPECT_EQ(listed.err, std::string("pfhls: ") + device + ": not a PFH file (no header at its start)\n");
        EXPECT_EQ(listed.status, 1);
        const program::Result small = ls({"--numbers", "--max-input=1K", device}, bounded);
        EXPECT_EQ(small.err, std::string("pfhls: ") + device + ": read stopped at 1024 bytes (--max-input)\n");
        EXPECT_EQ(small.status, 2);
        const program::Result check = dump({"--check", "--max-input=1K", device}, bounded);
        EXPECT_EQ(check.out, "");
        EXPECT_EQ(check.err, std::string("pfhdump: ") + device + ": read stopped at 1024 bytes (--max-input)\n");
        EXPECT_EQ(check.status, 2);
        // Read as a directory, a device is walked up to the limit.
        const program::Result walked = ls({"--numbers", "--as-directory", "--max-input=64K", device}, bounded);
        EXPECT_NE(walked.err.find(std::string("pfhls: ") + device + ": read stopped at 65536 bytes (--max-input)\n"),
                  std::string::npos);
        EXPECT_EQ(walked.status, 2);
    }
    // A header, then zeros for ever, through a pipe: spooled up to the
    // limit, streamed or sorted.
    const std::string pfhls = program::shell_words(PFHLS_PATH), pfhdump = program::shell_words(PFHDUMP_PATH),
                      pfhextract = program::shell_words(PFHEXTRACT_PATH);
    const std::string feed = "cd '" + dir_.path() + "' && (printf '\\252\\125\\0\\0\\0'; cat /dev/zero 2>/dev/null) | ";
    const std::string said =
        "pfhls: -: skipped 1048571 bytes at offset 5\n"
        "pfhls: -: read stopped at 1048576 bytes (--max-input)\n";
    for (const char* how : {"--numbers", "--sort=name", "--json"}) {
        int status = 0;
        EXPECT_EQ(program::shell(feed + pfhls + " " + how + " --max-input=1M - 2>&1 >/dev/null; echo $?", &status),
                  said + "2\n")
            << how;
    }
    int status = 0;
    EXPECT_EQ(program::shell(feed + pfhdump + " --check --max-input=1M - 2>&1 >/dev/null; echo $?", &status),
              "pfhdump: -: read stopped at 1048576 bytes (--max-input)\n2\n");
    EXPECT_EQ(program::shell(feed + pfhextract + " --max-input=1M -O - 2>&1 >/dev/null; echo $?", &status),
              "pfhextract: -: read stopped at 1048576 bytes (--max-input)\n2\n");
    EXPECT_EQ(program::entries(dir_.path()), std::set<std::string>{});

    // SIZE and its errors.
    const program::Result bad = ls({"--max-input=0", "-"});
    EXPECT_EQ(bad.err,
              "pfhls: bad value for --max-input: '0': not a size from 1 to 9223372036854775807\n"
              "Try 'pfhls --help'.\n");
    EXPECT_EQ(bad.status, 2);
    const program::Result twice = dump({"--max-input=1K", "--max-input=2K", "-"});
    EXPECT_EQ(twice.err, "pfhdump: --max-input=1K and --max-input=2K contradict each other\nTry 'pfhdump --help'.\n");
    EXPECT_EQ(twice.status, 2);
    const program::Result same = dump({"--check", "--max-input=1K", "--max-input=1024", "-"}, fed("x"));
    EXPECT_EQ(same.out, "-: not a PFH file\n");
}

// --pfh writes what reads back as the rows it was given (offsets aside),
// on every input of the walk's property test, streamed (in their order),
// sorted, reversed and with --latest: a damaged header that runs over
// others is written with them inside it, so they come back behind it.
TEST_F(VerdictTest, PfhReadsBackAsTheSameRows) {
    walk_property::Maker maker(20261225);
    std::vector<std::string> names;
    for (int round = 0; round < 16; ++round) {
        const walk_property::Directory intact = maker.directory(2 + maker.below(40));
        for (walk_property::Damage kind : walk_property::kDamages) {
            names.push_back("D" + std::to_string(names.size()) + ".PFH");
            file(names.back(), maker.damage(intact, kind).bytes);
        }
    }
    // The rows of JSON Lines without the file and the offset.
    const auto rows = [](const std::string& json) {
        std::vector<std::string> r;
        std::istringstream in(json);
        for (std::string line; std::getline(in, line);) r.push_back(line.substr(line.find("\"header_length\"")));
        return r;
    };
    for (const std::vector<std::string>& how : {std::vector<std::string>{},
                                                {"--sort=title"},
                                                {"-r"},
                                                {"--latest"},
                                                {"--sort=name", "-r"},
                                                {"--sort=number", "--latest"}}) {
        std::vector<std::string> json = how, pfh = how;
        json.push_back("--json");
        pfh.push_back("--pfh");
        json.insert(json.end(), names.begin(), names.end());
        pfh.insert(pfh.end(), names.begin(), names.end());
        const program::Result listed = ls(json);
        program::Options to_file;
        to_file.stdout_path = dir_.file("R.PFH");
        const program::Result written = ls(pfh, to_file);
        // With --latest, a damaged header that runs over others is left out
        // (they are chosen on their own), and said so.
        std::string err = written.err, left_out;
        for (std::size_t at; (at = err.find(" left out of --pfh: ")) != std::string::npos;) {
            const std::size_t begin = err.rfind('\n', at) + 1, end = err.find('\n', at) + 1;
            left_out += err.substr(begin, end - begin);
            err.erase(begin, end - begin);
        }
        EXPECT_EQ(err, listed.err) << testing::PrintToString(how);
        EXPECT_EQ(written.status, listed.status) << testing::PrintToString(how);
        const program::Result back = ls({"--json", "R.PFH"});
        std::vector<std::string> want, got = rows(back.out);
        std::istringstream in(listed.out);
        for (std::string line; std::getline(in, line);) {
            // {"file":"F","offset":N,...
            const std::string file = line.substr(9, line.find('"', 9) - 9);
            const std::string offset =
                line.substr(line.find(":", 10) + 1, line.find(',', line.find(":", 10)) - line.find(":", 10) - 1);
            if (left_out.find("pfhls: " + file + ": header at offset " + offset + " left out") != std::string::npos) {
                EXPECT_FALSE(how.empty() || how.back() != "--latest") << line;
                continue;
            }
            want.push_back(line.substr(line.find("\"header_length\"")));
        }
        ASSERT_GT(want.size(), 250u);  // --latest: one row per file number
        if (!how.empty()) {
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
        }
        EXPECT_EQ(got, want) << testing::PrintToString(how);
        ASSERT_EQ(std::remove(dir_.file("R.PFH").c_str()), 0);
    }
}

}  // namespace
