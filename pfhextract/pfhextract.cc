// pfhextract: writes the body of each single PFH file out, checked, under a
// name that cannot hurt.
//
// Each FILE is checked as pfhdump checks it (reading/check.h); the body of an
// intact one is written into the output folder under a name taken from its
// header and made safe (reading/extract_name.h). A body is written in full
// under no name, or a hidden temporary one, in that folder and appears
// under its name only when complete (cli/output.h), with the header's
// create date as its modification time. An existing name is never
// replaced without --force, and then only a regular file or a symlink (the
// link itself, never followed); no body ever replaces a FILE of the run.
//
// Into a folder, the file is read once: its body is copied into the
// temporary file as it is checked, and a file that fails a check leaves
// nothing. A body refused for its name is only checked, so that a damaged
// file is told as damaged first, whatever its name. To standard output,
// where a byte written cannot be taken back, the file is checked first and
// then read again to be written.
//
// With --unpack, a PKZIP or LHA body is unpacked instead, its members
// written into a folder named after the body (pfhextract/unpack.h). Every
// compressed body's archive is checked with the rest (reading/archive.h),
// within the limits that --max-expanded, --max-members and --max-ratio set.
//
// The options, the output and the exit statuses in full: man/pfhextract.1.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/read.h"
#include "base/write.h"
#include "cli/conventions.h"
#include "cli/copy.h"
#include "cli/error.h"
#include "cli/escape.h"
#include "cli/output.h"
#include "cli/reading_options.h"
#include "cli/single.h"
#include "cli/values.h"
#include "pfh/pfh.h"
#include "pfhextract/unpack.h"
#include "reading/archive.h"
#include "reading/check.h"
#include "reading/extract_name.h"
#include "reading/header.h"
#include "reading/input.h"
#include "reading/walk.h"

namespace {

constexpr const char* kProgram = "pfhextract";
constexpr int kExtracted = 0;
constexpr int kRefused = 1;
constexpr int kTrouble = 2;

constexpr const char* kHelpStart =
    "usage: pfhextract [OPTION]... FILE...\n"
    "Write the body of each single PFH FILE, if it is intact, into the current folder.\n"
    "With FILE -, read standard input.\n"
    "\n"
    "  -C, --directory=DIR   write into DIR instead of the current folder\n"
    "      --name-from=SOURCE\n"
    "                        name the body after SOURCE: user (the user file name),\n"
    "                        header (NAME.EXT) or number (the file number);\n"
    "                        by default the first of these that the header has\n"
    "  -f, --force           replace a file or symlink that has the name already\n"
    "      --ignore-checks   extract a damaged file too, with a warning\n"
    "  -O, --stdout          write the bodies to standard output\n"
    "      --dry-run         print what would be written, and write nothing\n"
    "      --unpack          write the members of a PKZIP or LHA body into a folder\n"
    "                        named after the body, instead of the body\n"
    "      --max-expanded=BYTES\n"
    "                        refuse a compressed body that expands to more than\n"
    "                        BYTES in all [1073741824]\n"
    "      --max-members=N   refuse a compressed body of more than N members [1000]\n"
    "      --max-ratio=N     refuse a compressed body that expands past 1 MiB to\n"
    "                        more than N times its size [200]\n"
    "  -q, --quiet           print nothing but errors and warnings\n";
// --max-input comes between (cli/reading_options.h).
constexpr const char* kHelpEnd =
    "  -h, --help            show this help and end\n"
    "  -V, --version         show the version and end\n"
    "\n"
    "Old spellings, to go in the next release: --name (--name-from), -n (--dry-run).\n"
    "Names are made safe: only the part after the last / or \\ is kept, every byte\n"
    "outside A-Z a-z 0-9 . _ - + becomes _, and so does a leading . or -.\n"
    "A compressed body is checked member by member against its CRCs.\n"
    "How a FILE is read: man pfh-reading.\n"
    "Exit status: 0 every FILE extracted, 1 a FILE damaged or refused,\n"
    "2 a usage error, a file that could not be read or written, or an input that\n"
    "went on past --max-input.\n";

struct Options {
    std::string dir;  // empty: the current folder
    reading::NameSource source = reading::NameSource::automatic;
    bool force = false;
    bool ignore_checks = false;
    bool to_stdout = false;
    bool dry_run = false;
    bool quiet = false;
    bool unpack = false;
    reading::ArchiveLimits limits;
    cli::Reading read;
};

std::optional<std::vector<std::uint8_t>> header_at_start(const reading::Input& input);

// What a file that is not intact is: DAMAGED, or REFUSED for a body that
// would expand past a limit.
std::string verdict_word(const reading::SingleFile& file) { return file.refused() ? "REFUSED" : "DAMAGED"; }

// Where a body is to go in the output folder.
struct Target {
    std::string name;     // its name there
    std::string path;     // the output folder and the name, as messages give it
    std::string shown;    // path, escaped
    std::string refusal;  // why the body is not written there, or ""
};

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
    const char* protected_name(const std::string& name, const reading::Input& input) const;
    // The same for the entry `st`.
    const char* protected_entry(const struct stat& st, const reading::Input& input) const;
    // Where the body of the file with `header` goes, and why not.
    Target target_of(const std::uint8_t* header, const reading::Input& input) const;
    // kExtracted when the checks let the body be extracted, else the
    // status after the message (a read error, not a PFH file, damaged).
    int verdict(const std::string& path, const reading::SingleFile& file, const char* done = "extracted") const;
    int to_stdout(const std::string& path, const reading::Input& input, const reading::SingleFile& file);
    int to_folder(const std::string& path, const reading::Input& input);
    int dry_run(const std::string& path, const reading::Input& input, const reading::SingleFile& file);
    int unpack(const std::string& path, const reading::Input& input);
    void report(const std::string& path, const std::string& target, std::uint64_t length, const std::string& note);

