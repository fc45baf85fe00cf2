// pfhmake: makes a PFH file from a body: a header written from the options,
// the body's bytes behind it, and the header completed with the file's size,
// last-modified time, body offset and both checksums, as pfh_finish_header
// completes it. The body is read once: summed as it is copied, in large
// reads and writes (cli/copy.h).
//
// BODY is a regular file or "-" (standard input, read to its end); any
// other kind is refused at once, never waited on. OUTPUT is made through
// cli::OutputFile, so a failure or a signal leaves no half-made file; "-"
// makes the file in an unnamed temporary file and then copies it to
// standard output (never to a terminal). What may be replaced, the dates,
// the messages and the exit statuses: man/pfhmake.1.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/write.h"
#include "cli/conventions.h"
#include "cli/copy.h"
#include "cli/escape.h"
#include "cli/output.h"
#include "cli/output_to.h"
#include "cli/single.h"
#include "cli/values.h"
#include "pfh/finish.h"
#include "pfh/format.h"
#include "pfh/pfh.h"
#include "pfhmake/upload_name.h"
#include "reading/input.h"

namespace {

constexpr const char* kProgram = "pfhmake";
constexpr int kMade = 0;
constexpr int kFailed = 1;
constexpr int kUsage = cli::kUsageStatus;
constexpr std::size_t kMaxText = 255;
// The environment variable that gives the default source call sign.
constexpr const char* kCallVariable = "PFH_CALL";
// The longest file the header's signed 32-bit "file size" item can hold.
constexpr std::uint64_t kMaxFile = 0x7FFFFFFF;
// The last second the header's unsigned 32-bit times can hold.
constexpr std::uint64_t kMaxTime = 0xFFFFFFFF;

constexpr const char* kHelp =
    "usage: pfhmake [OPTION]... BODY OUTPUT\n"
    "Make the PFH file OUTPUT: a header from the options, then the bytes of BODY.\n"
    "BODY - reads standard input; OUTPUT - writes the file to standard output.\n"
    "\n"
    "  -n, --number=N            file number, hexadecimal (2b00 or 0x2b00) [0: the\n"
    "                            server assigns one]\n"
    "      --name=NAME           file name, up to 8 characters [BODY's, as the server\n"
    "                            takes it: upper case, A-Z 0-9 _ -, cut to 8]\n"
    "      --extension=EXT       file extension, up to 3 characters [BODY's, so made]\n"
    "  -t, --type=N              file type, 0 to 255 [0]\n"
    "      --create=TIME         create date [BODY's modification time]\n"
    "      --upload=TIME         upload time [not set]\n"
    "  -s, --source=CALL         source call sign [$PFH_CALL]\n"
    "  -d, --destination=CALL    destination\n"
    "  -e, --expiry=TIME         expiry time\n"
    "  -p, --priority=N          priority, 0 to 255\n"
    "      --compression=N       compression type, 0 to 255\n"
    "  -m, --message-type=C      message type, one character\n"
    "  -b, --bid=TEXT            BID\n"
    "  -T, --title=TEXT          title\n"
    "  -k, --keywords=TEXT       keywords\n"
    "  -D, --description=TEXT    body description\n"
    "      --compression-info=TEXT  compression info\n"
    "  -u, --user-filename=NAME  user file name [BODY's file name]\n"
    "  -f, --force               replace OUTPUT if it is a file or a symlink\n"
    "  -h, --help                show this help and end\n"
    "  -V, --version             show the version and end\n"
    "\n"
    "Old spellings, to go in the next release: -c (--compression).\n"
    "TIME is seconds since 1970-01-01 00:00:00 UTC, or a UTC date YYYY-MM-DD,\n"
    "optionally followed by a time THH:MM:SS, ' HH:MM:SS', THH:MM or ' HH:MM'\n"
    "(UTC; the seconds then 00), which a Z may end. Other numbers are decimal,\n"
    "or hexadecimal after 0x. Texts are at most 255 bytes.\n"
    "Exit status: 0 made, 1 a file could not be read or written, 2 a usage error\n"
    "or standard output a terminal.\n";

// Each reader of an option value stores it and returns true, or says why
// the value is bad and returns false.
bool bad(const char* option, const char* value, const std::string& why) {
    cli::bad_value(kProgram, option, value, why);
    return false;
}

bool byte_value(const char* option, const char* value, std::uint8_t* out) {
    const auto v = cli::parse_number(value, 255);
    if (!v) return bad(option, value, v.error);
    *out = static_cast<std::uint8_t>(v.value);
    return true;
}

bool time_value(const char* option, const char* value, std::uint32_t* out) {
    const auto v = cli::parse_time(value);
    if (!v) return bad(option, value, v.error);
    *out = v.value;
    return true;
}

bool text_value(const char* option, const char* value, const char** out, std::size_t max = kMaxText) {
    if (std::strlen(value) > max) return bad(option, value, "longer than " + std::to_string(max) + " bytes");
    *out = value;
    return true;
}

// Why `call` is no call sign, or null: an AX.25 call sign is printable
// ASCII (a blank, a control byte or a byte beyond ASCII would make two
// calls look alike, or act on a terminal).
const char* not_a_call(const char* call) {
    if (std::strlen(call) > kMaxText) return "longer than 255 bytes";
    for (const char* p = call; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x21 || c > 0x7E) return "not a call sign: printable ASCII only, no blank";
    }
    return nullptr;
}

