// make_samples: writes the bundled sample files into a folder, the same bytes
// on every run and every host:
//
//   PFHDIR.PFH  a directory file of PFH headers back to back (for pfhsplit),
//               large enough for three archive files
//   FILES.DIR   a directory file of 114-byte records (for wzlist)
//   CALLS.CL    a call log of 7-byte records (for callshow)
//   WZ.LOG      an upload log with CR LF line ends (for upavg)
//
// Usage: make_samples FOLDER
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pfh/pfh.h"

namespace {

// Builds four sample files from fixed tables, loop counters and one seeded generator. main owns
// the single Random and passes it by reference from builder to builder, so adding, removing or
// reordering a draw changes what is drawn after it, in later files too. Headers go straight to a
// stream through pfh_write_header; the other three files are assembled in a string and handed to
// write_file. Failures come back as false and become the exit status.
constexpr std::uint32_t kFirstTime = 1798761600;  // 1 Jan 2027 00:00:00 UTC
constexpr int kHeaders = 360;

// A small deterministic generator, so the samples never change.
class Random {
  public:
    // The unsigned state wraps modulo 2^32, the same on every host. The low eight bits are dropped
    // because they repeat in short cycles in such a generator, so results lie between 0 and
    // 16777215.
    std::uint32_t next() {
        state_ = state_ * 1103515245u + 12345u;
        return state_ >> 8;
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }

  private:
    std::uint32_t state_ = 20261220;
};

// Made-up call signs.
constexpr std::array kCalls = {"N0CALL", "N1TEST", "G9XAA",  "DL9XBB", "VK9XCC", "JA9XDD", "F9XEE",
                               "K9XFF",  "PA9XGG", "ZL9XHH", "EA9XJJ", "SM9XKK", "ON9XLL", "I9XMM",
                               "VE9XNN", "W9XPP",  "G9XRR",  "LU9XSS", "PY9XTT", "ZS9XUU"};
constexpr std::array kTopics = {
    "Satellite news bulletin", "Orbital elements", "Satellite schedule", "Ground station log", "Telemetry dump",
    "Orbit prediction",        "QSL information",  "Antenna notes",      "Digipeater status",  "Whole orbit data"};
constexpr std::array kExtensions = {"TXT", "KEP", "BIN", "LOG", "ZIP"};

std::string name_for(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "BUL%05d", 1200 + i);
    return name;
}

bool write_directory(const std::string& path, Random& random) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    bool ok = true;
    for (int i = 0; i < kHeaders; ++i) {
        // The fields below point into these locals, so the strings, expiry and priority must stay
        // alive and unchanged until pfh_write_header returns.
        const std::string name = name_for(i);
        const std::string title =
            std::string(kTopics[random.below(kTopics.size())]) + " no. " + std::to_string(100 + i);
        const std::string keywords = "SATELLITE BULLETIN " + std::string(kExtensions[i % kExtensions.size()]);
        const std::string user_filename = name + ".txt";
        // This is 30 to 89 days after kFirstTime. The upload times below end about 15 days after
        // it, so none is past its expiry.
        const std::uint32_t expiry = kFirstTime + 86400u * (30 + random.below(60));
        const std::uint8_t priority = static_cast<std::uint8_t>(random.below(4));
        pfh_fields f;
        // Must come before the assignments, since keywords and user_filename are set only in some
        // rounds: header 0 gets both, 1 neither, 2 only keywords, 5 only user_filename.
        pfh_clear_fields(&f);
        f.file_number = 0x1A00u + static_cast<std::uint32_t>(i);
        f.file_name = name.c_str();
        f.file_extension = kExtensions[i % kExtensions.size()];
        f.file_size = static_cast<std::int32_t>(200 + random.below(40000));
        f.create_date = kFirstTime + 3600u * static_cast<std::uint32_t>(i);
        f.last_modified = f.create_date + random.below(3600);
        f.upload_time = f.last_modified + random.below(7200);
        f.file_type = static_cast<std::uint8_t>(random.below(16));
        f.body_checksum = static_cast<std::uint16_t>(random.next());
        f.header_checksum = static_cast<std::uint16_t>(random.next());
        f.source = kCalls[random.below(kCalls.size())];
        f.destination = i % 3 == 0 ? "ALL" : kCalls[random.below(kCalls.size())];
        f.expiry_time = &expiry;
        f.priority = &priority;
        f.title = title.c_str();
        if (i % 2 == 0) f.keywords = keywords.c_str();
        if (i % 5 == 0) f.user_filename = user_filename.c_str();
        // The call stands before ok, so later headers are still attempted after a failure, yet the
        // failure is remembered.
        ok = pfh_write_header(&f, out) == 0 && ok;
    }
    // The stream is closed even after a failure, and the result counts because buffered bytes may
    // be written only now.
    return std::fclose(out) == 0 && ok;
}

