// make_big: writes large inputs for the benchmarks.
//
//   make_big pfhdir BYTES HEADER_LENGTH FILE   headers of one length back to back
//   make_big dir COUNT FILE                    114-byte directory records
//   make_big calls COUNT FILE                  7-byte call log records
//   make_big log BYTES FILE                    an upload log with CR LF lines
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pfh/coding.h"
#include "tests/pfh_bytes.h"

namespace {

void put32(std::string& s, std::uint32_t v) {
    std::uint8_t b[4];
    pfh_coding::encode32(b, v);
    s.append(reinterpret_cast<const char*>(b), sizeof b);
}

bool write_repeated(const char* path, std::size_t total, std::string (*piece)(std::size_t, std::size_t),
                    std::size_t arg) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    std::size_t written = 0;
    for (std::size_t i = 0; written < total; ++i) {
        const std::string p = piece(i, arg);
        if (std::fwrite(p.data(), 1, p.size(), f) != p.size()) return false;
        written += p.size();
    }
    return std::fclose(f) == 0;
}

std::string header_piece(std::size_t i, std::size_t length) {
    return pfh_bytes::header_of_length(length, static_cast<char>('a' + i % 26));
}

std::string record_piece(std::size_t i, std::size_t) {
    std::string r;
    put32(r, static_cast<std::uint32_t>(i));
    put32(r, static_cast<std::uint32_t>(i * 37 % 1000000));
    std::string title = "Bulletin number " + std::to_string(i);
    title.resize(40, '\0');
    std::string from = "N0CALL";
    from.resize(20, '\0');
    std::string to = "ALL";
    to.resize(40, '\0');
    r += title + from + to;
    put32(r, 1798761600u + static_cast<std::uint32_t>(i) * 61);
    return r + std::string(2, '\0');
}

std::string call_piece(std::size_t i, std::size_t) {
    std::string c = "K" + std::to_string(i % 100000);
    c.resize(7, '\0');
    return c;
}

std::string log_piece(std::size_t i, std::size_t) {
    return "12:00:01 Connected to N0CALL\r\n12:00:05 Upload of BUL" + std::to_string(i) +
           ".TXT complete\r\n12:00:05 Throughput : " + std::to_string(400 + i % 1200) + " bytes/sec\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "pfhdir") == 0) {
        return write_repeated(argv[4], std::strtoull(argv[2], nullptr, 10), header_piece,
                              std::strtoull(argv[3], nullptr, 10)) ? 0 : 1;
    }
    if (argc >= 4) {
        const std::size_t n = std::strtoull(argv[2], nullptr, 10);
        if (std::strcmp(argv[1], "dir") == 0) return write_repeated(argv[3], n * 114, record_piece, 0) ? 0 : 1;
        if (std::strcmp(argv[1], "calls") == 0) return write_repeated(argv[3], n * 7, call_piece, 0) ? 0 : 1;
        if (std::strcmp(argv[1], "log") == 0) return write_repeated(argv[3], n, log_piece, 0) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: make_big pfhdir BYTES HEADER_LENGTH FILE | dir COUNT FILE | calls COUNT FILE | log BYTES FILE\n");
    return 2;
}