    const Options& o_;
    int dir_fd_ = -1;
    std::set<std::string> made_;                // names written in this run
    std::set<std::pair<dev_t, ino_t>> inputs_;  // the FILEs of this run
    bool stdout_failed_ = false;
    int stdout_error_ = 0;  // the first failed write of a report line
};

void Extractor::flush_stdout() {
    errno = 0;
    if (std::fflush(stdout) != 0 && stdout_error_ == 0) stdout_error_ = cli::errno_or_eio();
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
        // A directory file such as PFHDIR.PFH is no folder to write into.
        if (errno == ENOTDIR) {
            cli::file_message(kProgram, dir, "not a folder");
        } else {
            cli::file_error(kProgram, dir, errno);
        }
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

const char* Extractor::protected_entry(const struct stat& st, const reading::Input& input) const {
    if (input.regular() && st.st_dev == input.status().st_dev && st.st_ino == input.status().st_ino) {
        return " is FILE itself, not replaced";
    }
    return inputs_.count({st.st_dev, st.st_ino}) != 0 ? " is another FILE given, not replaced" : nullptr;
}

const char* Extractor::protected_name(const std::string& name, const reading::Input& input) const {
    struct stat st {};
    const char* found = nullptr;
    if (fstatat(dir_fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) found = protected_entry(st, input);
    if (found == nullptr && fstatat(dir_fd_, name.c_str(), &st, 0) == 0) found = protected_entry(st, input);
    return found;
}

void Extractor::report(const std::string& path, const std::string& target, std::uint64_t length,
                       const std::string& note) {
    if (o_.quiet) return;
    const std::string line = (o_.dry_run ? "would write " : "") + cli::escape(path) + " -> " + target + " (" +
                             cli::count_of(length, "byte") + ")" + note + "\n";
    // With --stdout the bodies are on standard output: the report goes aside.
    std::FILE* to = o_.to_stdout && !o_.dry_run ? stderr : stdout;
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), to) != line.size() && to == stdout && stdout_error_ == 0) {
        stdout_error_ = cli::errno_or_eio();
    }
}

