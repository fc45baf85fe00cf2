// pfhdump: shows the PFH headers in files, item by item, and checks single
// PFH files.
//
// A file is read as every modern tool reads it (reading/input.h tells a
// single PFH file from a directory, reading/walk.h walks a directory,
// reading/check.h checks a single file; the full rule is
// docs/pfh-format.md, "How the tools read a file"). Of a directory each
// entry's header checksum is shown, but a difference alone is no damage.
// --check prints one line per file instead: its verdict. A FILE that is a
// folder stands for its regular files (cli/folder.h).
//
// Every text from a file is shown escaped (cli/escape.h), and every date is
// in UTC.
//
// The options, the output and the exit statuses in full: man/pfhdump.1.
#include <getopt.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/conventions.h"
#include "cli/error.h"
#include "cli/escape.h"
#include "cli/folder.h"
#include "cli/output.h"
#include "cli/output_to.h"
#include "cli/reading_options.h"
#include "cli/single.h"
#include "pfh/digits.h"
#include "pfh/pfh.h"
#include "reading/archive.h"
#include "reading/check.h"
#include "reading/file_walk.h"
#include "reading/header.h"
#include "reading/input.h"
#include "reading/walk.h"

namespace {

constexpr const char* kProgram = "pfhdump";
constexpr int kIntact = 0;
constexpr int kDamaged = 1;
constexpr int kTrouble = 2;

constexpr int kNameColumn = 17;

struct Options {
    cli::Reading read;
    bool check = false;
    bool list_members = false;
    bool recursive = false;  // a FOLDER's subfolders too
    int* write_error;        // the error number of the first failed write of standard output
};

constexpr const char* kHelpStart =
    "usage: pfhdump [OPTION]... FILE...\n"
    "Show the PFH headers in each FILE item by item, and check single PFH files.\n"
    "With FILE -, read standard input; a FILE that is a folder stands for the\n"
    "regular files in it, in the order of their names (links not followed).\n"
    "\n"
    "  -c, --check          print only one line per FILE: intact or DAMAGED\n"
    "      --list-members   list the members of each FILE's PKZIP or LHA body, with\n"
    "                       their sizes, and check it\n"
    "  -R, --recursive      with a FOLDER, its subfolders' files too\n";
// The reading options come between (cli/reading_options.h).
constexpr const char* kHelpEnd =
    "  -o, --output=OUT     write to OUT, put in place only when all is written\n"
    "                       (OUT may be one of the FILEs)\n"
    "  -f, --force          with --output, replace an OUT that is not a FILE\n"
    "  -h, --help           show this help and end\n"
    "  -V, --version        show the version and end\n"
    "\n"
    "Old spellings, to go in the next release: -s, --single and -d, --directory.\n"
    "An option given twice must have the same value both times.\n"
    "How a FILE is read: man pfh-reading.\n"
    "Text from files is shown with control bytes escaped (\\e, \\t, \\xNN); times are UTC.\n"
    "Exit status: 0 every file intact, 1 a file damaged, failing a check, empty or\n"
    "not a PFH file, 2 a usage error, a file that could not be read, or an input\n"
    "that went on past --max-input.\n";

// Collects the output of one file and writes it at once.
class Out {
  public:
    explicit Out(int* write_error) : write_error_(write_error) {}
    Out& operator<<(const std::string& s) {
        text_ += s;
        return *this;
    }
    Out& operator<<(const char* s) {
        text_ += s;
        return *this;
    }
    Out& operator<<(std::uint64_t n) {
        char b[24];
        text_.append(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, n).ptr - b));
        return *this;
    }
    // "  NAME              TEXT\n": a label in the name column.
    void line(const std::string& label, const std::string& text) {
        text_ += "  ";
        text_ += label;
        if (label.size() < static_cast<std::size_t>(kNameColumn)) text_.append(kNameColumn - label.size(), ' ');
        text_ += ' ';
        text_ += text;
        text_ += '\n';
    }
    void flush() {
        errno = 0;
        if (std::fwrite(text_.data(), 1, text_.size(), stdout) != text_.size() && *write_error_ == 0) {
            *write_error_ = cli::errno_or_eio();
        }
        text_.clear();
    }
    // Writes what is collected once there is enough of it.
    void flush_if_full() {
        if (text_.size() >= kFlushAt) flush();
    }
    // The text collected so far, to append to in place.
    std::string& text() { return text_; }

  private:
    static constexpr std::size_t kFlushAt = 64 * 1024;
    std::string text_;
    int* write_error_;
};

