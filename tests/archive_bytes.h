// archive_bytes.h: ZIP and LHA archives made for the tests, by
// tests/make_archive.py (which holds the LHA recipe).
#ifndef TESTS_ARCHIVE_BYTES_H_
#define TESTS_ARCHIVE_BYTES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace archive_bytes {

struct Member {
    std::string name;
    std::string data;
    unsigned long repeat = 1;  // `data` this many times
    unsigned mode = 0100644;   // the Unix mode it says it has
    bool deflate = true;       // ZIP only; LHA members are always stored
    bool encrypted = false;    // ZIP only: the flag alone
};

// The archive's bytes; "zip" or "lha".
std::string make(const std::string& format, const std::vector<Member>& members);

// `size` lower-case letters that neither repeat nor compress much, from
// `seed`: a member whose blocks, swapped, differ, stored or deflated.
std::string letters(std::size_t size, std::uint32_t seed = 1);

// A complete PFH file numbered 2b00 whose body, compressed as `type` says
// (item 25), is `body`; with `user_name`, item 38 names it.
std::string compressed_pfh(unsigned type, const std::string& body, const std::string& user_name = "");

// Two 256-byte blocks of `bytes` swapped (the first at `first`, the second
// at `second`): a body whose byte sum is unchanged.
std::string swap_blocks(std::string bytes, std::size_t first, std::size_t second);

}  // namespace archive_bytes

#endif  // TESTS_ARCHIVE_BYTES_H_