int Extractor::extract(const std::string& path) {
    reading::Input input;
    const reading::Opened opened = input.open_regular(path);
    if (opened.error != 0) {
        cli::file_error(kProgram, path, opened.error);
        return kTrouble;
    }
    if (opened.not_regular) return refuse(path, "not a regular file (use - to read a pipe or a device)");
    input.set_max_input(o_.read.max_input);
    const reading::Classified kind = reading::classify(input);
    if (kind.error != 0) {
        cli::file_error(kProgram, path, kind.error);
        return kTrouble;
    }
    const std::uint64_t stopped_at = kind.stopped_at > 0 ? kind.stopped_at : input.stopped() ? input.limit() : 0;
    if (stopped_at > 0) {
        cli::file_message(kProgram, path, reading::stopped_text(stopped_at));
        return kTrouble;
    }
    if (kind.kind == reading::Kind::empty) return refuse(path, "not a PFH file (empty)");
    if (kind.kind == reading::Kind::not_pfh) return refuse(path, "not a PFH file (no header at its start)");
    if (kind.kind == reading::Kind::directory && (kind.first_header > 0 || kind.cut_off)) {
        return refuse(path, "DAMAGED (" + reading::damaged_start_text(kind) + "), not extracted");
    }
    if (kind.kind == reading::Kind::directory)
        return refuse(path, "a directory of PFH headers (no bodies), not extracted");
    if (o_.unpack && reading::archive_support()) {
        const std::optional<std::vector<std::uint8_t>> header = header_at_start(input);
        const unsigned type = header ? reading::compression_type(header->data()) : reading::kNotCompressed;
        if (type == reading::kPkzip || type == reading::kLha) return unpack(path, input);
    }
    if (!o_.to_stdout && !o_.dry_run) return to_folder(path, input);
    const reading::SingleFile file = reading::check_single(input.stream(), nullptr, o_.limits);
    if (const int s = verdict(path, file); s != kExtracted) return s;
    return o_.to_stdout ? to_stdout(path, input, file) : dry_run(path, input, file);
}

int Extractor::verdict(const std::string& path, const reading::SingleFile& file, const char* done) const {
    if (file.error != 0) {
        cli::file_error(kProgram, path, file.error);
        return kTrouble;
    }
    if (!file.header_found) return refuse(path, "not a PFH file (no header at its start)");
    if (!file.intact() && !o_.ignore_checks) {
        return refuse(path, verdict_word(file) + " (" + cli::escape(file.first_failure()) + "), not " + done);
    }
    return kExtracted;
}

Target Extractor::target_of(const std::uint8_t* header, const reading::Input& input) const {
    Target t;
    const std::optional<std::string> name = reading::body_name(header, o_.source);
    if (!name) {
        t.refusal = "no name for its body (no user file name, file name or file number)";
        return t;
    }
    t.name = *name;
    t.path = o_.dir.empty() ? t.name : o_.dir.back() == '/' ? o_.dir + t.name : o_.dir + "/" + t.name;
    t.shown = cli::escape(t.path);
    if (made_.count(t.name) != 0) {
        t.refusal = t.shown + (o_.dry_run ? " would be" : " was") + " extracted from an earlier FILE, not replaced";
        return t;
    }
    const cli::Occupant there = cli::occupant(dir_fd_, t.name.c_str());
    if (there != cli::Occupant::kNone) {
        if (there == cli::Occupant::kFolder) {
            t.refusal = t.shown + " is a folder, not replaced";
        } else if (there == cli::Occupant::kOther) {
            t.refusal = t.shown + " is not a regular file, not replaced";
        } else if (!o_.force) {
            t.refusal = t.shown + " exists, not replaced (--force replaces it)";
        } else if (const char* why = protected_name(t.name, input)) {
            t.refusal = t.shown + why;
        }
    }
    return t;
}

std::string note_of(const reading::SingleFile& file) {
    const reading::ArchiveCheck& a = file.archive;
    if (a.type == reading::kNotCompressed) return "";
    if (a.verdict == reading::ArchiveVerdict::ok) {
        return ", compressed (" + reading::compression_name(a.type) + ", " + cli::count_of(a.members.size(), "member") +
               " checked)";
    }
    if (a.verdict == reading::ArchiveVerdict::not_checked) {
        return ", compressed (" + cli::escape(a.reason) + "; not checked)";
    }
    return ", compressed (" + reading::compression_name(a.type) + ")";
}

void warn_damaged(const std::string& path, const reading::SingleFile& file, bool dry_run) {
    if (file.intact()) return;
    cli::file_message(kProgram, path,
                      "warning: " + verdict_word(file) + " (" + cli::escape(file.first_failure()) +
                          (dry_run ? "), would be extracted all the same" : "), extracted all the same"));
}

int changed(const std::string& path) {
    cli::file_message(kProgram, path, "changed while it was read");
    return kTrouble;
}

