// pfhextract: writes the body of each single PFH file out, checked, under a
// name that cannot hurt.
//
// Each FILE is checked as pfhdump checks it (cli/check.h); the body of an
// intact one is written into the output folder under a name taken from its
// header and made safe (cli/extract_name.h). A body is written in full
// under no name, or a hidden temporary one, in that folder and appears
// under its name only when complete (cli/output.h), with the header's
// create date as its modification time. An existing name is never
// replaced without --force, a symlink there is never followed, and no body
// ever replaces a FILE of the run.
//
// Exit statuses: 0 every FILE extracted; 1 some FILE damaged or refused (the
// others still done); 2 a usage error, or a file that could not be read or
// written.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "cli/check.h"
#include "cli/conventions.h"
#include "cli/escape.h"
#include "cli/extract_name.h"
#include "cli/header.h"
#include "cli/input.h"
#include "cli/output.h"
#include "pfh/pfh.h"

namespace {

constexpr const char* kProgram = "pfhextract";
constexpr int kExtracted = 0;
constexpr int kRefused = 1;
constexpr int kTrouble = 2;

constexpr const char* kHelp =
    "usage: pfhextract [OPTION]... FILE...\n"
    "Write the body of each single PFH FILE, if it is intact, into the current folder.\n"
    "With FILE -, read standard input.\n"
    "\n"
    "  -C, --directory=DIR   write into DIR instead of the current folder\n"
    "      --name=SOURCE     name the body after SOURCE: user (the user file name),\n"
    "                        header (NAME.EXT) or number (the file number);\n"
    "                        by default the first of these that the header has\n"
    "  -f, --force           replace a file that has the name already\n"
    "      --ignore-checks   extract a damaged file too, with a warning\n"
    "  -O, --stdout          write the bodies to standard output\n"
    "  -n, --dry-run         print what would be written, and write nothing\n"
    "  -q, --quiet           print nothing but errors and warnings\n"
    "  -h, --help            show this help and end\n"
    "  -V, --version         show the version and end\n"
    "\n"
    "Names are made safe: only the part after the last / or \\ is kept, every byte\n"
    "outside A-Z a-z 0-9 . _ - + becomes _, and so does a leading . or -.\n"
    "Exit status: 0 every FILE extracted, 1 a FILE damaged or refused,\n"
    "2 a usage error or a file that could not be read or written.\n";

struct Options {
    std::string dir;  // empty: the current folder
    cli::NameSource source = cli::NameSource::automatic;
    bool force = false;
    bool ignore_checks = false;
    bool to_stdout = false;
    bool dry_run = false;
    bool quiet = false;
};

// What copying a body found: the bytes and their 16-bit sum, and the first
// failure (`read` tells whose).
struct Copied {
    std::uint64_t length = 0;
    std::uint16_t sum = 0;
    int error = 0;
    bool read = false;
};

// Copies `stream` from where it stands to its end into `out`.
Copied copy_body(std::FILE* stream, std::FILE* out) {
    Copied c;
    std::array<unsigned char, 65536> buffer{};
    errno = 0;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0;) {
        for (std::size_t i = 0; i < n; ++i) c.sum = static_cast<std::uint16_t>(c.sum + buffer[i]);
        c.length += n;
        if (std::fwrite(buffer.data(), 1, n, out) != n) {
            c.error = errno != 0 ? errno : EIO;
            return c;
        }
    }
    if (std::ferror(stream) != 0) {
        c.error = errno != 0 ? errno : EIO;
        c.read = true;
        return c;
    }
    errno = 0;
    if (std::fflush(out) != 0 || std::ferror(out) != 0) c.error = errno != 0 ? errno : EIO;
    return c;
}

class Extractor {
  public:
    explicit Extractor(const Options& options) : o_(options) {}
    ~Extractor() {
        if (dir_fd_ >= 0) close(dir_fd_);
    }
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;