bool call_value(const char* option, const char* value, const char** out) {
    if (const char* why = not_a_call(value)) return bad(option, value, why);
    *out = value;
    return true;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int fail(const std::string& file, const std::string& reason) {
    cli::file_message(kProgram, file, reason);
    return kFailed;
}

// The server forwards an upload by its source and destination: a file made
// without them is still made, with a word on standard error.
void warn_incomplete(const pfh_fields& f) {
    if (f.source == nullptr || *f.source == '\0') {
        std::fprintf(stderr, "%s: warning: no source call sign (give --source, or set %s)\n", kProgram, kCallVariable);
    }
    if (f.destination == nullptr || *f.destination == '\0') {
        std::fprintf(stderr, "%s: warning: no destination (give --destination)\n", kProgram);
    }
}

int fail(const std::string& file, int error) { return fail(file, std::strerror(error != 0 ? error : EIO)); }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct Options {
    pfh_fields fields{};
    std::uint32_t expiry = 0;
    std::uint8_t priority = 0, compression = 0;
    char message_type = 0;
    bool create_set = false;
    bool force = false;
};

// Reads the options into `o`; returns kGoOn, or the status to end with.
constexpr int kGoOn = -1;
int parse_options(int argc, char** argv, Options& o) {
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
    // -c is an old spelling of --compression, to go in the next release:
    // it is --check in pfhdump.
    // getopt_long's own messages name the program by argv[0].
    if (argc > 0) argv[0] = const_cast<char*>(kProgram);
    pfh_clear_fields(&o.fields);
    pfh_fields& f = o.fields;
    static constexpr const char* kShorts = "n:t:s:d:e:p:c:m:b:T:k:D:u:fhV";
    opterr = 0;  // its messages are written escaped, by cli::option_error
    // The long option matched, or -1 for a short one: -c alone is the old
    // spelling.
    int index = -1;
    cli::SingleValues single_values(kProgram);
    for (int c; (c = getopt_long(argc, argv, kShorts, kOptions, &index)) != -1; index = -1) {
        // Every option with a value sets one item: given again, only with
        // the same value.
        const char* name = cli::long_name(kOptions, c);
        if (name != nullptr && optarg != nullptr && !single_values.take(name, optarg)) return kUsage;
        bool ok = true;
        switch (c) {
            case 'n': {
                const auto v = cli::parse_file_number(optarg);
                ok = v ? true : bad("number", optarg, v.error);
                f.file_number = v.value;
                break;
            }
            case kName: ok = text_value("name", optarg, &f.file_name, 8); break;
            case kExtension: ok = text_value("extension", optarg, &f.file_extension, 3); break;
            case 't': ok = byte_value("type", optarg, &f.file_type); break;
            case kCreate:
                ok = time_value("create", optarg, &f.create_date);
                o.create_set = true;
                break;
            case kUpload: ok = time_value("upload", optarg, &f.upload_time); break;
            case 's': ok = call_value("source", optarg, &f.source); break;
            case 'd': ok = call_value("destination", optarg, &f.destination); break;
            case 'e':
                ok = time_value("expiry", optarg, &o.expiry);
                f.expiry_time = &o.expiry;
                break;
            case 'p':
                ok = byte_value("priority", optarg, &o.priority);
                f.priority = &o.priority;
                break;
            case 'c':
                if (index < 0) cli::old_spelling(kProgram, "-c", "--compression");
                ok = byte_value("compression", optarg, &o.compression);
                f.compression_type = &o.compression;
                break;
            case 'm':
                ok = std::strlen(optarg) == 1 ? true : bad("message-type", optarg, "not one character");
                o.message_type = optarg[0];
                f.mbl_message_type = &o.message_type;
                break;
            case 'b': ok = text_value("bid", optarg, &f.bid); break;
            case 'T': ok = text_value("title", optarg, &f.title); break;
            case 'k': ok = text_value("keywords", optarg, &f.keywords); break;
            case 'D': ok = text_value("description", optarg, &f.body_description); break;
            case kCompressionInfo: ok = text_value("compression-info", optarg, &f.compression_info); break;
            case 'u': ok = text_value("user-filename", optarg, &f.user_filename); break;
            case 'f': o.force = true; break;
            case 'h': return cli::write_out(kProgram, kHelp);
            case 'V': return cli::write_version(kProgram);
            default: return cli::option_error(kProgram, argc, argv, kShorts, kOptions);
        }
        if (!ok) return kUsage;
    }
    const int operands = argc - optind;
    if (operands <= 0) return cli::usage_error(kProgram, "missing BODY and OUTPUT");
    if (operands == 1) {
        return cli::usage_error(kProgram, "missing OUTPUT after '" + cli::escape(argv[optind]) + "'");
    }
    if (operands > 2) return cli::usage_error(kProgram, "extra operand '" + cli::escape(argv[optind + 2]) + "'");
    return kGoOn;
}

// The body, open for reading: a regular file, or standard input.
struct Body {
    reading::Input input;
    bool regular = false;
    std::uint64_t size = 0;     // the bytes to read, when regular
    std::int64_t modified = 0;  // seconds since 1970, as the system gives them
};

// Opens BODY without waiting on a FIFO or a device; 0 or the failure's status.
int open_body(const std::string& path, const std::string& label, Body* body) {
    const reading::Opened opened = body->input.open_regular(path);
    if (opened.not_regular) return fail(label, "not a regular file");
    if (opened.error != 0) return fail(label, opened.error);
    const struct stat& st = body->input.status();
    body->regular = body->input.regular();
    if (body->regular) {
        // Standard input may stand past the start of its file.
        const off_t at = lseek(fileno(body->input.stream()), 0, SEEK_CUR);
        body->size = static_cast<std::uint64_t>(st.st_size - (at > 0 && at <= st.st_size ? at : 0));
        body->modified = st.st_mtim.tv_sec;
    } else {
        body->modified = pfh_finish::now();
    }
    return kMade;
}

// The header as pfh_write_header lays it down, in memory.
std::string header_bytes(const pfh_fields& fields) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* mem = open_memstream(&data, &size);
    if (mem == nullptr) return {};
    const bool ok = pfh_write_header(&fields, mem) == 0 && std::ferror(mem) == 0;
    std::fclose(mem);
    std::string header = ok && data != nullptr ? std::string(data, size) : std::string();
    std::free(data);
    return header;
}

