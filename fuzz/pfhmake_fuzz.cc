// Fuzzes pfhmake's main: the input is option arguments, one a line, then an
// empty line and the body. pfhmake either ends with status 1 or 2 and leaves
// nothing behind, or ends with 0 and has made a file that holds the body
// unchanged behind a header that passes the four checks: file size, body
// offset, body checksum and header checksum.
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_items.h"
#include "fuzz/program_harness.h"
#include "pfh/format.h"

// Each input is split at its first empty line into options and a body, pfhmake's main runs on them
// in the scratch folder, and the run is judged by its exit status, the entries it leaves and what
// it printed. A made file is checked by walking its items with find_item and little_endian and
// recomputing both sums from the bytes. Standard output goes to a file in that same folder, so its
// name is among the entries expected after a run.
int pfhmake_main(int argc, char** argv);

namespace {

// A file that cannot be opened reads as empty, so whether OUT.PFH exists is decided from the
// folder's entries instead.
std::string read_all(const char* name) {
    std::string s;
    if (std::FILE* f = std::fopen(name, "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

unsigned little_endian(const std::string& s, std::size_t at, std::size_t n) {
    unsigned v = 0;
    // Goes from the last byte to the first: 34 12 (hex) gives 0x1234. Without the cast, a signed
    // char of 0x80 or more would set all the higher bits.
    for (std::size_t i = n; i-- > 0;) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// The first item `id` of the header's `length` bytes: the offset of its data
// and its length, or false.
bool find_item(const std::string& h, std::size_t length, unsigned id, std::size_t* at, std::size_t* size) {
    // Items follow the two magic bytes, each a two-byte id, a size byte and its data: an item at 2
    // with 4 data bytes puts the next at 9.
    for (std::size_t p = 2; p + 3 <= length; p += 3 + static_cast<unsigned char>(h[p + 2])) {
        if (little_endian(h, p, 2) == id) {
            *at = p + 3;
            *size = static_cast<unsigned char>(h[p + 2]);
            // Data that runs past the header counts as not found, and no later item of the same id
            // is tried.
            return *at + *size <= length;
        }
    }
    return false;
}

void check_made(const std::string& made, const std::string& body) {
    if (made.size() < pfh_format::kSmallestHeader ||
        !pfh_format::has_magic(reinterpret_cast<const std::uint8_t*>(made.data()))) {
        fuzz_items::broken("the made file does not begin with the magic");
    }
    std::size_t length = 0;
    // Stepping by item sizes keeps zeros inside an item's data from passing for the terminator;
    // one found at 9 gives a length of 12.
    for (std::size_t p = 2; p + 3 <= made.size(); p += 3 + static_cast<unsigned char>(made[p + 2])) {
        if (made[p] == 0 && made[p + 1] == 0 && made[p + 2] == 0) {
            length = p + 3;
            break;
        }
    }
    if (length == 0) fuzz_items::broken("the made header has no terminator");
    if (made.size() != length + body.size() || made.compare(length, std::string::npos, body) != 0) {
        fuzz_items::broken("the made file does not hold the body unchanged behind the header");
    }
    struct Check {
        unsigned id;
        std::size_t bytes;
        unsigned want;
        const char* what;
    };
    unsigned body_sum = 0;
    for (char c : body) body_sum += static_cast<unsigned char>(c);
    std::string zeroed = made.substr(0, length);
    std::size_t at = 0, size = 0;
    if (!find_item(zeroed, length, 10, &at, &size) || size < 2) fuzz_items::broken("the header checksum is missing");
    // The header sum counts its own two bytes as zero, so they are blanked in a copy, and made
    // keeps the stored value for the comparison below.
    zeroed[at] = zeroed[at + 1] = 0;
    unsigned header_sum = 0;
    for (char c : zeroed) header_sum += static_cast<unsigned char>(c);
    // Sums are compared modulo 65536: a body of 300 bytes of 0xFF adds up to 76500, stored as
    // 10964.
    const Check checks[] = {
        {4, 4, static_cast<unsigned>(made.size()), "the file size is wrong"},
        {11, 2, static_cast<unsigned>(length), "the body offset is wrong"},
        {9, 2, body_sum & 0xFFFF, "the body checksum is wrong"},
        {10, 2, header_sum & 0xFFFF, "the header checksum is wrong"},
    };
    for (const Check& c : checks) {
        if (!find_item(made, length, c.id, &at, &size) || size < c.bytes ||
            little_endian(made, at, c.bytes) != c.want) {
            fuzz_items::broken(c.what);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_harness::enter_scratch();
    program_harness::clean("");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n\n");
    // With no empty line, split is npos: the whole input is options and the body is empty.
    const std::string options = input.substr(0, split);
    const std::string body = split == std::string::npos ? std::string() : input.substr(split + 2);
    program_harness::write_input("body", reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    program_harness::stdin_with("");

    // Only options: an operand of the input's own could name a file outside
    // the scratch folder.
    std::vector<std::string> args = {"pfhmake"};
    for (std::size_t from = 0; from <= options.size();) {
        std::size_t to = options.find('\n', from);
        if (to == std::string::npos) to = options.size();
        // c_str() cuts the argument at a NUL byte, where argv would end it too.
        const std::string arg = options.substr(from, to - from).c_str();
        // A "--" is dropped because it would turn the option lines after it into operands.
        if (arg.size() >= 2 && arg[0] == '-' && arg != "--") args.push_back(arg);
        from = to + 1;
    }
    args.push_back("body");
    args.push_back("OUT.PFH");
    if (std::freopen("stdout", "w", stdout) == nullptr) std::abort();
    const int status = program_harness::run_main(pfhmake_main, args);
    // Output still in the stdio buffer would be missing from the file read below.
    std::fflush(stdout);

    const std::set<std::string> left = program::entries(".");
    const std::set<std::string> nothing_made = {"body", "stdout"};
    const std::string shown = read_all("stdout");
    if (read_all("body") != body) fuzz_items::broken("the body changed");
    if (status == 0 && left.count("OUT.PFH") != 0) {
        if (left.size() != nothing_made.size() + 1) {
            for (const std::string& name : left) std::fprintf(stderr, "left: '%s'\n", name.c_str());
            fuzz_items::broken("a temporary file was left");
        }
        if (!shown.empty()) fuzz_items::broken("the made file was shown on standard output");
        check_made(read_all("OUT.PFH"), body);
    } else if (status == 0) {
        if (shown.rfind("usage: pfhmake ", 0) != 0 && shown.rfind("pfhmake ", 0) != 0) {
            fuzz_items::broken("status 0 with no file made and neither the help nor the version shown");
        }
    } else if (status == 1 || status == 2) {
        if (left != nothing_made) fuzz_items::broken("a failed run left a file behind");
    } else {
        fuzz_items::broken("an exit status other than 0, 1 and 2");
    }
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    program_harness::clean("");
    return 0;
}