    // Opens the output folder; 0 or the status after a message.
    int begin();
    // Remembers a FILE of this run, so that no body replaces it.
    void protect(const std::string& path);
    // Extracts one FILE; its status.
    int extract(const std::string& path);
    // True once a body could not be written to standard output (reported):
    // nothing more can be written there.
    bool stdout_failed() const { return stdout_failed_; }
    // Flushes standard output, keeping the reason of its first failure.
    void flush_stdout();
    // The end: standard output checked, unless a body's failure there was
    // reported already.
    int finish(int status);

  private:
    int refuse(const std::string& path, const std::string& why) const {
        cli::file_message(kProgram, path, why);
        return kRefused;
    }
    // Why `name` in the output folder is not replaced when it is a FILE of
    // this run (the link itself or what it points to), or null.
    const char* protected_name(const std::string& name, const cli::Input& input) const;
    int to_stdout(const std::string& path, std::FILE* body, const cli::SingleFile& file);
    int to_folder(const std::string& path, const cli::Input& input, const cli::SingleFile& file,
                  const std::string& name);
    void report(const std::string& path, const std::string& target, std::uint64_t length,
                const std::string& note) const;

    const Options& o_;
    int dir_fd_ = -1;
    std::set<std::string> made_;  // names written in this run
    std::set<std::pair<dev_t, ino_t>> inputs_;  // the FILEs of this run
    bool stdout_failed_ = false;
    mutable int stdout_error_ = 0;  // the first failed write of a report line
};

void Extractor::flush_stdout() {
    errno = 0;
    if (std::fflush(stdout) != 0 && stdout_error_ == 0) stdout_error_ = errno != 0 ? errno : EIO;
}

int Extractor::finish(int status) {
    if (stdout_failed_) return kTrouble;
    return cli::finish(kProgram, status, stdout_error_);
}

int Extractor::begin() {
    if (o_.to_stdout) return kExtracted;
    const std::string dir = o_.dir.empty() ? "." : o_.dir;
    dir_fd_ = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) {
        cli::file_error(kProgram, dir, errno);
        return kTrouble;
    }
    return kExtracted;
}

void Extractor::protect(const std::string& path) {
    if (path == "-") return;
    // A FILE that is a symlink: neither the link nor what it points to is
    // replaced.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) inputs_.insert({st.st_dev, st.st_ino});
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) inputs_.insert({st.st_dev, st.st_ino});
}

const char* Extractor::protected_name(const std::string& name, const cli::Input& input) const {
    const auto whose = [&](const struct stat& st) -> const char* {
        if (input.regular() && st.st_dev == input.status().st_dev && st.st_ino == input.status().st_ino) {
            return " is FILE itself, not replaced";
        }
        return inputs_.count({st.st_dev, st.st_ino}) != 0 ? " is another FILE given, not replaced" : nullptr;
    };
    struct stat st {};
    const char* found = nullptr;
    if (fstatat(dir_fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) found = whose(st);
    if (found == nullptr && fstatat(dir_fd_, name.c_str(), &st, 0) == 0) found = whose(st);
    return found;
}

void Extractor::report(const std::string& path, const std::string& target, std::uint64_t length,
                       const std::string& note) const {
    if (o_.quiet) return;
    const std::string line =
        cli::escape(path) + " -> " + target + " (" + cli::count_of(length, "byte") + ")" + note + "\n";
    // With --stdout the bodies are on standard output: the report goes aside.
    std::FILE* to = o_.to_stdout && !o_.dry_run ? stderr : stdout;
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), to) != line.size() && to == stdout && stdout_error_ == 0) {
        stdout_error_ = errno != 0 ? errno : EIO;
    }
}

