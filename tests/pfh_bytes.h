// pfh_bytes.h: building PFH headers as byte strings, for tests.
#ifndef TESTS_PFH_BYTES_H_
#define TESTS_PFH_BYTES_H_

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace pfh_bytes {

inline std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// One item: id (low byte first), length byte, data.
inline std::string item(std::uint16_t id, const std::string& data) {
    std::string s;
    s.push_back(static_cast<char>(id & 0xFF));
    s.push_back(static_cast<char>(id >> 8));
    s.push_back(static_cast<char>(data.size()));
    return s + data;
}

inline std::string le32(std::uint32_t v) {
    return bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
                  static_cast<int>(v >> 24)});
}

inline std::string le16(unsigned v) { return bytes({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8)}); }

// The sum of the bytes of `s`, in 16 bits: a PFH checksum.
inline unsigned sum16(const std::string& s) {
    unsigned sum = 0;
    for (char c : s) sum = (sum + static_cast<unsigned char>(c)) & 0xFFFF;
    return sum;
}

inline const std::string kMagic = bytes({0xAA, 0x55});
inline const std::string kTerminator = bytes({0, 0, 0});

// The magic, the items and the terminator item.
inline std::string header(std::initializer_list<std::string> items) {
    std::string s = kMagic;
    for (const std::string& i : items) s += i;
    return s + kTerminator;
}

// A well-formed header of exactly `length` bytes (5, or 8 and more), whose
// items have the id 0x30 and data bytes `fill`.
inline std::string header_of_length(std::size_t length, char fill = 'x') {
    std::string s = kMagic;
    std::size_t left = length - 5;
    while (left > 0) {
        std::size_t data = 255;
        if (left <= 258) {
            data = left - 3;
        } else if (left < 261) {
            data = left - 6;  // leaves room for one empty item
        }
        s += item(0x30, std::string(data, fill));
        left -= 3 + data;
    }
    return s + kTerminator;
}

// `h`, a header holding items 4, 9, 10 and 11 with data of 4, 2, 2 and 2
// bytes, with the file size, the body offset and both checksums right for
// `body`, then `body`. The first item of each id is set.
inline std::string completed(std::string h, const std::string& body) {
    const auto set = [&h](std::uint16_t id, const std::string& data) {
        for (std::size_t p = 2; p + 3 <= h.size(); p += 3 + static_cast<unsigned char>(h[p + 2])) {
            const unsigned at = static_cast<unsigned char>(h[p]) | static_cast<unsigned char>(h[p + 1]) << 8;
            if (at == id) {
                if (static_cast<unsigned char>(h[p + 2]) >= data.size()) h.replace(p + 3, data.size(), data);
                return;
            }
        }
    };
    set(4, le32(static_cast<std::uint32_t>(h.size() + body.size())));
    set(11, le16(static_cast<unsigned>(h.size())));
    set(9, le16(sum16(body)));
    set(10, le16(sum16(h)));
    return h + body;
}

// A real file holding `content`, opened for reading and writing, at offset 0.
inline std::FILE* file_with(const std::string& content) {
    std::FILE* f = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), f);
    std::fflush(f);
    std::rewind(f);
    return f;
}

}  // namespace pfh_bytes

#endif  // TESTS_PFH_BYTES_H_