// The header at the start of `input`, read without moving its stream, as
// check_single reads it; nullopt when none is found there or the bytes cannot
// be read (the checks then tell which).
std::optional<std::vector<std::uint8_t>> header_at_start(const reading::Input& input) {
    std::vector<std::uint8_t> start(PFH_MAX_HEADER);
    const std::size_t got = base::read_at(fileno(input.stream()), start.data(), start.size(), 0);
    if (got < start.size() && errno != 0) return std::nullopt;
    const std::int32_t h = pfh_header_length(start.data(), got);
    if (h <= 0) return std::nullopt;
    start.resize(static_cast<std::size_t>(h));
    return start;
}

int Extractor::to_stdout(const std::string& path, const reading::Input& input, const reading::SingleFile& file) {
    const std::uint64_t length = file.file_length - file.header.size();
    if (!o_.dry_run) {
        // Standard output holds nothing but bodies, so its stream has nothing
        // buffered: the body goes straight to its descriptor.
        const int in = fileno(input.stream());
        if (lseek(in, static_cast<off_t>(file.header.size()), SEEK_SET) < 0) {
            cli::file_error(kProgram, path, errno);
            return kTrouble;
        }
        const cli::Copied c = cli::copy_summing(in, STDOUT_FILENO);
        if (c.error != 0 && !c.read) {
            cli::file_error(kProgram, "standard output", c.error);
            stdout_failed_ = true;
            return kTrouble;
        }
        if (c.error != 0) {
            cli::file_error(kProgram, path, c.error);
            return kTrouble;
        }
        // A copy that does not match what the checks read: the file changed meanwhile.
        if (c.length != length || c.sum != file.checks[reading::SingleFile::kBodyChecksum].computed)
            return changed(path);
    }
    warn_damaged(path, file, o_.dry_run);
    report(path, "standard output", length, note_of(file));
    return kExtracted;
}

int Extractor::dry_run(const std::string& path, const reading::Input& input, const reading::SingleFile& file) {
    const Target t = target_of(file.header.data(), input);
    if (!t.refusal.empty()) return refuse(path, t.refusal);
    made_.insert(t.name);
    warn_damaged(path, file, true);
    report(path, t.shown, file.file_length - file.header.size(), note_of(file));
    return kExtracted;
}

int Extractor::to_folder(const std::string& path, const reading::Input& input) {
    // The name comes from the header, read on its own first: the body can go
    // into its temporary file as it is read for the checks.
    const std::optional<std::vector<std::uint8_t>> header = header_at_start(input);
    const Target t = header ? target_of(header->data(), input) : Target{};
    // The header the checks read must give the body the same name: else the
    // file changed in between.
    const auto same_name = [&](const reading::SingleFile& file) {
        const std::optional<std::string> name = reading::body_name(file.header.data(), o_.source);
        return header && (name ? *name == t.name : t.name.empty());
    };
    std::optional<cli::OutputFile> out;
    if (header && t.refusal.empty()) out.emplace(dir_fd_, t.name, t.path);
    if (!out || out->error() != 0) {
        // Nothing is to be written: the checks alone, so that a damaged
        // file is refused as damaged whatever becomes of its name.
        const reading::SingleFile file = reading::check_single(input.stream(), nullptr, o_.limits);
        if (const int s = verdict(path, file); s != kExtracted) return s;
        if (!same_name(file)) return changed(path);
        if (!t.refusal.empty()) return refuse(path, t.refusal);
        cli::file_error(kProgram, t.path, out->error());
        return kTrouble;
    }
    // One pass: the body is written as it is checked. When a write fails the
    // checks still read on, so that a damaged file is told as damaged.
    const int fd = fileno(out->stream());
    int write_error = 0;
    const reading::SingleFile file = reading::check_single(
        input.stream(),
        [&](std::string_view piece) {
            if (write_error == 0) write_error = base::write_all(fd, piece.data(), piece.size());
            return true;
        },
        o_.limits);
    // Whatever fails from here on, the OutputFile leaves nothing behind.
    if (const int s = verdict(path, file); s != kExtracted) return s;
    if (!same_name(file)) return changed(path);
    if (write_error != 0) {
        cli::file_error(kProgram, t.path, write_error);
        return kTrouble;
    }
    const std::optional<std::uint32_t> created = reading::item_u32(file.header.data(), PFH_ITEM_CREATE_DATE);
    if (created && *created != 0) {
        const std::array<timespec, 2> times = {timespec{0, UTIME_OMIT}, timespec{static_cast<time_t>(*created), 0}};
        if (futimens(fd, times.data()) != 0) {
            cli::file_error(kProgram, t.path, errno);
            return kTrouble;
        }
    }
    if (const int e = out->commit(o_.force); e != 0) {
        // A folder, or another kind of entry, made at the name while the
        // body was written.
        const cli::Occupant there = out->occupant();
        if (e == EISDIR || (e == EEXIST && there == cli::Occupant::kFolder)) {
            return refuse(path, t.shown + " is a folder, not replaced");
        }
        if (e == cli::kNotReplaceable || (e == EEXIST && there == cli::Occupant::kOther)) {
            return refuse(path, t.shown + " is not a regular file, not replaced");
        }
        if (e == EEXIST) return refuse(path, t.shown + " exists, not replaced (--force replaces it)");
        cli::file_error(kProgram, t.path, e);
        return kTrouble;
    }
    made_.insert(t.name);
    warn_damaged(path, file, false);
    report(path, t.shown, file.file_length - file.header.size(), note_of(file));
    return kExtracted;
}

