// make_downloads: writes a downloads folder and the directory that lists it,
// for the benchmark of pfhls --have (bench/have.sh).
//
//   make_downloads COUNT BYTES FOLDER DIRECTORY
//
// FOLDER gets COUNT single PFH files of BYTES bytes each (NNNNNNNN.PFH,
// completed so that every check holds, the file numbers 1 to COUNT) and
// DIRECTORY their headers back to back, with as many entries again that the
// folder does not hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::item;
using pfh_bytes::le16;
using pfh_bytes::le32;

std::string header_of(std::uint32_t number) {
    return pfh_bytes::header({item(1, le32(number)), item(2, "BULLETIN"), item(3, "TXT"), item(4, le32(0)),
                              item(9, le16(0)), item(10, le16(0)), item(11, le16(0)),
                              item(18, le32(1798761600 + number)), item(16, "G0KLA"), item(20, "ALL"),
                              item(34, "Satellite bulletin number " + std::to_string(number))});
}

bool write(const std::string& path, const std::string& content) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_downloads COUNT BYTES FOLDER DIRECTORY\n");
        return 2;
    }
    const auto count = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const auto bytes = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
    std::string directory;
    for (std::uint32_t n = 1; n <= count; ++n) {
        const std::string h = header_of(n);
        std::string body(bytes > h.size() ? bytes - h.size() : 0, 'x');
        for (std::size_t i = 0; i < body.size(); i += 61) body[i] = static_cast<char>('a' + (n + i) % 26);
        const std::string file = pfh_bytes::completed(h, body);
        char name[32];
        std::snprintf(name, sizeof name, "/%08X.PFH", n);
        if (!write(argv[3] + std::string(name), file)) {
            std::perror(argv[3]);
            return 1;
        }
        directory += file.substr(0, h.size()) + header_of(count + n);
    }
    if (!write(argv[4], directory)) {
        std::perror(argv[4]);
        return 1;
    }
    return 0;
}
