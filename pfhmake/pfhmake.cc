// pfhmake: makes a PFH file from a body: a header written from the options,
// the body's bytes behind it, and the header completed with the file's size,
// last-modified time, body offset and both checksums.
//
// The file is written under a temporary name in OUTPUT's folder and put in
// place only when it is complete, so a failure leaves no half-made file; an
// existing OUTPUT is replaced only with --force.
//
// Exit statuses: 0 the file was made; 1 the body could not be read, OUTPUT
// exists, or the file could not be written; 2 a usage error or a bad option
// value (nothing is written then).
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "pfh/pfh.h"
#include "pfhtools/version.h"

namespace {

constexpr int kMade = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr std::size_t kMaxText = 255;

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: pfhmake [OPTION]... BODY OUTPUT\n"
                 "Make the PFH file OUTPUT: a header from the options, then the bytes of BODY.\n"
                 "\n"
                 "  -n, --number=N            file number (decimal, or hexadecimal after 0x) [0]\n"
                 "      --name=NAME           file name, up to 8 characters [BODY's, cut to 8]\n"
                 "      --extension=EXT       file extension, up to 3 characters [BODY's, cut to 3]\n"
                 "  -t, --type=N              file type, 0 to 255 [0]\n"
                 "      --create=TIME         create date [BODY's modification time]\n"
                 "      --upload=TIME         upload time [not set]\n"
                 "  -s, --source=CALL         source\n"
                 "  -d, --destination=CALL    destination\n"
                 "  -e, --expiry=TIME         expiry time\n"
                 "  -p, --priority=N          priority, 0 to 255\n"
                 "  -c, --compression=N       compression type, 0 to 255\n"
                 "  -m, --message-type=C      message type, one character\n"
                 "  -b, --bid=TEXT            BID\n"
                 "  -T, --title=TEXT          title\n"
                 "  -k, --keywords=TEXT       keywords\n"
                 "  -D, --description=TEXT    body description\n"
                 "      --compression-info=TEXT  compression info\n"
                 "  -u, --user-filename=NAME  user file name [BODY's file name]\n"
                 "  -f, --force               replace OUTPUT if it exists\n"
                 "  -h, --help                show this help and end\n"
                 "  -V, --version             show the version and end\n"
                 "\n"
                 "TIME is seconds since 1970-01-01 00:00:00 UTC, or a UTC date YYYY-MM-DD,\n"
                 "optionally followed by THH:MM:SS or ' HH:MM:SS'. Texts are at most 255 bytes.\n"
                 "Exit status: 0 made, 1 a file could not be read or written, 2 a bad option.\n");
}

[[noreturn]] void bad(const char* option, const char* value, const char* why) {
    std::fprintf(stderr, "pfhmake: bad value for --%s: '%s': %s\n", option, value, why);
    std::exit(kUsage);
}

std::optional<std::uint64_t> parse_number(std::string_view s, std::uint64_t max) {
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > max) return std::nullopt;
    }
    return v;
}