int Extractor::extract(const std::string& path) {
    cli::Input input;
    const cli::Opened opened = input.open_regular(path);
    if (opened.error != 0) {
        cli::file_error(kProgram, path, opened.error);
        return kTrouble;
    }
    if (opened.not_regular) return refuse(path, "not a regular file (use - to read a pipe or a device)");
    const cli::Classified kind = cli::classify(input);
    if (kind.error != 0) {
        cli::file_error(kProgram, path, kind.error);
        return kTrouble;
    }
    if (kind.kind == cli::Kind::empty) return refuse(path, "empty");
    if (kind.kind == cli::Kind::not_pfh) return refuse(path, "not a PFH file (no header at its start)");
    if (kind.kind == cli::Kind::directory) return refuse(path, "a directory of PFH headers (no bodies), not extracted");
    const cli::SingleFile file = cli::check_single(input.stream());
    if (file.error != 0) {
        cli::file_error(kProgram, path, file.error);
        return kTrouble;
    }
    if (!file.header_found) return refuse(path, "not a PFH file (no header at its start)");
    if (!file.intact() && !o_.ignore_checks) {
        return refuse(path, "DAMAGED (" + cli::escape(file.first_failure()) + "), not extracted");
    }
    errno = 0;
    if (std::fseek(input.stream(), static_cast<long>(file.header.size()), SEEK_SET) != 0) {
        cli::file_error(kProgram, path, errno != 0 ? errno : EIO);
        return kTrouble;
    }
    int status = kExtracted;
    if (o_.to_stdout) {
        status = to_stdout(path, input.stream(), file);
    } else {
        const std::optional<std::string> name = cli::body_name(file.header.data(), o_.source);
        if (!name) return refuse(path, "no name for its body (no user file name, file name or file number)");
        status = to_folder(path, input, file, *name);
    }
    return status;
}

std::string note_of(const cli::SingleFile& file) {
    const std::optional<std::string_view> type = cli::item_data(file.header.data(), PFH_ITEM_COMPRESSION_TYPE);
    if (!type || type->empty() || (*type)[0] == 0) return "";
    return ", compressed (type " + std::to_string(static_cast<unsigned char>((*type)[0])) + ")";
}

void warn_damaged(const std::string& path, const cli::SingleFile& file, bool dry_run) {
    if (file.intact()) return;
    cli::file_message(kProgram, path,
                      "warning: DAMAGED (" + cli::escape(file.first_failure()) +
                          (dry_run ? "), would be extracted all the same" : "), extracted all the same"));
}

// A copy that does not match what the checks read: the file changed meanwhile.
bool changed(const Copied& c, const cli::SingleFile& file) {
    return c.length != file.file_length - file.header.size() || c.sum != file.checks[2].computed;
}

int Extractor::to_stdout(const std::string& path, std::FILE* body, const cli::SingleFile& file) {
    const std::uint64_t length = file.file_length - file.header.size();
    if (!o_.dry_run) {
        const Copied c = copy_body(body, stdout);
        if (c.error != 0 && !c.read) {
            cli::file_error(kProgram, "standard output", c.error);
            stdout_failed_ = true;
            return kTrouble;
        }
        if (c.error != 0) {
            cli::file_error(kProgram, path, c.error);
            return kTrouble;
        }
        if (changed(c, file)) {
            cli::file_message(kProgram, path, "changed while it was read");
            return kTrouble;
        }
    }
    warn_damaged(path, file, o_.dry_run);
    report(path, "standard output", length, note_of(file));
    return kExtracted;
}

