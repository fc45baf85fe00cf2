// wzlist: prints a directory file as a table, one row per entry, followed by
// the number of entries listed.
//
// A directory file is a plain sequence of 114-byte records, little-endian,
// with no header and no trailer; a partial record at the end is ignored:
//
//   offset  width  field        use
//   0       4      file_number  shown in hexadecimal ("File")
//   4       4      size         signed, shown in decimal ("Size")
//   8       40     title        text ended by a zero byte; 33 characters shown
//   48      20     from         text ended by a zero byte; 8 characters shown
//   68      40     to           text ended by a zero byte; 8 characters shown
//   108     4      time         unsigned seconds since 1970 UTC ("Date", "Time")
//   112     2      reserved     never read
//
// No text area is read past its zero byte or past what its column shows.
//
// Exit statuses: 255 (-1) without an argument, or when the file could not be
// closed or standard output could not be written; 254 (-2) when the file
// cannot be opened; 0 otherwise.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kRecordSize = 114;
constexpr std::size_t kTitleOffset = 8;
constexpr std::size_t kFromOffset = 48;
constexpr std::size_t kToOffset = 68;
constexpr std::size_t kTimeOffset = 108;
constexpr int kNoArgument = -1;
constexpr int kCannotOpen = -2;
constexpr int kWriteFailed = -1;
constexpr std::string_view kRule =
    "-------------------------------------------------------------------------------";
static_assert(kRule.size() == 79);

// `time_stamp` holds the text of the row being printed; ptime fills it.
char time_stamp[12];

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

const char* text_at(const std::array<std::uint8_t, kRecordSize>& record, std::size_t offset) {
    return reinterpret_cast<const char*>(record.data() + offset);
}

}  // namespace

// The date and time column of a time: "dd/mm hh:mm" in UTC. The whole
// unsigned 32-bit range is shown (1970 to 2106).
char* ptime(std::uint32_t t) {
    const std::uint32_t days = t / 86400;
    const std::uint32_t secs = t % 86400;
    // Day of the month and month from the days since 1970-01-01, counting in
    // 400-year eras that begin on 1 March.
    const std::uint32_t z = days + 719468;
    const std::uint32_t day_of_era = z % 146097;
    const std::uint32_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::uint32_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::uint32_t shifted_month = (5 * day_of_year + 2) / 153;  // 0 is March
    const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    // "%02d/%02d %02d:%02d": day, month, hour, minute.
    const std::array<unsigned, 4> fields = {day, month, secs / 3600, secs / 60 % 60};
    constexpr std::array<char, 4> kAfter = {'/', ' ', ':', '\0'};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        time_stamp[3 * i] = static_cast<char>('0' + fields[i] / 10);
        time_stamp[3 * i + 1] = static_cast<char>('0' + fields[i] % 10);
        time_stamp[3 * i + 2] = kAfter[i];
    }
    return time_stamp;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: wzlist <filename.dir>\n");
        return kNoArgument;
    }
    const char* path = argv[1];
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::printf("File <%s> does not exist.\n", path);
        return kCannotOpen;
    }

    std::printf("\n** Directory of '%s' **\n\n", path);
    std::printf("  File   From     To       Date  Time    Size            Title\n");
    std::printf("%.*s\n", static_cast<int>(kRule.size()), kRule.data());

    std::array<std::uint8_t, kRecordSize> record{};
    long count = 0;
    while (std::fread(record.data(), 1, record.size(), file) == record.size()) {
        std::printf("%8lx %-8.8s %-8.8s %-11.11s %6ld %-.33s\n",
                    static_cast<unsigned long>(le32(record.data())), text_at(record, kFromOffset),
                    text_at(record, kToOffset), ptime(le32(record.data() + kTimeOffset)),
                    static_cast<long>(static_cast<std::int32_t>(le32(record.data() + 4))),
                    text_at(record, kTitleOffset));
        ++count;
    }
    std::printf("\n  %ld entries listed.\n", count);

    const int closed = std::fclose(file) == 0 ? 0 : -1;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "wzlist: cannot write standard output: %s\n", std::strerror(errno));
        return kWriteFailed;
    }
    return closed;
}
