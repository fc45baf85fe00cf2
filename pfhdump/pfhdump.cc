// pfhdump: shows the PFH headers in files, item by item, and checks single
// PFH files.
//
// A file is read as one of two kinds:
//   - a single PFH file: a header, then the file's body. The items that
//     header completion sets are checked: "file size" against the file's
//     length, "body offset" against the header's length, and both checksums
//     recomputed (16-bit sums of the body's bytes, and of the header's with
//     the header checksum's data taken as 0);
//   - a directory: headers stored back to back (PFHDIR.PFH, the archive
//     files of pfhsplit). Stretches that are not headers are reported with
//     their offsets and stepped over.
// Unless told, a file is a directory when another header follows right
// behind its first one and the first header's file size is not the file's
// length; otherwise it is a single PFH file.
//
// Exit statuses: 0 every file was read and is intact; 1 some file is damaged
// or fails a check; 2 a usage error, or a file could not be opened or read.
#include <getopt.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pfh/pfh.h"
#include "pfhtools/version.h"

namespace {

constexpr int kIntact = 0;
constexpr int kDamaged = 1;
constexpr int kTrouble = 2;

constexpr std::size_t kNameColumn = 17;

enum class Kind { guess, single, directory };

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
struct FreeBlock {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Header = std::unique_ptr<std::uint8_t, FreeBlock>;

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: pfhdump [OPTION]... FILE...\n"
                 "Show the PFH headers in each FILE item by item, and check single PFH files.\n"
                 "\n"
                 "  -s, --single      read every FILE as a single PFH file (a header, then a body)\n"
                 "  -d, --directory   read every FILE as headers stored back to back\n"
                 "  -h, --help        show this help and end\n"
                 "  -V, --version     show the version and end\n"
                 "\n"
                 "Exit status: 0 every file intact, 1 a file damaged or failing a check,\n"
                 "2 a usage error or a file that could not be read.\n");
}

std::uint32_t le(const std::uint8_t* p, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = v << 8 | p[i];
    return v;
}

// The header's items, one line each, up to the terminator item.
void show_items(const std::uint8_t* header) {
    const std::uint8_t* p = header + 2;
    for (;;) {
        const auto id = static_cast<std::uint16_t>(le(p, 2));
        const unsigned length = p[2];
        if (id == 0 && length == 0) return;
        std::array<char, PFH_TEXT_SIZE> text{};
        pfh_item_text(id, length, p + 3, text.data());
        const char* name = pfh_item_name(id);
        std::string label = name != nullptr ? name : "";
        if (name == nullptr) {
            char unknown[16];
            std::snprintf(unknown, sizeof unknown, "item 0x%04x", id);
            label = unknown;
        }
        std::printf("  %-*s %s\n", static_cast<int>(kNameColumn), label.c_str(), text.data());
        p += 3 + length;
    }
}

// A stored number item of `width` bytes, or -1 when it is missing or short.
long stored(const std::uint8_t* header, std::uint16_t id, std::size_t width) {
    std::array<std::uint8_t, 4> b{};
    if (pfh_get_item(id, header, static_cast<unsigned>(width), b.data()) != 0) return -1;
    return static_cast<long>(le(b.data(), width));
}

// One line of the checks; true when it holds.
bool check(const char* what, long have, long want, bool hex) {
    const char* format = hex ? "  %-*s %s (stored 0x%lx, computed 0x%lx)\n" : "  %-*s %s (stored %ld, computed %ld)\n";
    if (have < 0) {
        std::printf("  %-*s MISSING\n", static_cast<int>(kNameColumn), what);
        return false;
    }
    std::printf(format, static_cast<int>(kNameColumn), what, have == want ? "ok" : "BAD", have, want);
    return have == want;
}

int dump_single(const char* path, std::FILE* f) {
    std::int16_t length = 0;
    std::rewind(f);
    Header block(pfh_read_header(f, &length));
    if (!block) {
        std::printf("%s: not a PFH file (no header at its start)\n", path);
        return kDamaged;
    }
    const std::uint8_t* h = block.get();
    const auto h_len = static_cast<std::size_t>(length);
    std::fseek(f, 0, SEEK_END);
    const long file_length = std::ftell(f);
    std::fseek(f, static_cast<long>(h_len), SEEK_SET);
    std::uint16_t body_sum = 0;
    std::array<std::uint8_t, 65536> buf{};
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;) {
        for (std::size_t i = 0; i < n; ++i) body_sum = static_cast<std::uint16_t>(body_sum + buf[i]);
    }
    if (std::ferror(f) != 0) {
        std::fprintf(stderr, "pfhdump: %s: %s\n", path, std::strerror(errno));
        return kTrouble;
    }
    std::string copy(reinterpret_cast<const char*>(h), h_len);
    auto* c = reinterpret_cast<std::uint8_t*>(copy.data());
    const std::array<std::uint8_t, 2> zero{};
    pfh_put_item(10, c, 2, zero.data());
    std::uint16_t header_sum = 0;
    for (std::size_t i = 0; i < h_len; ++i) header_sum = static_cast<std::uint16_t>(header_sum + c[i]);

    std::printf("%s: PFH file, header %zu bytes, body %ld bytes\n", path, h_len,
                file_length - static_cast<long>(h_len));
    show_items(h);
    std::printf("  checks:\n");
    bool intact = check("file size", stored(h, 4, 4), file_length, false);
    intact = check("body offset", stored(h, 11, 2), static_cast<long>(h_len), false) && intact;
    intact = check("body checksum", stored(h, 9, 2), body_sum, true) && intact;
    intact = check("header checksum", stored(h, 10, 2), header_sum, true) && intact;
    std::printf("%s: %s\n", path, intact ? "intact" : "DAMAGED");
    return intact ? kIntact : kDamaged;
}