// Stores the low byte first whatever the host's byte order: 0x2B03 becomes 03 2B 00 00.
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A text area of `width` bytes: the text, then zero bytes.
void put_area(std::string& s, const std::string& text, std::size_t width) {
    // Cutting at width - 1 keeps at least one zero byte at the end; N0CALL in 20 bytes is followed
    // by 14 zeros.
    std::string area = text.substr(0, width - 1);
    area.resize(width, '\0');
    s += area;
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

// Each record is 4 + 4 + 40 + 20 + 40 + 4 + 2 = 114 bytes with no separator, so a changed width
// shifts all later records.
std::string directory_records(Random& random) {
    std::string s;
    for (int i = 0; i < 24; ++i) {
        const std::string title = std::string(kTopics[random.below(kTopics.size())]) + " " + std::to_string(2027) +
                                  "/" + std::to_string(i + 1);
        put32(s, 0x2B00u + static_cast<std::uint32_t>(i) * 3);
        put32(s, 100 + random.below(i % 7 == 6 ? 2000000 : 90000));
        put_area(s, title, 40);
        put_area(s, kCalls[random.below(kCalls.size())], 20);
        put_area(s, i % 4 == 0 ? "ALL" : kCalls[random.below(kCalls.size())], 40);
        // The drawn part stays below the step of 5400 seconds, so times rise from record to
        // record.
        put32(s, kFirstTime + 5400u * static_cast<std::uint32_t>(i) + random.below(3600));
        s += std::string(2, '\0');
    }
    return s;
}

std::string call_log(Random& random) {
    std::string s;
    for (int i = 0; i < 37; ++i) {
        std::string call = kCalls[random.below(kCalls.size())];
        call.resize(7, '\0');
        s += call;
    }
    return s;
}

std::string upload_log(Random& random) {
    std::string s;
    std::uint32_t minute = 0;
    for (int i = 0; i < 40; ++i) {
        minute += 3 + random.below(40);
        char stamp[16];
        // minute grows past a full day and the hour wraps at 24: minute 1500 prints as 01:00.
        std::snprintf(stamp, sizeof stamp, "%02u:%02u:%02u", minute / 60 % 24, minute % 60, random.below(60));
        const std::string call = kCalls[random.below(kCalls.size())];
        s += std::string(stamp) + " Connected to " + call + "\r\n";
        // Entries 5, 11, 17 and so on end here without a throughput line, and so take one draw
        // fewer.
        if (i % 6 == 5) {
            s += std::string(stamp) + " Upload aborted by " + call + "\r\n";
            continue;
        }
        s += std::string(stamp) + " Upload of " + name_for(i) + ".TXT complete\r\n";
        s += std::string(stamp) + " Throughput : " + std::to_string(400 + random.below(1200)) + " bytes/sec\r\n";
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    Random random;
    // The && chain fixes the order of the draws and skips the remaining files once one fails. The
    // folder must already exist, as fopen creates none.
    const bool ok = write_directory(dir + "/PFHDIR.PFH", random) &&
                    write_file(dir + "/FILES.DIR", directory_records(random)) &&
                    write_file(dir + "/CALLS.CL", call_log(random)) && write_file(dir + "/WZ.LOG", upload_log(random));
    if (!ok) {
        std::fprintf(stderr, "make_samples: cannot write the samples into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