// The bytes that escaping keeps as they are: printable ASCII but the
// backslash.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = c != '\\';
    return plain;
}();

// The header's items, one line each, up to the terminator item, as
// out.line() would write them: each line made in a buffer, the item's text
// written there too and kept as it is when it is plain, escaped into the
// output otherwise.
void show_items(Out& out, const std::uint8_t* header) {
    std::string& t = out.text();
    constexpr std::size_t kLabelRoom = 64;  // far more than any label
    char line[2 + kLabelRoom + 1 + PFH_TEXT_SIZE + 5];
    reading::for_each_item(header, [&](const reading::Item& item) {
        const reading::Known known = reading::known_item(item);
        char* p = line;
        *p++ = ' ';
        *p++ = ' ';
        const char* label = p;
        if (known.known && known.name.size() > kLabelRoom) {
            // No such name in the table: out.line() as it is.
            std::string text = cli::escape(reading::item_text(item), cli::escaping_of_item(item.id));
            if (known.shows_date) text += " UTC";
            out.line(std::string(known.name), text);
            return;
        }
        if (known.known) {
            std::memcpy(p, known.name.data(), known.name.size());
            p += known.name.size();
        } else {
            std::memcpy(p, "item 0x", 7);
            p = pfh_digits::put_hex(item.id, p + 7, 4);
        }
        const auto used = static_cast<std::size_t>(p - label);
        if (used < static_cast<std::size_t>(kNameColumn)) {
            std::memset(p, ' ', kNameColumn - used);
            p += kNameColumn - used;
        }
        *p++ = ' ';
        const std::size_t n = reading::item_text(item, p);
        bool plain = true;
        for (std::size_t i = 0; i < n && plain; ++i) plain = kPlain[static_cast<unsigned char>(p[i])];
        if (plain) {
            p += n;
        } else {
            t.append(line, static_cast<std::size_t>(p - line));
            cli::append_escaped(t, std::string_view(p, n), cli::escaping_of_item(item.id));
            p = line;
        }
        if (known.shows_date) {
            std::memcpy(p, " UTC", 4);
            p += 4;
        }
        if (item.id == PFH_ITEM_COMPRESSION_TYPE && item.data.size() == 1) {
            const std::string words = " (" + reading::compression_name(static_cast<unsigned char>(item.data[0])) + ")";
            std::memcpy(p, words.data(), words.size());
            p += words.size();
        }
        *p++ = '\n';
        t.append(line, static_cast<std::size_t>(p - line));
    });
}

std::string check_line(const reading::Check& c) {
    if (!c.present) return "MISSING";
    return std::string(c.ok() ? "ok" : "BAD") + " (" + reading::check_values(c) + ")";
}

// The archive check's line in the full view, or "" for a body not compressed.
std::string archive_line(const reading::ArchiveCheck& a) {
    const std::string kind = reading::compression_name(a.type);
    switch (a.verdict) {
        case reading::ArchiveVerdict::none: return "";
        case reading::ArchiveVerdict::ok: return "ok (" + kind + ", " + cli::count_of(a.members.size(), "member") + ")";
        case reading::ArchiveVerdict::damaged: return "BAD (" + cli::escape(a.reason) + ")";
        case reading::ArchiveVerdict::refused: return "REFUSED (" + cli::escape(a.reason) + ")";
        case reading::ArchiveVerdict::not_checked: break;
    }
    return "not checked (" + cli::escape(a.reason) + ")";
}