int dump_directory(const char* path, std::FILE* f) {
    std::rewind(f);
    std::printf("%s: directory of PFH headers\n", path);
    long headers = 0;
    long skipped_at = -1;
    long skipped = 0;
    bool damaged = false;
    const auto flush_skipped = [&] {
        if (skipped > 0) {
            std::printf("%s: offset %ld: %ld bytes that are not a header, skipped\n", path, skipped_at, skipped);
            damaged = true;
        }
        skipped = 0;
    };
    while (std::feof(f) == 0) {
        const long before = std::ftell(f);
        std::int16_t length = 0;
        Header h(pfh_next_header(f, &length));
        if (h) {
            flush_skipped();
            std::printf("header %ld at offset %ld, %d bytes\n", ++headers, before, length);
            show_items(h.get());
            continue;
        }
        const long after = std::ftell(f);
        if (after > before) {
            if (skipped == 0) skipped_at = before;
            skipped += after - before;
            continue;
        }
        if (std::feof(f) != 0) break;
        flush_skipped();
        if (std::ferror(f) != 0) {
            std::fprintf(stderr, "pfhdump: %s: %s\n", path, std::strerror(errno));
            return kTrouble;
        }
        std::printf("%s: offset %ld: header cut off or longer than %zu bytes\n", path, before, PFH_MAX_HEADER);
        damaged = true;
        break;
    }
    flush_skipped();
    std::printf("%s: %ld headers, %s\n", path, headers, damaged ? "DAMAGED" : "intact");
    return damaged ? kDamaged : kIntact;
}

// Whether a file looks like headers back to back (see the top of the file).
bool looks_like_directory(std::FILE* f) {
    std::rewind(f);
    std::int16_t length = 0;
    Header h(pfh_read_header(f, &length));
    if (!h) return true;  // read it as a directory, which reports the damage
    std::fseek(f, 0, SEEK_END);
    const long file_length = std::ftell(f);
    std::array<std::uint8_t, 2> next{};
    std::fseek(f, length, SEEK_SET);
    const bool header_follows = std::fread(next.data(), 1, 2, f) == 2 && next[0] == 0xAA && next[1] == 0x55;
    return header_follows && stored(h.get(), 4, 4) != file_length;
}

int dump(const char* path, Kind kind) {
    File f(std::fopen(path, "rb"));
    if (!f) {
        std::fprintf(stderr, "pfhdump: %s: %s\n", path, std::strerror(errno));
        return kTrouble;
    }
    if (kind == Kind::guess) kind = looks_like_directory(f.get()) ? Kind::directory : Kind::single;
    return kind == Kind::directory ? dump_directory(path, f.get()) : dump_single(path, f.get());
}

}  // namespace

int main(int argc, char** argv) {
    static const option kOptions[] = {
        {"single", no_argument, nullptr, 's'},  {"directory", no_argument, nullptr, 'd'},
        {"help", no_argument, nullptr, 'h'},    {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    Kind kind = Kind::guess;
    for (int c; (c = getopt_long(argc, argv, "sdhV", kOptions, nullptr)) != -1;) {
        switch (c) {
            case 's': kind = Kind::single; break;
            case 'd': kind = Kind::directory; break;
            case 'h': usage(stdout); return kIntact;
            case 'V': std::printf("pfhdump %s\n", pfhtools::kVersion); return kIntact;
            default: usage(stderr); return kTrouble;
        }
    }
    if (optind >= argc) {
        usage(stderr);
        return kTrouble;
    }
    int status = kIntact;
    for (int i = optind; i < argc; ++i) {
        const int s = dump(argv[i], kind);
        if (s > status) status = s;
        std::fflush(stdout);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "pfhdump: cannot write standard output: %s\n", std::strerror(errno));
        return kTrouble;
    }
    return status;
}
