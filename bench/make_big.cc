// make_big: writes large inputs for the benchmarks.
//
//   make_big pfhdir BYTES HEADER_LENGTH FILE   headers of one length back to back
//   make_big dir COUNT FILE                    114-byte directory records
//   make_big calls COUNT FILE                  7-byte call log records
//   make_big log BYTES FILE                    an upload log with CR LF lines
//   make_big server COUNT FILE                 a server's directory: COUNT headers
//                                              of 22 items, about 197 bytes each
//   make_big body BYTES FILE                   a body of BYTES varied bytes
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

// COUNT pieces.
bool write_count(const char* path, std::size_t count, std::string (*piece)(std::size_t, std::size_t)) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string p = piece(i, 0);
        if (std::fwrite(p.data(), 1, p.size(), f) != p.size()) return false;
    }
    return std::fclose(f) == 0;
}

// Exactly `total` bytes of pieces, the last one cut.
bool write_exactly(const char* path, std::size_t total, std::string (*piece)(std::size_t, std::size_t)) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    for (std::size_t i = 0, written = 0; written < total; ++i) {
        const std::string p = piece(i, 0);
        const std::size_t n = p.size() < total - written ? p.size() : total - written;
        if (std::fwrite(p.data(), 1, n, f) != n) return false;
        written += n;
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

// A header as a server's directory holds it: the 21 items a server sets on
// every file (numbers, names, the three times, calls, BID, title, keywords,
// user file name) and the terminator, with values that vary from header to
// header so that no formatting meets the same value twice in a row.
std::string server_piece(std::size_t i, std::size_t) {
    using pfh_bytes::item;
    using pfh_bytes::le16;
    using pfh_bytes::le32;
    const auto n = static_cast<std::uint32_t>(i);
    const std::uint32_t upload = 1262304000u + n * 97u % 500000000u;  // 2010 to 2025
    const std::string digits = std::to_string(100000 + i % 900000);
    std::string name = "F" + digits;
    name.resize(8, ' ');
    static const char* const kExtensions[] = {"TXT", "ZIP", "BIN", "JPG"};
    static const char* const kTitles[] = {"Keplerian elements for the week", "Net report",
                                          "QSL list, second half of the year", "Beacon log"};
    static const char* const kKeywords[] = {"keps weekly", "net", "qsl cards", "beacon telemetry"};
    const std::string call = "N" + std::to_string(i % 10) + "CAL" + static_cast<char>('A' + i % 26);
    std::string h = pfh_bytes::kMagic;
    h += item(1, le32(n + 0x100));
    h += item(2, name);
    h += item(3, kExtensions[i % 4]);
    h += item(4, le32(1000 + n * 13 % 1000000));
    h += item(5, le32(upload - 86400));
    h += item(6, le32(upload - 3600));
    h += item(7, std::string(1, '\0'));
    h += item(8, std::string(1, static_cast<char>(i % 16)));
    h += item(9, le16(n * 7 & 0xFFFF));
    h += item(10, le16(n * 11 & 0xFFFF));
    h += item(11, le16(197));
    h += item(16, call);
    h += item(17, call);
    h += item(18, le32(upload));
    h += item(19, std::string(1, static_cast<char>(i % 200)));
    h += item(20, "ALL");
    h += item(24, std::string(1, static_cast<char>(i % 3)));
    h += item(25, std::string(1, static_cast<char>(i % 2)));
    h += item(33, "B" + digits + "_" + call.substr(0, 3));
    h += item(34, kTitles[i % 4]);
    h += item(35, kKeywords[i % 4]);
    h += item(38, "file" + digits + "." + kExtensions[i % 4]);
    return h + pfh_bytes::kTerminator;
}

// 64 KiB of bytes that do not repeat in short runs.
std::string body_piece(std::size_t i, std::size_t) {
    std::string b(65536, '\0');
    std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + 1;
    for (char& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "pfhdir") == 0) {
        return write_repeated(argv[4], std::strtoull(argv[2], nullptr, 10), header_piece,
                              std::strtoull(argv[3], nullptr, 10))
                   ? 0
                   : 1;
    }
    if (argc >= 4) {
        const std::size_t n = std::strtoull(argv[2], nullptr, 10);
        if (std::strcmp(argv[1], "dir") == 0) return write_repeated(argv[3], n * 114, record_piece, 0) ? 0 : 1;
        if (std::strcmp(argv[1], "calls") == 0) return write_repeated(argv[3], n * 7, call_piece, 0) ? 0 : 1;
        if (std::strcmp(argv[1], "log") == 0) return write_repeated(argv[3], n, log_piece, 0) ? 0 : 1;
        if (std::strcmp(argv[1], "body") == 0) return write_exactly(argv[3], n, body_piece) ? 0 : 1;
        if (std::strcmp(argv[1], "server") == 0) return write_count(argv[3], n, server_piece) ? 0 : 1;
    }
    std::fprintf(stderr,
                 "usage: make_big pfhdir BYTES HEADER_LENGTH FILE | dir COUNT FILE | calls COUNT FILE | log BYTES FILE "
                 "| server COUNT FILE | body BYTES FILE\n");
    return 2;
}
