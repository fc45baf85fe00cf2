// Tests of the floor programs, run as built in a fresh folder: the pieces,
// counts and output sizes that make them stand for a program's own I/O, and
// their refusals.
#include <cstddef>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program.h"

namespace {

using Files = std::map<std::string, std::string>;

// Repeats floor_io::kBlock by hand, so the two must be changed together. If they drift apart the
// tests can still pass, but the sizes and positions below no longer fall on the programs' block
// edges.
constexpr std::size_t kBlock = 128 * 1024;

// The seed is fixed, so each call gives the same bytes for the same `n`, and a failure can be
// repeated with the same input.
std::string random_bytes(std::size_t n) {
    std::mt19937 random(7);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random() & 0xFF);
    return s;
}

std::string sizes_file(const std::vector<std::size_t>& sizes) {
    std::string s;
    for (const std::size_t n : sizes) s += std::to_string(n) + "\n";
    return s;
}

TEST(FloorSplit, WritesTheListedPiecesInOrderAcrossBlocks) {
    // Pieces that end inside a block, one that spans more than a whole
    // block, one byte, and an empty last piece as the splitter leaves it.
    const std::vector<std::size_t> sizes = {25100, kBlock + 7, 1, 30000, 99999, 0};
    // The total is 286179 bytes, two blocks and 24035 more. With full reads, the fifth piece
    // (99999) finds 75964 bytes left and 7 free behind them, so it is the one that makes
    // floor_split move the rest to the front before it reads on.
    const std::size_t total = std::accumulate(sizes.begin(), sizes.end(), std::size_t{0});
    const std::string input = random_bytes(total);
    program::TempDir dir;
    program::write_file(dir.file("in"), input);
    program::write_file(dir.file("sizes"), sizes_file(sizes));

    const program::Result r = program::run(FLOOR_SPLIT_PATH, {"sizes", "in"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // The inputs are expected too, so the comparison of the folder also catches a changed input or
    // a stray file.
    Files expected = {{"in", input}, {"sizes", sizes_file(sizes)}};
    std::size_t at = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "KX__%04zu.PFH", i);
        // For the empty last piece `at` equals the input's size, which substr() accepts, giving an
        // empty string: the file must exist though nothing is written to it.
        expected[name] = input.substr(at, sizes[i]);
        at += sizes[i];
    }
    EXPECT_EQ(program::files(dir.path()), expected);
}

// The sums 299 and 301 lie one byte either side of the 300-byte input. The other two lists stop in
// parse_count: strtoull ends at the `x` of "2x0", and the first-character test catches "-200",
// whose sign strtoull itself would take.
TEST(FloorSplit, RefusesAListThatIsNotTheFilesPieces) {
    struct Case {
        std::string sizes;
        std::string err;
    };
    const Case cases[] = {
        {"100\n199\n", "floor_split: sizes: the sizes do not add up to the file's size\n"},
        {"100\n201\n", "floor_split: sizes: the sizes do not add up to the file's size\n"},
        {"100\n2x0\n", "floor_split: sizes: not a size a line\n"},
        {"100\n-200\n", "floor_split: sizes: not a size a line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes);
        program::TempDir dir;
        const std::string input = random_bytes(300);
        program::write_file(dir.file("in"), input);
        program::write_file(dir.file("sizes"), c.sizes);
        const program::Result r = program::run(FLOOR_SPLIT_PATH, {"sizes", "in"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // The sizes are checked before the first piece is created, so a refusal leaves just the
        // two inputs.
        EXPECT_EQ(program::files(dir.path()), (Files{{"in", input}, {"sizes", c.sizes}}));
    }
}

TEST(FloorScan, CountsEveryCarriageReturnAcrossBlocks) {
    std::string across(3 * kBlock, 'a');
    // The first and last bytes of the file, both sides of the first block edge, and one inside the
    // third block. A match on a block's last byte leaves memchr a length of 0 for its next search.
    for (const std::size_t at : {std::size_t{0}, kBlock - 1, kBlock, 2 * kBlock + 5, 3 * kBlock - 1}) {
        across[at] = '\r';
    }
    across[17] = '\n';  // a line feed is not a line end of its own
    struct Case {
        std::string content;
        std::string out;
    };
    const Case cases[] = {
        {"", "0\n"},
        {"\r\r\n\r", "3\n"},
        {across, "5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        program::TempDir dir;
        program::write_file(dir.file("WZ.LOG"), c.content);
        const program::Result r = program::run(FLOOR_SCAN_PATH, {"WZ.LOG"}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(program::files(dir.path()), (Files{{"WZ.LOG", c.content}}));
    }
}

// In the first case the first read holds 1149 whole records of 3000, so 155329 bytes are due and
// one 131072-byte piece goes out. The second and third reads release one piece each, and the
// closing call writes the remaining 12345 bytes.
TEST(FloorRecords, WritesExactlyTheOutputBytesAsked) {
    struct Case {
        std::size_t record_size;
        std::size_t file_size;
        std::size_t output_bytes;
    };
    const Case cases[] = {
        {114, 114 * 3000 + 50, 3 * kBlock + 12345},  // several pieces, a partial last record
        {7, 7 * 10, kBlock},                         // exactly one piece
        {7, 0, 5000},                                // no record: all output at the end
        {7, 6, 5000},                                // no whole record
        {114, 114 * 2, 0},                           // no output
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.record_size) + " " + std::to_string(c.file_size) + " " +
                     std::to_string(c.output_bytes));
        program::TempDir dir;
        const std::string input = random_bytes(c.file_size);
        program::write_file(dir.file("FILES.DIR"), input);
        const program::Result r =
            program::run(FLOOR_RECORDS_PATH,
                         {std::to_string(c.record_size), std::to_string(c.output_bytes), "FILES.DIR"}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.size(), c.output_bytes);
        // Checks the characters but not where the line feeds fall; it also holds for empty output.
        EXPECT_EQ(r.out.find_first_not_of(".\n"), std::string::npos);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(program::files(dir.path()), (Files{{"FILES.DIR", input}}));
    }
}

// Status 2 goes with the usage line, status 1 with a file that cannot be opened. A record size of
// 0 counts as a usage error because floor_records divides by it.
TEST(Floors, UsageErrorsAndUnreadableFiles) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string split_usage = "usage: floor_split SIZES FILE\n";
    const std::string records_usage = "usage: floor_records RECORD_SIZE OUTPUT_BYTES FILE\n";
    const Case cases[] = {
        {FLOOR_SPLIT_PATH, {"sizes"}, 2, split_usage},
        {FLOOR_SPLIT_PATH, {"missing", "in"}, 1, "floor_split: missing: No such file or directory\n"},
        {FLOOR_SCAN_PATH, {}, 2, "usage: floor_scan FILE\n"},
        {FLOOR_SCAN_PATH, {"missing"}, 1, "floor_scan: missing: No such file or directory\n"},
        {FLOOR_RECORDS_PATH, {"0", "10", "in"}, 2, records_usage},
        {FLOOR_RECORDS_PATH, {"7", "ten", "in"}, 2, records_usage},
        {FLOOR_RECORDS_PATH, {"7", "10"}, 2, records_usage},
        {FLOOR_RECORDS_PATH, {"7", "10", "missing"}, 1, "floor_records: missing: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        program::TempDir dir;
        program::write_file(dir.file("in"), "x");
        const program::Result r = program::run(c.program, c.args, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // The folder must be unchanged after each failure, so floor_split may not leave a piece
        // behind.
        EXPECT_EQ(program::files(dir.path()), (Files{{"in", "x"}}));
    }
}

}  // namespace