std::string too_long() { return "too long: a PFH file holds at most " + std::to_string(kMaxFile) + " bytes"; }

// Writes the header and the body into `out` in one pass over the body,
// summing it as it goes, then writes the completed header over the first
// one: the same bytes pfh_finish_header would give, without reading the file
// back. The body goes straight to the stream's descriptor once the header
// has been flushed, so that no stdio buffer splits its writes. 0 or the
// failure's status (reported).
int write_file(const std::string& header, const Body& body, const std::string& body_label, std::FILE* out,
               const std::string& out_label) {
    errno = 0;
    if (std::fwrite(header.data(), 1, header.size(), out) != header.size() || std::fflush(out) != 0) {
        return fail(out_label, errno);
    }
    const int fd = fileno(out);
    const cli::Copied c = cli::copy_summing(fileno(body.input.stream()), fd, kMaxFile - header.size());
    if (c.error != 0) return fail(c.read && !c.memory ? body_label : out_label, c.error);
    if (c.over) return fail(body_label, too_long());
    const std::uint64_t copied = c.length;
    const std::uint16_t body_sum = c.sum;

    std::string done = header;
    auto* h = reinterpret_cast<std::uint8_t*>(done.data());
    std::size_t length = 0;
    const std::int16_t status = pfh_finish::complete(h, static_cast<std::uint32_t>(header.size() + copied),
                                                     pfh_finish::now(), body_sum, &length);
    if (status != 0 || length != header.size()) return fail(out_label, "the header could not be completed");
    if (const int error = base::write_all(fd, h, done.size(), 0); error != 0) return fail(out_label, error);
    return kMade;
}

// Copies the made file to standard output.
int copy_out(std::FILE* made) {
    if (lseek(fileno(made), 0, SEEK_SET) != 0) return fail("temporary file", errno);
    const cli::Copied c = cli::copy_summing(fileno(made), STDOUT_FILENO);
    if (c.error != 0) return fail(c.read && !c.memory ? "temporary file" : "standard output", c.error);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return fail("standard output", errno);
    return kMade;
}

