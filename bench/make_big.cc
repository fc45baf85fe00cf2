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

namespace {

void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A header of exactly `length` bytes (5, or 8 and more) with items 0x30.
std::string header(std::size_t length, std::uint32_t number) {
    std::string s = "\xAA\x55";
    s += std::string("\x01\x00\x04", 3);
    put32(s, number);
    std::size_t left = length - s.size() - 3;
    while (left > 0) {
        std::size_t data = left <= 258 ? left - 3 : left < 261 ? left - 6 : 255;
        s += std::string("\x30\x00", 2);
        s.push_back(static_cast<char>(data));
        s += std::string(data, 'h');
        left -= 3 + data;
    }
    return s + std::string(3, '\0');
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

std::string header_piece(std::size_t i, std::size_t length) { return header(length, static_cast<std::uint32_t>(i)); }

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