std::uint8_t byte_value(const char* option, const char* value) {
    const auto v = parse_number(value, 255);
    if (!v) bad(option, value, "not a number from 0 to 255");
    return static_cast<std::uint8_t>(*v);
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

unsigned days_in_month(unsigned y, unsigned m) {
    constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// Seconds since 1970 UTC, or a date "YYYY-MM-DD[ HH:MM:SS]" in UTC; the
// value must fit the header's unsigned 32 bits.
std::uint32_t time_value(const char* option, const char* value) {
    if (const auto v = parse_number(value, 0xFFFFFFFFu)) return static_cast<std::uint32_t>(*v);
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int used = 0;
    const std::size_t len = std::strlen(value);
    const bool date_only = std::sscanf(value, "%4u-%2u-%2u%n", &y, &mo, &d, &used) == 3 &&
                           static_cast<std::size_t>(used) == len;
    const bool date_time = !date_only &&
                           (std::sscanf(value, "%4u-%2u-%2uT%2u:%2u:%2u%n", &y, &mo, &d, &h, &mi, &s, &used) == 6 ||
                            std::sscanf(value, "%4u-%2u-%2u %2u:%2u:%2u%n", &y, &mo, &d, &h, &mi, &s, &used) == 6) &&
                           (static_cast<std::size_t>(used) == len ||
                            (static_cast<std::size_t>(used) + 1 == len && value[used] == 'Z'));
    if (!date_only && !date_time) bad(option, value, "not a number of seconds or a date YYYY-MM-DD[THH:MM:SS]");
    if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || s > 59) {
        bad(option, value, "no such date or time");
    }
    const std::int64_t t = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    if (t < 0 || t > 0xFFFFFFFFll) bad(option, value, "outside 1970-01-01 to 2106-02-07 06:28:15");
    return static_cast<std::uint32_t>(t);
}

const char* text_value(const char* option, const char* value, std::size_t max = kMaxText) {
    if (std::strlen(value) > max) {
        char why[48];
        std::snprintf(why, sizeof why, "longer than %zu bytes", max);
        bad(option, value, why);
    }
    return value;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

struct Options {
    pfh_fields fields{};
    std::uint32_t expiry = 0;
    std::uint8_t priority = 0, compression = 0;
    char message_type = 0;
    bool create_set = false;
    bool force = false;
};

// The temporary file while it exists, for a signal to remove it.
std::array<char, 4096> temp_path{};
volatile std::sig_atomic_t temp_exists = 0;

extern "C" void on_ending_signal(int signo) {
    if (temp_exists != 0) unlink(temp_path.data());
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

int fail(const std::string& what, const std::string& path, int error) {
    std::fprintf(stderr, "pfhmake: %s %s: %s\n", what.c_str(), path.c_str(), std::strerror(error));
    return kFailed;
}

// Writes the header and the body into `out` and completes the header.
bool write_file(const pfh_fields& fields, std::FILE* body, std::FILE* out) {
    if (pfh_write_header(&fields, out) != 0) return false;
    std::array<char, 65536> buf{};
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), body)) > 0;) {
        if (std::fwrite(buf.data(), 1, n, out) != n) return false;
    }
    if (std::ferror(body) != 0 || std::fflush(out) != 0 || std::ferror(out) != 0) return false;
    return pfh_finish_header(out) == 0 && std::fflush(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    enum { kName = 256, kExtension, kCreate, kUpload, kCompressionInfo };
    static const option kOptions[] = {
        {"number", required_argument, nullptr, 'n'},
        {"name", required_argument, nullptr, kName},
        {"extension", required_argument, nullptr, kExtension},
        {"type", required_argument, nullptr, 't'},
        {"create", required_argument, nullptr, kCreate},
        {"upload", required_argument, nullptr, kUpload},
        {"source", required_argument, nullptr, 's'},
        {"destination", required_argument, nullptr, 'd'},
        {"expiry", required_argument, nullptr, 'e'},
        {"priority", required_argument, nullptr, 'p'},
        {"compression", required_argument, nullptr, 'c'},
        {"message-type", required_argument, nullptr, 'm'},
        {"bid", required_argument, nullptr, 'b'},
        {"title", required_argument, nullptr, 'T'},
        {"keywords", required_argument, nullptr, 'k'},
        {"description", required_argument, nullptr, 'D'},
        {"compression-info", required_argument, nullptr, kCompressionInfo},
        {"user-filename", required_argument, nullptr, 'u'},
        {"force", no_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    Options o;
    pfh_clear_fields(&o.fields);
    pfh_fields& f = o.fields;
    for (int c; (c = getopt_long(argc, argv, "n:t:s:d:e:p:c:m:b:T:k:D:u:fhV", kOptions, nullptr)) != -1;) {
        switch (c) {
            case 'n': {
                const auto v = parse_number(optarg, 0xFFFFFFFFu);
                if (!v) bad("number", optarg, "not a number from 0 to 4294967295");
                f.file_number = static_cast<std::uint32_t>(*v);
                break;
            }
            case kName: f.file_name = text_value("name", optarg, 8); break;
            case kExtension: f.file_extension = text_value("extension", optarg, 3); break;
            case 't': f.file_type = byte_value("type", optarg); break;
            case kCreate:
                f.create_date = time_value("create", optarg);
                o.create_set = true;
                break;
            case kUpload: f.upload_time = time_value("upload", optarg); break;
            case 's': f.source = text_value("source", optarg); break;
            case 'd': f.destination = text_value("destination", optarg); break;
            case 'e':
                o.expiry = time_value("expiry", optarg);
                f.expiry_time = &o.expiry;
                break;
            case 'p':
                o.priority = byte_value("priority", optarg);
                f.priority = &o.priority;
                break;
            case 'c':
                o.compression = byte_value("compression", optarg);
                f.compression_type = &o.compression;
                break;
            case 'm':
                if (std::strlen(optarg) != 1) bad("message-type", optarg, "not one character");
                o.message_type = optarg[0];
                f.mbl_message_type = &o.message_type;
                break;
            case 'b': f.bid = text_value("bid", optarg); break;
            case 'T': f.title = text_value("title", optarg); break;
            case 'k': f.keywords = text_value("keywords", optarg); break;
            case 'D': f.body_description = text_value("description", optarg); break;
            case kCompressionInfo: f.compression_info = text_value("compression-info", optarg); break;
            case 'u': f.user_filename = text_value("user-filename", optarg); break;
            case 'f': o.force = true; break;
            case 'h': usage(stdout); return kMade;
            case 'V': std::printf("pfhmake %s\n", pfhtools::kVersion); return kMade;
            default: usage(stderr); return kUsage;
        }
    }
    if (argc - optind != 2) {
        usage(stderr);
        return kUsage;
    }
    const std::string body_path = argv[optind];
    const std::string out_path = argv[optind + 1];

    // Defaults from the body's file name: name and extension cut to what the
    // header holds, the user file name whole (at most 255 bytes).
    const std::string body_name = base_name(body_path);
    const std::size_t dot = body_name.find_last_of('.');
    const std::string stem = body_name.substr(0, dot == std::string::npos || dot == 0 ? body_name.size() : dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : body_name.substr(dot + 1);
    const std::string user_name = body_name.substr(0, kMaxText);
    if (f.file_name == nullptr) f.file_name = stem.c_str();
    if (f.file_extension == nullptr) f.file_extension = ext.c_str();
    if (f.user_filename == nullptr) f.user_filename = user_name.c_str();

    std::FILE* body = std::fopen(body_path.c_str(), "rb");
    if (body == nullptr) return fail("cannot read", body_path, errno);
    struct stat st {};
    if (fstat(fileno(body), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(body);
        return fail("cannot read", body_path, S_ISDIR(st.st_mode) ? EISDIR : errno);
    }
    if (!o.create_set) f.create_date = static_cast<std::uint32_t>(st.st_mtime);
    if (!o.force && access(out_path.c_str(), F_OK) == 0) {
        std::fclose(body);
        std::fprintf(stderr, "pfhmake: %s exists already (use --force to replace it)\n", out_path.c_str());
        return kFailed;
    }

    // A file size limit makes a write fail (and the temporary file go)
    // rather than end the program; so do the usual ending signals.
    std::signal(SIGXFSZ, SIG_IGN);
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signo, on_ending_signal);
    std::string temp = folder_of(out_path) + "/." + base_name(out_path) + ".XXXXXX";
    if (temp.size() >= temp_path.size()) {
        std::fclose(body);
        return fail("cannot write", out_path, ENAMETOOLONG);
    }
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        std::fclose(body);
        return fail("cannot write in the folder of", out_path, errno);
    }
    std::memcpy(temp_path.data(), temp.c_str(), temp.size() + 1);
    temp_exists = 1;
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* out = fdopen(fd, "w+b");
    bool ok = out != nullptr && write_file(f, body, out);
    const int error = errno != 0 ? errno : EIO;
    std::fclose(body);
    if (out != nullptr) ok = std::fclose(out) == 0 && ok;
    else close(fd);
    if (ok) {
        // Without --force, link() refuses an OUTPUT that appeared meanwhile.
        ok = o.force ? std::rename(temp.c_str(), out_path.c_str()) == 0
                     : link(temp.c_str(), out_path.c_str()) == 0 && unlink(temp.c_str()) == 0;
        temp_exists = 0;
        if (!ok) {
            const int e = errno;
            unlink(temp.c_str());
            return e == EEXIST ? fail("cannot replace", out_path, e) : fail("cannot write", out_path, e);
        }
        return kMade;
    }
    unlink(temp.c_str());
    temp_exists = 0;
    return fail("cannot write", out_path, error);
}