int Extractor::unpack(const std::string& path, const reading::Input& input) {
    // The body is kept while it is checked, to be read again as its members
    // are written.
    std::vector<std::uint8_t> body;
    const reading::SingleFile file = reading::check_single(
        input.stream(),
        [&](std::string_view piece) {
            body.insert(body.end(), piece.begin(), piece.end());
            return true;
        },
        o_.limits);
    if (const int s = verdict(path, file, "unpacked"); s != kExtracted) return s;
    const reading::ArchiveCheck& a = file.archive;
    if (a.verdict == reading::ArchiveVerdict::damaged || a.verdict == reading::ArchiveVerdict::refused) {
        return refuse(path, verdict_word(file) + " (" + cli::escape(file.first_failure()) + "), not unpacked");
    }
    if (a.verdict != reading::ArchiveVerdict::ok) {
        return refuse(path, "archive not checked (" + cli::escape(a.reason) + "), not unpacked");
    }
    const std::optional<std::string> name = reading::body_name(file.header.data(), o_.source);
    if (!name) return refuse(path, "no name for its body (no user file name, file name or file number)");
    unpack::Request q;
    q.dir_fd = dir_fd_;
    q.dir = o_.dir;
    q.folder = reading::unpack_folder(*name);
    q.force = o_.force;
    q.dry_run = o_.dry_run;
    q.limits = o_.limits;
    q.protect = [&](const struct stat& st) { return protected_entry(st, input); };
    const std::string made = q.folder + "/";
    if (made_.count(made) != 0) {
        const std::string shown = cli::escape(o_.dir.empty() ? q.folder : o_.dir + "/" + q.folder);
        return refuse(path,
                      shown + (o_.dry_run ? " would be" : " was") + " unpacked from an earlier FILE, not replaced");
    }
    const unpack::Outcome out = unpack::unpack(q, a.type, body, a.members);
    for (const std::string& m : out.told) cli::file_message(kProgram, path, m);
    if (!out.written.empty()) {
        made_.insert(made);
        warn_damaged(path, file, o_.dry_run);
    }
    for (const unpack::Written& w : out.written) report(path, w.shown, w.size, "");
    return out.status == 0 ? kExtracted : out.status == 1 ? kRefused : kTrouble;
}

std::optional<reading::NameSource> name_source(const std::string& text) {
    if (text == "user") return reading::NameSource::user;
    if (text == "header") return reading::NameSource::header;
    if (text == "number") return reading::NameSource::number;
    return std::nullopt;
}

enum LongOnly { kNameFrom = 256, kIgnoreChecks, kUnpack, kMaxExpanded, kMaxMembers, kMaxRatio };

