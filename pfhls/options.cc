// options.cc: pfhls's command line and its filters (see options.h).
#include "pfhls/options.h"

#include <getopt.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "cli/conventions.h"
#include "cli/escape.h"
#include "cli/single.h"
#include "pfhls/rows.h"
#include "reading/header.h"

namespace pfhls {
namespace {

// The width of last resort, used when neither the terminal nor COLUMNS gives one above 0.
constexpr std::size_t kDefaultWidth = 80;

// A name as typed after --sort and the key it stands for.
struct NamedKey {
    const char* name;
    Key key;
};
// The sort keys of the earlier names, beside the columns' keys.
constexpr std::array<NamedKey, 3> kShortKeys = {
    {{"number", Key::number}, {"create", Key::create}, {"upload", Key::upload}}};
// The sort key of each column, in the order of Column.
constexpr std::array<Key, 17> kColumnKeys = {
    Key::file,        Key::offset, Key::header_length, Key::number,   Key::state,     Key::local,
    Key::name,        Key::size,   Key::create,        Key::upload,   Key::expire,    Key::source,
    Key::destination, Key::title,  Key::keywords,      Key::priority, Key::file_type,
};

// The short names are tried first, then the columns' own. A column's value is its index in
// kColumnKeys: Column::size is 7 and kColumnKeys[7] is Key::size. A column added to or moved in
// the enum therefore needs the same change in that array, or another key is sorted by with no
// error.
std::optional<Key> key_named(std::string_view name) {
    for (const NamedKey& k : kShortKeys) {
        if (name == k.name) return k.key;
    }
    if (const auto column = column_named(name)) return kColumnKeys[static_cast<std::size_t>(*column)];
    return std::nullopt;
}

// The help is in two pieces so that reading.help(28) can be put between them when -h is met. In
// these lines the descriptions begin after 28 characters, the number passed there.
constexpr const char* kHelpStart =
    "usage: pfhls [OPTION]... [FILE]...\n"
    "List the PFH headers in each FILE (default PFHDIR.PFH), one line each.\n"
    "With FILE -, read standard input.\n"
    "\n"
    "  -j, --json                JSON Lines, one object per header\n"
    "      --csv                 CSV with a heading row; a text field that begins\n"
    "                            with = + - @, a tab or a return gets a leading '\n"
    "      --csv-raw             the same CSV, every field as it is (for scripts)\n"
    "      --html                one HTML page: the table, sortable and searchable\n"
    "                            (not to a terminal)\n"
    "      --numbers             only the file numbers, one per line (hexadecimal)\n"
    "      --pfh                 the headers themselves, back to back: a directory\n"
    "                            file (not to a terminal)\n"
    "      --columns=LIST        the columns of the table, CSV or page, by their\n"
    "                            JSON keys\n"
    "  -S, --sort=KEY            sort by KEY: a column's JSON key, or number, create\n"
    "                            or upload\n"
    "  -r, --reverse             reverse the order\n"
    "      --latest              one header per file number: the latest upload\n"
    "      --have=DIR            compare with the PFH files in the folder DIR: the\n"
    "                            state have, differs, damaged or missing\n"
    "      --state=LIST          only headers in the states of LIST (with --have)\n"
    "      --source=CALL         only headers from CALL (any case; without an SSID,\n"
    "                            any SSID)\n"
    "      --destination=CALL    only headers to CALL (as --source)\n"
    "      --since=DATE          only headers uploaded at DATE or later\n"
    "      --until=DATE          only headers uploaded at DATE or earlier\n"
    "  -g, --grep=TEXT           only headers with TEXT in title or keywords (any case)\n"
    "  -n, --number=N[-M]        only file numbers N, or N to M (hexadecimal)\n"
    "  -o, --output=OUT          write to OUT, put in place only when all is written\n"
    "                            (OUT may be one of the FILEs)\n"
    "  -f, --force               with --output, replace an OUT that is not a FILE\n";
// The reading options come between (cli/reading_options.h).
constexpr const char* kHelpEnd =
    "  -h, --help                show this help and end\n"
    "  -V, --version             show the version and end\n"
    "\n"
    "Old spellings, to go in the next release: -s, --single and -d, --directory.\n"
    "--state, --source, --destination, -g and -n take a comma-separated list and\n"
    "may be given again: a header passes when it matches one value of each of\n"
    "them given. Any other option given twice must have the same value.\n"
    "How a FILE is read: man pfh-reading.\n"
    "DATE is seconds since 1970-01-01 00:00:00 UTC, or a UTC date YYYY-MM-DD,\n"
    "optionally followed by THH:MM:SS, ' HH:MM:SS', THH:MM or ' HH:MM' (UTC);\n"
    "--until with a date alone means the end of that day, with minutes the end\n"
    "of that minute. Times are UTC. Control bytes in text are shown escaped\n"
    "(\\e, \\t, \\xNN).\n"
    "Exit status: 0 every file read whole, 1 damage found (the listing still printed),\n"
    "2 a usage error, a file that could not be read, or an input that went on past\n"
    "--max-input.\n";

// Only the ASCII letters are folded, whatever the locale; a byte above 0x7F stays as it is, so
// accented letters match in their own case only.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A call `b` without an SSID ("G9XAA") also matches `a` with any SSID
// ("G9XAA-1"); with one, only that.
bool same_call(std::string_view a, std::string_view b) {
    // Blanks are trimmed from the header's call only; `b` is compared as it was typed.
    a = reading::trim_blanks(a);
    // With `b` "G9XAA", "G9XAA-1" is cut to "G9XAA" and matches. With `b` "G9XAA-1" nothing is
    // cut, so "G9XAA" and "G9XAA-2" both fail. An `a` without a hyphen stays whole, as substr
    // takes npos for the rest.
    if (b.find('-') == std::string_view::npos) a = a.substr(0, a.find('-'));
    // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

// `needle` is folded already.
bool contains_folded(std::string_view hay, std::string_view needle) {
    // An empty text is in every other, even an empty one: there std::search would return
    // hay.begin(), which equals hay.end(), and look like no match.
    if (needle.empty()) return true;
    // Only the hay's side is folded here, so a needle with a capital left in it could not match.
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                       [](char h, char n) { return fold(h) == n; }) != hay.end();
}

// The terminal itself is asked first, as COLUMNS may be out of date after a resize. A terminal
// that reports 0 columns counts as not knowing its width.
std::size_t terminal_width() {
    winsize w{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        // A COLUMNS that is no number, or is 0, is passed over without a message.
        const auto v = cli::parse_number(columns, 100000);
        if (v && v.value > 0) return static_cast<std::size_t>(v.value);
    }
    return kDefaultWidth;
}

// Puts in the program's name; callers in read_options return its result as the status to end with.
int bad_value(const char* option, const char* text, const std::string& why) {
    return cli::bad_value(kProgram, option, text, why);
}

// The parts of a comma-separated list; false when one is empty.
bool split_list(std::string_view text, std::vector<std::string_view>& parts) {
    // Each turn takes the text up to the next comma: "a,b" gives "a" from 0, then "b" from 2, and
    // ends there. The parts are views into `text`, so they are good only as long as it is.
    for (std::size_t at = 0;;) {
        const std::size_t comma = text.find(',', at);
        parts.push_back(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        // An empty text, "a,,b" and "a," all end here. After the last comma `at` may equal the
        // size, which substr allows and answers with an empty part. The parts found so far, the
        // empty one included, stay in `parts`.
        if (parts.back().empty()) return false;
        if (comma == std::string_view::npos) return true;
        at = comma + 1;
    }
}

// The mark that ends a title cut to the terminal: an ellipsis where the
// locale's characters are UTF-8, else ">".
std::string_view cut_mark() {
    // The empty name takes the locale from the environment; a null result means it could not be
    // set, and the mark is then ">".
    const char* before = std::setlocale(LC_CTYPE, "");
    const bool utf8 = before != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // Back to the "C" locale, so that character handling elsewhere does not change with the user's
    // environment. The codeset has to be read before this.
    std::setlocale(LC_CTYPE, "C");
    // The three bytes are U+2026 in UTF-8. Both marks are literals, so the view kept in
    // Options::cut_mark stays valid.
    return utf8 ? "\xe2\x80\xa6" : ">";
}

// The columns when --columns is not given: a short set for the table and the page, a fuller one
// for the other forms. It reads o.format and o.have, so both must be settled before the call.
std::vector<Column> default_columns(const Options& o) {
    using C = Column;
    std::vector<Column> c;
    if (o.format == Format::table || o.format == Format::html) {
        c = {C::file_number, C::name, C::size, C::upload_time, C::source, C::destination, C::title};
        // The state goes second, right after the file number, where it is seen before the long
        // texts.
        if (o.have) c.insert(c.begin() + 1, C::state);
    } else {
        c = {C::file,        C::offset,      C::header_length, C::file_number, C::name,  C::size,
             C::create_time, C::upload_time, C::source,        C::destination, C::title, C::keywords};
        // Added at the end, so that the twelve columns before them keep their positions for
        // scripts that count fields.
        if (o.have) c.insert(c.end(), {C::state, C::local});
    }
    return c;
}

// Keeps the option `c` (with optarg) in o.chosen when it chooses or orders
// the rows: every option but those of the output's form and of the reading.
void note_choice(Options& o, int c, const option* options) {
    // These are long names, without the hyphens. A new option that does not affect which rows are
    // shown or their order belongs here too, or it is listed among the choices.
    static constexpr std::array<std::string_view, 15> kNotChoosing = {
        "json", "csv",       "csv-raw",      "html",      "numbers", "pfh",    "columns", "salvage",
        "step", "as-single", "as-directory", "max-input", "help",    "output", "force"};
    // The table ends with an entry whose name is null. Looking up by value turns a short option
    // into its long name: -n 1A is kept as "--number=1A".
    for (const option* p = options; p->name != nullptr; ++p) {
        if (p->val != c) continue;
        if (std::find(kNotChoosing.begin(), kNotChoosing.end(), p->name) != kNotChoosing.end()) return;
        std::string spelled = std::string("--") + p->name;
        if (p->has_arg != no_argument && optarg != nullptr) spelled += std::string("=") + optarg;
        o.chosen.push_back(std::move(spelled));
        return;
    }
}

}  // namespace

// Filters are joined by "and", the values of one filter by "or": with two sources and one text
// given, a row needs either source and the text. With no filter given every row passes.
bool passes(const Options& o, const Fields& f) {
    // Each filter given: one of its values matches.
    const auto call_is = [](const std::vector<std::string>& calls, const std::optional<std::string_view>& item) {
        // No calls given means no filter; once one is given, a header without that item fails.
        return calls.empty() || (item && std::any_of(calls.begin(), calls.end(),
                                                     [&](const std::string& c) { return same_call(*item, c); }));
    };
    if (!call_is(o.source, f.source) || !call_is(o.destination, f.destination)) return false;
    if (o.since || o.until) {
        const auto t = time_of(f.upload);
        // Both bounds are inclusive. A header whose upload time is absent or not readable as a
        // time fails as soon as either bound is set.
        if (!t || (o.since && *t < *o.since) || (o.until && *t > *o.until)) return false;
    }
    if (!o.number.empty()) {
        const auto n = number_of(f);
        // A header without a number fails when a range is given. Both ends count: the range 10 to
        // 1F takes 1F but not 20.
        if (!n || std::none_of(o.number.begin(), o.number.end(),
                               [&](const cli::FileNumberRange& r) { return *n >= r.first && *n <= r.last; })) {
            return false;
        }
    }
    // One text has to be found whole in the title or whole in the keywords; it is not looked for
    // across the two.
    const auto holds = [&f](const std::string& text) {
        return (f.title && contains_folded(*f.title, text)) || (f.keywords && contains_folded(*f.keywords, text));
    };
    if (!o.grep.empty() && std::none_of(o.grep.begin(), o.grep.end(), holds)) return false;
    return true;
}

// Works in two stages: the loop takes each option as it comes, then the checks that involve
// several options run, since --state may stand before the --have it needs. Errors end it at once,
// which leaves `o` half filled; the caller must use `o` only after -1.
int read_options(int argc, char** argv, Options& o) {
    using cli::kUsageStatus;
    // Options with no short letter get values from 256 up, beyond any character, so they cannot be
    // taken for a letter in the switch.
    enum {
        kCsv = 256,
        kHtml,
        kSource,
        kDestination,
        kSince,
        kUntil,
        kNumbers,
        kPfh,
        kColumns,
        kLatest,
        kHave,
        kState,
        kCsvRaw
    };
    cli::SingleValues single_values(kProgram);
    cli::ReadingOptions reading(cli::ReadingSet::all);
    static const std::vector<option> kOptions = reading.table({
        {"json", no_argument, nullptr, 'j'},
        {"csv", no_argument, nullptr, kCsv},
        {"csv-raw", no_argument, nullptr, kCsvRaw},
        {"html", no_argument, nullptr, kHtml},
        {"numbers", no_argument, nullptr, kNumbers},
        {"pfh", no_argument, nullptr, kPfh},
        {"columns", required_argument, nullptr, kColumns},
        {"latest", no_argument, nullptr, kLatest},
        {"have", required_argument, nullptr, kHave},
        {"state", required_argument, nullptr, kState},
        {"sort", required_argument, nullptr, 'S'},
        {"reverse", no_argument, nullptr, 'r'},
        {"source", required_argument, nullptr, kSource},
        {"destination", required_argument, nullptr, kDestination},
        {"since", required_argument, nullptr, kSince},
        {"until", required_argument, nullptr, kUntil},
        {"grep", required_argument, nullptr, 'g'},
        {"number", required_argument, nullptr, 'n'},
        {"output", required_argument, nullptr, 'o'},
        {"force", no_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
    });
    // (-s and -d, old spellings of --as-single and --as-directory, are to be
    // --source and --destination in the next release, as in pfhmake.)
    argv[0] = const_cast<char*>(kProgram);  // getopt names the program by it
    // Each form is noted by itself rather than written to o.format at once, so that --csv --csv is
    // accepted while --csv --json is caught after the loop.
    bool json = false, csv = false, csv_raw = false, page = false, numbers = false, pfh = false;
    bool columns = false;
    // A colon after a letter means that the option takes a value, as in "S:" and "n:"; it must
    // agree with required_argument in the table above.
    static const std::string kShorts = std::string("jS:rg:n:o:fhV") + reading.shorts();
    opterr = 0;  // its messages are written escaped, by cli::option_error
    // The parts of a filter's list, each one to `take`; false after the
    // usage error when one is empty or not taken.
    const auto each = [](const char* option, const char* text, const std::string& what, auto take) {
        // `take` returns an empty string when it accepts a part, else the reason. An empty part
        // anywhere in the list is found before the first call, so then nothing is taken. With a
        // later bad part, those before it are already stored, which does not matter as the program
        // ends.
        std::vector<std::string_view> parts;
        std::string why = split_list(text, parts) ? "" : "an empty " + what + " in the list";
        for (std::size_t i = 0; i < parts.size() && why.empty(); ++i) why = take(parts[i]);
        if (why.empty()) return true;
        bad_value(option, text, why);
        return false;
    };
    // Options of one value: given again, only with the same value.
    const std::array<int, 6> kSingle = {kColumns, kHave, 'S', kSince, kUntil, 'o'};
    // The long option matched, -1 for a short one (it tells an old spelling).
    int index = -1;
    // getopt_long sets `index` only for a long option, so it goes back to -1 after each turn;
    // otherwise a short option would seem to be the long one before it.
    for (int c; (c = getopt_long(argc, argv, kShorts.c_str(), kOptions.data(), &index)) != -1; index = -1) {
        if (std::find(kSingle.begin(), kSingle.end(), c) != kSingle.end() &&
            !single_values.take(cli::long_name(kOptions.data(), c), optarg)) {
            return kUsageStatus;
        }
        switch (c) {
            case 'j': json = true; break;
            case kCsv: csv = true; break;
            case kCsvRaw: csv_raw = true; break;
            case kHtml: page = true; break;
            case kNumbers: numbers = true; break;
            case kPfh: pfh = true; break;
            case kColumns: {
                std::vector<std::string_view> names;
                bool ok = split_list(optarg, names);
                // Emptied first because --columns may be given again with the same value; without
                // this its own names from the first time would be refused as given twice.
                o.columns.clear();
                for (std::string_view name : names) {
                    const auto column = column_named(name);
                    if (!column) {
                        ok = false;
                    } else if (std::find(o.columns.begin(), o.columns.end(), *column) != o.columns.end()) {
                        // Reported at once, so a repeated name is the error shown even when an
                        // unknown one stands before it in the list.
                        return cli::usage_error(kProgram, "--columns: " + std::string(name) + " given twice");
                    } else {
                        o.columns.push_back(*column);
                    }
                }
                if (!ok) return bad_value("columns", optarg, "not a list of " + column_keys());
                columns = true;
                break;
            }
            case kLatest: o.latest = true; break;
            case kHave: o.have = optarg; break;
            case kState: {
                std::vector<std::string_view> names;
                bool ok = split_list(optarg, names);
                for (std::string_view name : names) {
                    // The place of a name in kStateNames is the number of its State, and so of its
                    // bit. "have,missing" sets bits 0 and 3, which makes 9; a second --state adds
                    // its bits to these.
                    const auto* s = std::find(kStateNames.begin(), kStateNames.end(), name);
                    if (s == kStateNames.end())
                        ok = false;
                    else
                        o.states |= 1u << (s - kStateNames.begin());
                }
                if (!ok) return bad_value("state", optarg, "not a list of have, differs, damaged and missing");
                break;
            }
            case 'S': {
                const auto k = key_named(optarg);
                if (!k) {
                    return bad_value("sort", optarg,
                                     "not a column's key (" + column_keys() + "), number, create or upload");
                }
                o.key = *k;
                break;
            }
            case 'r': o.reverse = true; break;
            case kSource:
            case kDestination: {
                auto& calls = c == kSource ? o.source : o.destination;
                const auto call = [&calls](std::string_view part) {
                    // Stored as typed; same_call folds the case and deals with the SSID when a row
                    // is tested.
                    calls.emplace_back(part);
                    return std::string();
                };
                if (!each(c == kSource ? "source" : "destination", optarg, "call", call)) return kUsageStatus;
                break;
            }
            case kSince:
            case kUntil: {
                const auto t = cli::parse_time(optarg);
                if (!t) return bad_value(c == kSince ? "since" : "until", optarg, t.error);
                std::uint32_t v = t.value;
                // A date alone, as an upper bound, takes in its whole day;
                // a date and a minute, the whole minute.
                const std::size_t n = std::strlen(optarg) - (optarg[std::strlen(optarg) - 1] == 'Z' ? 1 : 0);
                const std::uint32_t more = n == 10 ? 86399 : n == 16 ? 59 : 0;
                // Plain seconds such as 1700000000 also have 10 characters; the hyphen at index 4
                // is what marks a date. The sum stops at the greatest 32-bit value: 2106-02-07
                // begins at 4294944000, and adding 86399 would wrap round to a small number and
                // shut out nearly every header.
                if (c == kUntil && n >= 10 && optarg[4] == '-') v = v > 0xFFFFFFFFu - more ? 0xFFFFFFFFu : v + more;
                (c == kSince ? o.since : o.until) = v;
                break;
            }
            case 'g': {
                const auto text = [&o](std::string_view part) {
                    // Folded once here, as contains_folded expects, rather than for each row.
                    std::string folded(part);
                    for (char& ch : folded) ch = fold(ch);
                    o.grep.push_back(folded);
                    return std::string();
                };
                if (!each("grep", optarg, "text", text)) return kUsageStatus;
                break;
            }
            case 'n': {
                const auto range = [&o](std::string_view part) {
                    const auto r = cli::parse_file_number_range(part);
                    // A range is kept only when it was parsed; the error text goes back to `each`,
                    // which makes the message of it.
                    if (r) o.number.push_back(r.value);
                    return r.error;
                };
                if (!each("number", optarg, "number", range)) return kUsageStatus;
                break;
            }
            case 'o': o.output = optarg; break;
            case 'f': o.force = true; break;
            // Ends at once with the status of the writing: options after -h are not looked at,
            // while an error before it has already ended the program.
            case 'h': return cli::write_out(kProgram, kHelpStart + reading.help(28) + kHelpEnd);
            case 'V': return cli::write_version(kProgram);
            default:
                // Null for a short option; from the long entry reading.take can tell which
                // spelling was used.
                const option* matched = index >= 0 ? &kOptions[static_cast<std::size_t>(index)] : nullptr;
                // kNotOurs means that the option is not a reading option either, which is also how
                // an unknown one gets to option_error. A result of 0 means taken, and the loop
                // goes on; another is the status to end with.
                if (const int r = reading.take(kProgram, c, optarg, matched); r != cli::ReadingOptions::kNotOurs) {
                    if (r != 0) return r;
                    break;
                }
                return cli::option_error(kProgram, argc, argv, kShorts.c_str(), kOptions.data());
        }
        // Reached only by options that were accepted, while optarg still holds this one's value,
        // so o.chosen follows the order of the command line.
        note_choice(o, c, kOptions.data());
    }
    // The forms, of which one at most is chosen.
    const std::array<std::pair<bool, const char*>, 6> forms = {{{json, "--json"},
                                                                {csv, "--csv"},
                                                                {csv_raw, "--csv-raw"},
                                                                {page, "--html"},
                                                                {numbers, "--numbers"},
                                                                {pfh, "--pfh"}}};
    // Stays null for the table, which has no option of its own.
    const char* form = nullptr;
    for (const auto& [chosen, name] : forms) {
        if (!chosen) continue;
        // The names come out in the order of `forms`, not as typed: --csv --json is reported as
        // "--json and --csv".
        if (form != nullptr) {
            return cli::usage_error(kProgram, std::string(form) + " and " + name + " contradict each other");
        }
        form = name;
    }
    if (const int r = reading.finish(kProgram, o.read); r != 0) return r;
    if (o.force && !o.output) return cli::usage_error(kProgram, "--force needs --output");
    // Having a value and being empty are different things here: -o "" sets the output, to a name
    // that cannot be used.
    if (o.output && o.output->empty()) return cli::usage_error(kProgram, "--output needs a file's name");
    // At most one of these is true by now, so their order does not matter. Both CSV options give
    // the same format; o.csv_raw alone tells them apart.
    o.format = json             ? Format::json
               : csv || csv_raw ? Format::csv
               : page           ? Format::html
               : numbers        ? Format::numbers
               : pfh            ? Format::pfh
                                : Format::table;
    o.csv_raw = csv_raw;
    if (o.states != 0 && !o.have) return cli::usage_error(kProgram, "--state needs --have");
    // `form` is not null inside, since a format other than the table comes from one of the options
    // in `forms`.
    if (columns && o.format != Format::table && o.format != Format::csv && o.format != Format::html) {
        return cli::usage_error(kProgram, std::string("--columns and ") + form + " contradict each other");
    }
    const auto needs_have = [](Column c) { return c == Column::state || c == Column::local; };
    // Only columns asked for need this check; default_columns adds these two only with --have.
    if (columns && !o.have && std::any_of(o.columns.begin(), o.columns.end(), needs_have)) {
        return cli::usage_error(kProgram, "the columns state and local need --have");
    }
    if ((o.key == Key::state || o.key == Key::local) && !o.have) {
        return cli::usage_error(kProgram, "the sort keys state and local need --have");
    }
    // The format and --have are settled by now, as default_columns needs.
    if (!columns) o.columns = default_columns(o);
    o.columns_given = columns;
    // With --output, standard output is not written to.
    const bool terminal = !o.output && cli::is_terminal(stdout);
    if (o.format == Format::pfh && terminal) {
        std::fprintf(stderr, "%s: --pfh writes headers, not text: standard output is a terminal\n", kProgram);
        return kUsageStatus;
    }
    if (o.format == Format::html && terminal) {
        return cli::terminal_refused(kProgram, "the page is written");
    }
    // Elsewhere the width stays 0, so a table sent to a pipe or to --output is not cut to fit.
    if (o.format == Format::table && terminal) {
        o.width = terminal_width();
        o.cut_mark = cut_mark();
    }
    // At the end of the options, optind is the first argument that is not one. GNU getopt_long
    // moves such arguments behind the options, so "a -j b" gives the files a and b.
    o.files.assign(argv + optind, argv + argc);
    if (o.files.empty()) o.files.emplace_back("PFHDIR.PFH");
    // Not 0, because main ends with any status from 0 up, and 0 is what a successful --help can
    // return.
    return -1;
}

}  // namespace pfhls