// --list-members: the members read, one a line with its size, then the verdict.
int list_members(Out& out, const std::string& name, const reading::SingleFile& file) {
    const reading::ArchiveCheck& a = file.archive;
    if (a.verdict == reading::ArchiveVerdict::none) {
        out << name << ": body not compressed\n";
        return file.intact() ? kIntact : kDamaged;
    }
    out << name << ": " << reading::compression_name(a.type) << ", " << cli::count_of(a.members.size(), "member")
        << "\n";
    for (const reading::Member& m : a.members) {
        char size[24];
        std::snprintf(size, sizeof size, "%12llu", static_cast<unsigned long long>(m.size));
        std::string what;
        if (m.kind != reading::Member::Kind::file) what = std::string(" (") + reading::member_kind_text(m.kind) + ")";
        if (m.encrypted) what += " (encrypted)";
        out << "  " << size << "  " << cli::escape(m.name) << what << "\n";
    }
    const bool intact = file.intact();
    if (!intact) {
        out << name << (file.refused() ? ": REFUSED (" : ": DAMAGED (") << cli::escape(file.first_failure()) << ")\n";
    } else if (a.verdict == reading::ArchiveVerdict::not_checked) {
        out << name << ": intact (archive not checked: " << cli::escape(a.reason) << ")\n";
    } else {
        out << name << ": intact\n";
    }
    return intact ? kIntact : kDamaged;
}

int dump_single(Out& out, const std::string& name, reading::Input& input, bool check_only, bool members) {
    const reading::SingleFile file = reading::check_single(input.stream());
    if (file.error != 0) {
        out.flush();
        cli::file_error(kProgram, input.name(), file.error);
        return kTrouble;
    }
    if (file.file_length == 0) {
        out << name << ": empty\n";
        return kDamaged;
    }
    if (!file.header_found) {
        out << name << (check_only ? ": not a PFH file\n" : ": not a PFH file (no header at its start)\n");
        return kDamaged;
    }
    if (members) return list_members(out, name, file);
    const bool intact = file.intact();
    if (check_only) {
        out << name << ": " << cli::escape(reading::single_verdict(file)) << "\n";
        return intact ? kIntact : kDamaged;
    }
    const std::uint64_t h = file.header.size();
    out << name << ": PFH file, header " << cli::count_of(h, "byte") << ", body "
        << cli::count_of(file.file_length - h, "byte") << "\n";
    show_items(out, file.header.data());
    out << "  checks:\n";
    if (file.stray_end_item >= 0) out.line("header end", "BAD (" + reading::stray_end_text(file.stray_end_item) + ")");
    if (file.bad.found) out.line("item length", "BAD (" + reading::bad_item_text(file.bad, file.bad.at) + ")");
    for (const reading::Check& c : file.checks) out.line(c.name, check_line(c));
    if (const std::string a = archive_line(file.archive); !a.empty()) out.line("archive", a);
    out << name << (intact ? ": intact\n" : file.refused() ? ": REFUSED\n" : ": DAMAGED\n");
    return intact ? kIntact : kDamaged;
}

// An input that went on past --max-input: reported, and the run ends badly.
int stopped(Out& out, const std::string& path, std::uint64_t at) {
    out.flush();
    std::fflush(stdout);
    cli::file_message(kProgram, path, reading::stopped_text(at));
    return kTrouble;
}

// The verdict of a directory with what its entry checksums say. A server
// keeps none of them (its entries carry their file's header checksum while
// it changes them), which is no damage and is said without a count; only
// where some match and others do not is the count worth reading.
std::string checksum_note(const std::string& verdict, std::uint64_t summed, std::uint64_t differ) {
    if (differ == 0) return verdict;
    if (differ == summed) return verdict + " (entry checksums not kept)";
    return std::to_string(differ) + " of " + std::to_string(summed) + " entry checksums differ, " + verdict;
}