// A limit's value, 1 and up; 0 or the status after the message.
int set_limit(std::uint64_t& limit, const char* option, const char* text) {
    const cli::Value<std::uint64_t> v = cli::parse_number(text, std::uint64_t{1} << 62);
    if (!v || v.value == 0) return cli::bad_value(kProgram, option, text, "not a number from 1 to 4611686018427387904");
    limit = v.value;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    cli::ignore_file_size_limit_signal();
    cli::ReadingOptions reading(cli::ReadingSet::max_input);
    static const std::vector<option> kOptions = reading.table({
        {"directory", required_argument, nullptr, 'C'},
        {"name-from", required_argument, nullptr, kNameFrom},
        {"force", no_argument, nullptr, 'f'},
        {"ignore-checks", no_argument, nullptr, kIgnoreChecks},
        {"stdout", no_argument, nullptr, 'O'},
        {"dry-run", no_argument, nullptr, 'n'},
        {"quiet", no_argument, nullptr, 'q'},
        {"unpack", no_argument, nullptr, kUnpack},
        {"max-expanded", required_argument, nullptr, kMaxExpanded},
        {"max-members", required_argument, nullptr, kMaxMembers},
        {"max-ratio", required_argument, nullptr, kMaxRatio},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        // An old spelling of this release, to go in the next (with -n, a
        // short name of --dry-run that --help no longer shows): --name is
        // the 8.3 name in pfhmake.
        {"name", required_argument, nullptr, kNameFrom},
    });
    argv[0] = const_cast<char*>(kProgram);  // getopt names the program by it
    Options o;
    bool dir_given = false;
    static constexpr const char* kShorts = "C:fOnqhV";
    opterr = 0;  // its messages are written escaped, by cli::option_error
    // The long option matched (an abbreviation of --name-from is taken as
    // that, the first of the two), or -1 for a short one: it tells an old
    // spelling from the name it shares a meaning with.
    int index = -1;
    cli::SingleValues single_values(kProgram);
    for (int c; (c = getopt_long(argc, argv, kShorts, kOptions.data(), &index)) != -1; index = -1) {
        // Options of one value: given again, only with the same value.
        const bool single = c == 'C' || c == kNameFrom || c == kMaxExpanded || c == kMaxMembers || c == kMaxRatio;
        if (single && !single_values.take(cli::long_name(kOptions.data(), c), optarg)) {
            return cli::kUsageStatus;
        }
        switch (c) {
            case 'C':
                o.dir = optarg;
                dir_given = true;
                break;
            case kNameFrom:
                if (index >= 0 && std::strcmp(kOptions[index].name, "name") == 0) {
                    cli::old_spelling(kProgram, "--name", "--name-from");
                }
                if (const auto source = name_source(optarg)) {
                    o.source = *source;
                } else {
                    return cli::bad_value(kProgram, "name-from", optarg, "not user, header or number");
                }
                break;
            case 'f': o.force = true; break;
            case kIgnoreChecks: o.ignore_checks = true; break;
            case 'O': o.to_stdout = true; break;
            case 'n':
                if (index < 0) cli::old_spelling(kProgram, "-n", "--dry-run");
                o.dry_run = true;
                break;
            case 'q': o.quiet = true; break;
            case kUnpack: o.unpack = true; break;
            case kMaxExpanded:
                if (const int s = set_limit(o.limits.max_expanded, "max-expanded", optarg)) return s;
                break;
            case kMaxMembers:
                if (const int s = set_limit(o.limits.max_members, "max-members", optarg)) return s;
                break;
            case kMaxRatio:
                if (const int s = set_limit(o.limits.max_ratio, "max-ratio", optarg)) return s;
                break;
            case 'h': return cli::write_out(kProgram, kHelpStart + reading.help(24) + kHelpEnd);
            case 'V': return cli::write_version(kProgram);
            default:
                const option* matched = index >= 0 ? &kOptions[static_cast<std::size_t>(index)] : nullptr;
                if (const int r = reading.take(kProgram, c, optarg, matched); r != cli::ReadingOptions::kNotOurs) {
                    if (r != 0) return r;
                    break;
                }
                return cli::option_error(kProgram, argc, argv, kShorts, kOptions.data());
        }
    }
    if (const int r = reading.finish(kProgram, o.read); r != 0) return r;
    if (o.unpack && o.to_stdout) return cli::usage_error(kProgram, "--unpack and --stdout contradict each other");
    if (dir_given && o.to_stdout) return cli::usage_error(kProgram, "--stdout and --directory contradict each other");
    if (dir_given && o.dir.empty()) return cli::usage_error(kProgram, "--directory needs a folder's name");
    if (optind >= argc) return cli::usage_error(kProgram, "no FILE given");
    if (cli::input_is_output(kProgram, {argv + optind, argv + argc}) != nullptr) return kTrouble;
    if (o.to_stdout && !o.dry_run && cli::is_terminal(stdout)) {
        return cli::terminal_refused(kProgram, "bodies are written");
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
