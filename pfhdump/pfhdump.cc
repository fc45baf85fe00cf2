// pfhdump: shows the PFH headers in files, item by item, and checks single
// PFH files.
//
// A file is read as one of two kinds (reading/input.h tells them apart unless
// --as-single or --as-directory says):
//   - a single PFH file: a header, then the file's body. The items that
//     header completion sets are checked (reading/check.h);
//   - a directory: headers stored back to back (PFHDIR.PFH, the archive
//     files of pfhsplit), walked by reading/walk.h: stretches that are not
//     headers, and headers that run over others, are reported with their
//     offsets; each entry's header checksum is shown, and counted, but a
//     difference alone is no damage (entries carry item 10 as their file's
//     header had it, before the server changed the entry).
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
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "reading/archive.h"
#include "reading/check.h"
#include "cli/conventions.h"
#include "cli/error.h"
#include "cli/escape.h"
#include "cli/folder.h"
#include "reading/header.h"
#include "reading/input.h"
#include "cli/output.h"
#include "cli/output_to.h"
#include "cli/single.h"
#include "reading/walk.h"
#include "pfh/digits.h"
#include "pfh/pfh.h"

namespace {

constexpr const char* kProgram = "pfhdump";
constexpr int kIntact = 0;
constexpr int kDamaged = 1;
constexpr int kTrouble = 2;

constexpr int kNameColumn = 17;

struct Options {
    reading::Forced kind = reading::Forced::none;
    reading::Reading reading = reading::Reading::salvage;
    bool check = false;
    bool list_members = false;
    bool recursive = false;  // a FOLDER's subfolders too
    int* write_error;        // the error number of the first failed write of standard output
};

constexpr const char* kHelp =
    "usage: pfhdump [OPTION]... FILE...\n"
    "Show the PFH headers in each FILE item by item, and check single PFH files.\n"
    "With FILE -, read standard input; a FILE that is a folder stands for the\n"
    "regular files in it, in the order of their names (links not followed).\n"
    "\n"
    "  -c, --check          print only one line per FILE: intact or DAMAGED\n"
    "      --list-members   list the members of each FILE's PKZIP or LHA body, with\n"
    "                       their sizes, and check it\n"
    "  -R, --recursive      with a FOLDER, its subfolders' files too\n"
    "      --as-single      read every FILE as a single PFH file (a header, then\n"
    "                       a body)\n"
    "      --as-directory   read every FILE as headers stored back to back\n"
    "      --step           after damage, step 256 bytes at a time as the library's\n"
    "                       reader does\n"
    "      --salvage        after damage, look for a header at every byte (the\n"
    "                       default)\n"
    "  -o, --output=OUT     write to OUT, put in place only when all is written\n"
    "                       (OUT may be one of the FILEs)\n"
    "  -f, --force          with --output, replace an OUT that is not a FILE\n"
    "  -h, --help           show this help and end\n"
    "  -V, --version        show the version and end\n"
    "\n"
    "Old spellings, to go in the next release: -s, --single and -d, --directory.\n"
    "An option given twice must have the same value both times.\n"
    "Text from files is shown with control bytes escaped (\\e, \\t, \\xNN); times are UTC.\n"
    "Exit status: 0 every file intact, 1 a file damaged, failing a check, empty or\n"
    "not a PFH file, 2 a usage error or a file that could not be read.\n";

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
        std::string verdict = intact ? ": intact"
                              : std::string(file.refused() ? ": REFUSED (" : ": DAMAGED (") +
                                    cli::escape(file.first_failure()) + ")";
        if (intact && file.archive.verdict == reading::ArchiveVerdict::not_checked) {
            verdict += " (archive not checked: " + cli::escape(file.archive.reason) + ")";
        }
        out << name << verdict << "\n";
        return intact ? kIntact : kDamaged;
    }
    const std::uint64_t h = file.header.size();
    out << name << ": PFH file, header " << cli::count_of(h, "byte") << ", body "
        << cli::count_of(file.file_length - h, "byte") << "\n";
    show_items(out, file.header.data());
    out << "  checks:\n";
    if (file.stray_end_item >= 0) out.line("header end", "BAD (" + reading::stray_end_text(file.stray_end_item) + ")");
    for (const reading::Check& c : file.checks) out.line(c.name, check_line(c));
    if (const std::string a = archive_line(file.archive); !a.empty()) out.line("archive", a);
    out << name << (intact ? ": intact\n" : file.refused() ? ": REFUSED\n" : ": DAMAGED\n");
    return intact ? kIntact : kDamaged;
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