int dump_directory(Out& out, const std::string& name, reading::Input& input, const Options& o,
                   const reading::Classified& c) {
    const bool check_only = o.check;
    reading::Walker walker(input.stream(), o.read.reading, 0, c.head.empty() ? nullptr : &c.head);
    walker.stop_at(input.limit());
    std::uint64_t headers = 0;
    std::uint64_t summed = 0;  // the entries that have a header checksum
    std::uint64_t differ = 0;
    bool damaged = false;
    std::string first_damage;
    for (bool first = true;; first = false) {
        const reading::Step s = walker.next();
        if (s.kind == reading::Step::end && first && s.offset == 0) {
            // Nothing at all (read as a directory): no header.
            out << name << ": empty\n";
            return kDamaged;
        }
        if (first && !check_only) out << name << ": directory of PFH headers\n";
        if (s.kind == reading::Step::end) break;
        if (s.kind == reading::Step::read_error) {
            out.flush();
            cli::file_error(kProgram, input.name(), s.error);
            return kTrouble;
        }
        if (s.kind == reading::Step::stopped) return stopped(out, input.name(), s.offset);
        if (s.kind == reading::Step::header) {
            ++headers;
            const reading::Check sum = reading::header_checksum(s.data, s.length);
            if (sum.present) ++summed;
            if (sum.present && !sum.ok()) ++differ;
            if (!check_only) {
                out << "header " << headers << " at offset " << s.offset << ", " << cli::count_of(s.length, "byte")
                    << "\n";
                show_items(out, s.data);
                if (sum.present) {
                    out.line("entry checksum",
                             std::string(sum.ok() ? "ok" : "not kept") + " (" + reading::check_values(sum) + ")");
                }
            }
        } else {
            // Of a header: the words every tool gives; of a stretch, its own.
            const bool of_header = s.kind == reading::Step::runs_over || s.kind == reading::Step::bad_item;
            std::string what;
            if (s.kind == reading::Step::skipped) {
                what = cli::count_of(s.length, "byte") + (s.length == 1 ? " that is" : " that are") +
                       " not a header, skipped";
            } else if (of_header) {
                what = reading::step_text(s);
            } else {
                what = "header cut off or longer than " + std::to_string(PFH_MAX_HEADER) + " bytes";
            }
            if (!damaged) {
                first_damage = of_header                          ? what
                               : s.kind == reading::Step::skipped ? reading::not_a_header_text(s.length, s.offset)
                                                                  : "offset " + std::to_string(s.offset) + ": " + what;
            }
            damaged = true;
            if (check_only) continue;
            if (of_header) {
                out << name << ": " << what << "\n";
            } else {
                out << name << ": offset " << s.offset << ": " << what << "\n";
            }
        }
        out.flush_if_full();
    }
    std::string verdict = damaged ? "DAMAGED" : "intact";
    if (check_only && damaged) verdict += " (" + first_damage + ")";
    verdict = checksum_note(verdict, summed, differ);
    if (check_only) {
        out << name << ": directory of " << cli::count_of(headers, "header") << ", " << verdict << "\n";
    } else {
        out << name << ": " << cli::count_of(headers, "header") << ", " << verdict << "\n";
    }
    return damaged ? kDamaged : kIntact;
}

int dump(reading::Input& input, const Options& o) {
    const std::string& path = input.name();
    input.set_max_input(o.read.max_input);
    const std::string name = cli::escape(path);
    Out out(o.write_error);
    const reading::Forced forced = o.read.forced;
    reading::Classified c;
    c.kind = reading::Kind::directory;
    if (forced != reading::Forced::directory) {
        c = reading::classify(input, forced);
        if (c.error != 0) {
            cli::file_error(kProgram, path, c.error);
            return kTrouble;
        }
        if (c.stopped_at > 0) return stopped(out, path, c.stopped_at);
        if (c.kind == reading::Kind::empty) {
            out << name << ": empty\n";
            out.flush();
            return kDamaged;
        }
        if (c.kind == reading::Kind::not_pfh) {
            out << name << (o.check ? ": not a PFH file\n" : ": not a PFH file (no header at its start)\n");
            out.flush();
            return kDamaged;
        }
        // A file that ends inside the header it begins with, and holds no
        // other, is that header cut off.
        if (c.cut_off && c.first_header == 0) {
            out << name << ": DAMAGED (" << reading::damaged_start_text(c) << ")\n";
            out.flush();
            return kDamaged;
        }
    }
    if (c.kind == reading::Kind::single && input.stopped()) return stopped(out, path, input.limit());
    const bool directory = c.kind == reading::Kind::directory;
    if (directory && o.list_members) {
        out << name << ": a directory of PFH headers, no body\n";
        out.flush();
        return kDamaged;
    }
    const int status =
        directory ? dump_directory(out, name, input, o, c) : dump_single(out, name, input, o.check, o.list_members);
    out.flush();
    return status;
}

}  // namespace

int dump(const std::string& path, const Options& o) {
    reading::Input input;
    if (const int e = input.open(path); e != 0) {
        cli::file_error(kProgram, path, e);
        return kTrouble;
    }
    return dump(input, o);
}