// A standard descriptor that the caller left closed gets /dev/null opened
// the wrong way round on its number (standard input for writing, the
// others for reading): it stays unusable, so its reads and writes fail as
// those of a closed one would, and no file this program opens takes its
// number (the made file would otherwise go out into its own temporary file).
void reserve_closed_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (held >= 0 && held != fd) close(held);
    }
}

}  // namespace

int main(int argc, char** argv) {
    cli::ignore_file_size_limit_signal();
    reserve_closed_standard_descriptors();
    Options o;
    if (const int status = parse_options(argc, argv, o); status != kGoOn) return status;
    pfh_fields& f = o.fields;
    const std::string body_path = argv[optind];
    const std::string out_path = argv[optind + 1];
    const bool to_stdout = out_path == "-";
    const std::string body_label = body_path == "-" ? "standard input" : body_path;
    const std::string out_label = to_stdout ? "standard output" : out_path;

    // Defaults from the body's file name: the 8.3 name the server takes
    // (upload_name.h), the user file name whole (at most 255 bytes).
    // Standard input has no name.
    const std::string body_name = body_path == "-" ? "" : base_name(body_path);
    const pfhmake::UploadName upload = pfhmake::upload_name(body_name);
    const std::string user_name = body_name.substr(0, kMaxText);
    if (f.file_name == nullptr) f.file_name = upload.name.c_str();
    if (f.file_extension == nullptr) f.file_extension = upload.extension.c_str();
    if (f.user_filename == nullptr && !user_name.empty()) f.user_filename = user_name.c_str();
    // The source call sign from the environment, for a station that always
    // uploads as itself; --source wins.
    if (f.source == nullptr) {
        if (const char* call = std::getenv(kCallVariable); call != nullptr && *call != '\0') {
            if (const char* why = not_a_call(call)) {
                std::fprintf(stderr, "%s: %s: %s\n", kProgram, kCallVariable, why);
                return kUsage;
            }
            f.source = call;
        }
    }

    Body body;
    if (const int status = open_body(body_path, body_label, &body); status != kMade) return status;
    if (to_stdout && cli::is_standard_output(fileno(body.input.stream()))) {
        return fail(body_label, "is standard output too, not read");
    }
    if (!o.create_set) {
        // The header holds unsigned 32-bit seconds; a time outside them is
        // not stored wrapped into another year.
        if (body.modified < 0 || static_cast<std::uint64_t>(body.modified) > kMaxTime) {
            return fail(body_label,
                        "modification time outside 1970-01-01 00:00:00 to 2106-02-07 06:28:15 UTC "
                        "(give --create)");
        }
        f.create_date = static_cast<std::uint32_t>(body.modified);
    }

    const std::string header = header_bytes(f);
    if (header.empty()) return fail(out_label, ENOMEM);
    if (body.regular && body.size > kMaxFile - header.size()) return fail(body_label, too_long());

    if (to_stdout) {
        if (isatty(STDOUT_FILENO) != 0) return cli::terminal_refused(kProgram, "a PFH file is written");
        const File made(std::tmpfile());
        if (!made) return fail("temporary file", errno);
        // The file is made in full there first: a failure there is its own.
        if (const int status = write_file(header, body, body_label, made.get(), "temporary file"); status != kMade) {
            return status;
        }
        if (const int status = copy_out(made.get()); status != kMade) return status;
        warn_incomplete(f);
        return cli::finish(kProgram, kMade);
    }
    // BODY itself is never replaced, nor a link to it: OUTPUT is the body
    // read, under its own name or another.
    const auto is_body = [&body](const struct stat& st) {
        return st.st_dev == body.input.status().st_dev && st.st_ino == body.input.status().st_ino;
    };
    if (struct stat st{};
        (lstat(out_path.c_str(), &st) == 0 && is_body(st)) || (stat(out_path.c_str(), &st) == 0 && is_body(st))) {
        return fail(out_path, "is BODY itself, not replaced");
    }
    // Only a regular file or a symlink is ever replaced, so --force is no
    // help at a folder, a FIFO, a device or a socket.
    if (const char* why = cli::in_the_way(out_path, o.force)) return fail(out_path, why);
    cli::OutputFile out(out_path);
    if (out.error() != 0) return fail(out_path, out.error());
    if (const int status = write_file(header, body, body_label, out.stream(), out_label); status != kMade) {
        return status;
    }
    const int error = out.commit(o.force);
    if (error == EEXIST || error == EISDIR || error == cli::kNotReplaceable) {
        if (const char* why = cli::in_the_way(out_path, o.force)) return fail(out_path, why);
    }
    if (error != 0) return fail(out_path, error);
    warn_incomplete(f);
    return cli::finish(kProgram, kMade);
}