int Extractor::to_folder(const std::string& path, const cli::Input& input, const cli::SingleFile& file,
                         const std::string& name) {
    const std::string target = o_.dir.empty() ? name : o_.dir.back() == '/' ? o_.dir + name : o_.dir + "/" + name;
    const std::string shown = cli::escape(target);
    if (made_.count(name) != 0) {
        const char* was = o_.dry_run ? " would be" : " was";
        return refuse(path, shown + was + " extracted from an earlier FILE, not replaced");
    }
    struct stat st {};
    if (fstatat(dir_fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) return refuse(path, shown + " is a folder, not replaced");
        if (!o_.force) return refuse(path, shown + " exists, not replaced (--force replaces it)");
        if (const char* why = protected_name(name, input)) return refuse(path, shown + why);
    }
    const std::uint64_t length = file.file_length - file.header.size();
    if (!o_.dry_run) {
        cli::OutputFile out(dir_fd_, name, target);
        if (out.error() != 0) {
            cli::file_error(kProgram, target, out.error());
            return kTrouble;
        }
        const Copied c = copy_body(input.stream(), out.stream());
        if (c.error != 0) {
            cli::file_error(kProgram, c.read ? path : target, c.error);
            return kTrouble;
        }
        if (changed(c, file)) {
            cli::file_message(kProgram, path, "changed while it was read");
            return kTrouble;
        }
        const std::optional<std::uint32_t> created = cli::item_u32(file.header.data(), PFH_ITEM_CREATE_DATE);
        if (created && *created != 0) {
            const std::array<timespec, 2> times = {timespec{0, UTIME_OMIT}, timespec{static_cast<time_t>(*created), 0}};
            if (futimens(fileno(out.stream()), times.data()) != 0) {
                cli::file_error(kProgram, target, errno);
                return kTrouble;
            }
        }
        if (const int e = out.commit(o_.force); e != 0) {
            // A folder made at the name while the body was written.
            const bool folder = fstatat(dir_fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            if (e == EISDIR || (e == EEXIST && folder)) return refuse(path, shown + " is a folder, not replaced");
            if (e == EEXIST) return refuse(path, shown + " exists, not replaced (--force replaces it)");
            cli::file_error(kProgram, target, e);
            return kTrouble;
        }
    }
    made_.insert(name);
    warn_damaged(path, file, o_.dry_run);
    report(path, shown, length, note_of(file));
    return kExtracted;
}

std::optional<cli::NameSource> name_source(const std::string& text) {
    if (text == "user") return cli::NameSource::user;
    if (text == "header") return cli::NameSource::header;
    if (text == "number") return cli::NameSource::number;
    return std::nullopt;
}

enum LongOnly { kName = 256, kIgnoreChecks };

}  // namespace

int main(int argc, char** argv) {
    cli::ignore_file_size_limit_signal();
    static const option kOptions[] = {
        {"directory", required_argument, nullptr, 'C'},
        {"name", required_argument, nullptr, kName},
        {"force", no_argument, nullptr, 'f'},
        {"ignore-checks", no_argument, nullptr, kIgnoreChecks},
        {"stdout", no_argument, nullptr, 'O'},
        {"dry-run", no_argument, nullptr, 'n'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    argv[0] = const_cast<char*>(kProgram);  // getopt names the program by it
    Options o;
    bool dir_given = false;
    static constexpr const char* kShorts = "C:fOnqhV";
    opterr = 0;  // its messages are written escaped, by cli::option_error
    for (int c; (c = getopt_long(argc, argv, kShorts, kOptions, nullptr)) != -1;) {
        switch (c) {
            case 'C':
                o.dir = optarg;
                dir_given = true;
                break;
            case kName:
                if (const auto source = name_source(optarg)) {
                    o.source = *source;
                } else {
                    return cli::usage_error(kProgram, "bad value for --name: '" + cli::escape(optarg) +
                                                          "': not user, header or number");
                }
                break;
            case 'f': o.force = true; break;
            case kIgnoreChecks: o.ignore_checks = true; break;
            case 'O': o.to_stdout = true; break;
            case 'n': o.dry_run = true; break;
            case 'q': o.quiet = true; break;
            case 'h': return cli::write_out(kProgram, kHelp);
            case 'V': return cli::write_version(kProgram);
            default: return cli::option_error(kProgram, argc, argv, kShorts, kOptions);
        }
    }
    if (dir_given && o.to_stdout) return cli::usage_error(kProgram, "--stdout and --directory contradict each other");
    if (dir_given && o.dir.empty()) return cli::usage_error(kProgram, "--directory needs a folder's name");
    if (optind >= argc) return cli::usage_error(kProgram, "no FILE given");
    if (cli::input_is_output(kProgram, {argv + optind, argv + argc}) != nullptr) return kTrouble;
    if (o.to_stdout && !o.dry_run && cli::is_terminal(stdout)) {
        std::fprintf(stderr, "%s: standard output is a terminal: bodies are written only to a file or a pipe\n",
                     kProgram);
        return kTrouble;
    }
    Extractor extractor(o);
    if (const int s = extractor.begin(); s != kExtracted) return s;
    for (int i = optind; i < argc; ++i) extractor.protect(argv[i]);
    int status = kExtracted;
    for (int i = optind; i < argc && !extractor.stdout_failed(); ++i) {
        const int s = extractor.extract(argv[i]);
        if (s > status) status = s;
        extractor.flush_stdout();
    }
    return extractor.finish(status);
}