// Every regular file of the folder `path` (see cli/folder.h), dumped in the
// order of their names; the worst status of them.
int dump_folder(const std::string& path, const Options& o) {
    int status = kIntact;
    const auto worse = [&status](int s) { status = std::max(status, s); };
    const int e = cli::for_each_file(
        path, o.recursive,
        [&](int folder, const std::string& entry, const std::string& shown) {
            reading::Input input;
            const reading::Opened opened = input.open_in(folder, entry, shown);
            if (opened.not_regular) return;  // no longer a file: passed over, as when it was listed
            if (opened.error != 0) {
                cli::file_error(kProgram, shown, opened.error);
                return worse(kTrouble);
            }
            // What is written goes into this very file: it is not read back.
            if (cli::is_standard_output(fileno(input.stream()))) {
                cli::file_message(kProgram, shown, "is standard output too, not read");
                return worse(kTrouble);
            }
            worse(dump(input, o));
        },
        [&](const std::string& shown, int error) {
            cli::file_error(kProgram, shown, error);
            worse(kTrouble);
        });
    if (e != 0) {
        cli::file_error(kProgram, path, e);
        worse(kTrouble);
    }
    return status;
}

// Whether the FILE `path` names a folder (a link to one included: the user
// named it).
bool is_folder(const std::string& path) {
    struct stat st {};
    return path != "-" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int main(int argc, char** argv) {
    cli::ignore_file_size_limit_signal();
    enum { kListMembers = 256 };
    cli::ReadingOptions reading(cli::ReadingSet::all);
    static const std::vector<option> kOptions = reading.table({
        {"check", no_argument, nullptr, 'c'},
        {"list-members", no_argument, nullptr, kListMembers},
        {"output", required_argument, nullptr, 'o'},
        {"force", no_argument, nullptr, 'f'},
        {"recursive", no_argument, nullptr, 'R'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
    });
    argv[0] = const_cast<char*>(kProgram);  // getopt names the program by it
    int write_error = 0;
    Options o;
    o.write_error = &write_error;
    bool force = false;
    std::optional<std::string> output;
    cli::SingleValues single_values(kProgram);
    static const std::string kShorts = std::string("cRo:fhV") + reading.shorts();
    opterr = 0;  // its messages are written escaped, by cli::option_error
    // The long option matched, -1 for a short one (it tells an old spelling).
    int index = -1;
    for (int c; (c = getopt_long(argc, argv, kShorts.c_str(), kOptions.data(), &index)) != -1; index = -1) {
        switch (c) {
            case 'c': o.check = true; break;
            case 'R': o.recursive = true; break;
            case 'o':
                if (!single_values.take("output", optarg)) return cli::kUsageStatus;
                output = optarg;
                break;
            case 'f': force = true; break;
            case kListMembers: o.list_members = true; break;
            case 'h': return cli::write_out(kProgram, kHelpStart + reading.help(23) + kHelpEnd);
            case 'V': return cli::write_version(kProgram);
            default:
                const option* matched = index >= 0 ? &kOptions[static_cast<std::size_t>(index)] : nullptr;
                if (const int r = reading.take(kProgram, c, optarg, matched); r != cli::ReadingOptions::kNotOurs) {
                    if (r != 0) return r;
                    break;
                }
                return cli::option_error(kProgram, argc, argv, kShorts.c_str(), kOptions.data());
        }
    }
    if (o.check && o.list_members) {
        return cli::usage_error(kProgram, "--check and --list-members contradict each other");
    }
    if (const int r = reading.finish(kProgram, o.read); r != 0) return r;
    if (force && !output) return cli::usage_error(kProgram, "--force needs --output");
    if (output && output->empty()) return cli::usage_error(kProgram, "--output needs a file's name");
    if (optind >= argc) return cli::usage_error(kProgram, "no FILE given");
    const std::vector<std::string> files(argv + optind, argv + argc);
    cli::OutputTo to;
    if (output) {
        if (const int s = to.begin(kProgram, *output, files, force, false); s != 0) return s;
    } else if (cli::input_is_output(kProgram, files) != nullptr) {
        return kTrouble;
    }
    int status = kIntact;
    for (int i = optind; i < argc; ++i) {
        const int s = is_folder(argv[i]) ? dump_folder(argv[i], o) : dump(argv[i], o);
        if (s > status) status = s;
    }
    return output ? to.finish(kProgram, status, write_error) : cli::finish(kProgram, status, write_error);
}