int dump_directory(Out& out, const std::string& name, reading::Input& input, bool check_only, reading::Reading reading) {
    if (!check_only) out << name << ": directory of PFH headers\n";
    reading::Walker walker(input.stream(), reading);
    std::uint64_t headers = 0;
    std::uint64_t summed = 0;  // the entries that have a header checksum
    std::uint64_t differ = 0;
    bool damaged = false;
    std::string first_damage;
    for (;;) {
        const reading::Step s = walker.next();
        if (s.kind == reading::Step::end) break;
        if (s.kind == reading::Step::read_error) {
            out.flush();
            cli::file_error(kProgram, input.name(), s.error);
            return kTrouble;
        }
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
                    out.line("entry checksum", std::string(sum.ok() ? "ok" : "not kept") + " (" +
                                                   reading::check_values(sum) + ")");
                }
            }
        } else {
            std::string what;
            if (s.kind == reading::Step::skipped) {
                what = cli::count_of(s.length, "byte") + (s.length == 1 ? " that is" : " that are") +
                       " not a header, skipped";
            } else if (s.kind == reading::Step::runs_over) {
                what = reading::runs_over_text(s);
            } else {
                what = "header cut off or longer than " + std::to_string(PFH_MAX_HEADER) + " bytes";
            }
            if (!damaged) first_damage = s.kind == reading::Step::runs_over ? what : "offset " + std::to_string(s.offset) + ": " + what;
            damaged = true;
            if (check_only) continue;
            if (s.kind == reading::Step::runs_over) {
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
    const std::string name = cli::escape(path);
    Out out(o.write_error);
    int status = kIntact;
    bool directory = o.kind == reading::Forced::directory;
    if (!directory) {
        const reading::Classified c = reading::classify(input, o.kind);
        if (c.error != 0) {
            cli::file_error(kProgram, path, c.error);
            return kTrouble;
        }
        if (c.kind == reading::Kind::empty) {
            out << name << ": empty\n";
            out.flush();
            return kDamaged;
        }
        // A file that ends inside the header it begins with (shorter than the
        // longest header, so the walk ends soon) is that header cut off, as
        // the walk tells, not a file of another kind.
        const struct stat& st = input.status();
        const bool shorter = input.seekable() ? S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) < PFH_MAX_HEADER
                                              : c.head.size() < PFH_MAX_HEADER;
        if (c.kind == reading::Kind::not_pfh && o.kind == reading::Forced::none && shorter) {
            reading::Walker walker(input.stream(), o.reading, 0, c.head.empty() ? nullptr : &c.head);
            if (const reading::Step first = walker.next(); first.kind == reading::Step::cut_off && first.offset == 0) {
                out << name << ": DAMAGED (offset 0: header cut off)\n";
                out.flush();
                return kDamaged;
            }
        }
        if (c.kind == reading::Kind::not_pfh) {
            out << name << (o.check ? ": not a PFH file\n" : ": not a PFH file (no header at its start)\n");
            out.flush();
            return kDamaged;
        }
        directory = c.kind == reading::Kind::directory;
    }
    if (directory && o.list_members) {
        out << name << ": a directory of PFH headers, no body\n";
        out.flush();
        return kDamaged;
    }
    status = directory ? dump_directory(out, name, input, o.check, o.reading)
                       : dump_single(out, name, input, o.check, o.list_members);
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
    enum { kStep = 256, kSalvage, kListMembers };
    static const option kOptions[] = {
        {"check", no_argument, nullptr, 'c'},
        {"as-single", no_argument, nullptr, 's'},
        {"as-directory", no_argument, nullptr, 'd'},
        {"step", no_argument, nullptr, kStep},
        {"salvage", no_argument, nullptr, kSalvage},
        {"list-members", no_argument, nullptr, kListMembers},
        {"output", required_argument, nullptr, 'o'},
        {"force", no_argument, nullptr, 'f'},
        {"recursive", no_argument, nullptr, 'R'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        // Old spellings of this release, to go in the next.
        {"single", no_argument, nullptr, 's'},
        {"directory", no_argument, nullptr, 'd'},
        {nullptr, 0, nullptr, 0},
    };
    argv[0] = const_cast<char*>(kProgram);  // getopt names the program by it
    int write_error = 0;
    Options o;
    o.write_error = &write_error;
    bool single = false, directory = false, step = false, salvage = false, force = false;
    std::optional<std::string> output;
    cli::SingleValues single_values(kProgram);
    static constexpr const char* kShorts = "csdRo:fhV";
    opterr = 0;  // its messages are written escaped, by cli::option_error
    for (int c; (c = getopt_long(argc, argv, kShorts, kOptions, nullptr)) != -1;) {
        switch (c) {
            case 'c': o.check = true; break;
            case 'R': o.recursive = true; break;
            case 's': single = true; break;
            case 'd': directory = true; break;
            case kStep: step = true; break;
            case kSalvage: salvage = true; break;
            case 'o':
                if (!single_values.take("output", optarg)) return cli::kUsageStatus;
                output = optarg;
                break;
            case 'f': force = true; break;
            case kListMembers: o.list_members = true; break;
            case 'h': return cli::write_out(kProgram, kHelp);
            case 'V': return cli::write_version(kProgram);
            default: return cli::option_error(kProgram, argc, argv, kShorts, kOptions);
        }
    }
    if (o.check && o.list_members) {
        return cli::usage_error(kProgram, "--check and --list-members contradict each other");
    }
    if (single && directory) return cli::usage_error(kProgram, "--as-single and --as-directory contradict each other");
    if (step && salvage) return cli::usage_error(kProgram, "--step and --salvage contradict each other");
    if (step) o.reading = reading::Reading::step;
    if (force && !output) return cli::usage_error(kProgram, "--force needs --output");
    if (output && output->empty()) return cli::usage_error(kProgram, "--output needs a file's name");
    o.kind = single ? reading::Forced::single : directory ? reading::Forced::directory : reading::Forced::none;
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
