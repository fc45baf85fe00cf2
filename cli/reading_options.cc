// reading_options.cc: the options that say how a tool reads its FILEs (see
// reading_options.h).
#include "cli/reading_options.h"

#include <array>
#include <string_view>

#include "cli/conventions.h"
#include "cli/escape.h"

namespace cli {
namespace {

// getopt values of the long-only options, above every tool's own.
enum { kStep = 0x1000, kSalvage, kMaxInput };

// One line of --help. The texts stand apart from the getopt entries in table(), so an option added
// there needs its line here too.
struct Described {
    const char* spelled;  // as --help shows it
    const char* text;
    bool all_only;  // not for ReadingSet::max_input
};
constexpr std::array<Described, 5> kDescribed = {{
    {"--step", "after damage, step 256 bytes at a time as the library's reader does", true},
    {"--salvage", "after damage, look for a header at every byte (the default)", true},
    {"--as-single", "read every FILE as a single PFH file (a header, then a body)", true},
    {"--as-directory", "read every FILE as headers stored back to back", true},
    {"--max-input=SIZE", "read at most SIZE bytes of a pipe or device (default 4G; suffixes K, M, G, T)", false},
}};

}  // namespace

// `own` comes first, and the all-zero entry that getopt_long stops at comes last, so nothing may
// be added to the returned table.
std::vector<option> ReadingOptions::table(std::vector<option> own) const {
    if (set_ == ReadingSet::all) {
        own.insert(own.end(), {
                                  {"salvage", no_argument, nullptr, kSalvage},
                                  {"step", no_argument, nullptr, kStep},
                                  {"as-single", no_argument, nullptr, 's'},
                                  {"as-directory", no_argument, nullptr, 'd'},
                                  // Old spellings of this release, to go in the next.
                                  {"single", no_argument, nullptr, 's'},
                                  {"directory", no_argument, nullptr, 'd'},
                              });
    }
    own.push_back({"max-input", required_argument, nullptr, kMaxInput});
    own.push_back({nullptr, 0, nullptr, 0});
    return own;
}

// Each option gives one or more lines, none wider than 79 columns as long as the spelling itself
// fits.
std::string ReadingOptions::help(std::size_t column) const {
    std::string out;
    for (const Described& d : kDescribed) {
        if (d.all_only && set_ != ReadingSet::all) continue;
        std::string line = std::string("      ") + d.spelled;
        // The text, wrapped at 79 columns, its lines starting at `column`.
        std::string_view text = d.text;
        bool first = true;
        while (!text.empty()) {
            // The text needs two spaces after the spelling. "--as-directory" with its indent takes
            // 20 columns, so with `column` 22 the text follows on the same line, and with 21 it
            // starts on the next.
            if (first && line.size() + 2 > column) {
                out += line + "\n";
                line.clear();
            }
            if (!first || line.size() < column) line.resize(column, ' ');
            first = false;
            // `column` has to be below 79, so that there is room for at least one character and
            // each turn of the loop takes something off the text.
            const std::size_t room = 79 - column;
            std::size_t cut = text.size();
            if (cut > room) {
                // A space exactly at `room` counts, so a line may be filled to the last column. A
                // word longer than the room is cut.
                cut = text.rfind(' ', room);
                if (cut == std::string_view::npos) cut = room;
            }
            line += text.substr(0, cut);
            out += line + "\n";
            line.clear();
            // The spaces at the break are dropped, so the next line starts with a word and a later
            // cut cannot fall at 0.
            text.remove_prefix(cut);
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        }
    }
    return out;
}

int ReadingOptions::take(const char* program, int c, const char* argument, const option* matched) {
    // -s and --single, -d and --directory: the old spellings.
    const auto old = [&](const char* short_name, const char* long_name, const char* now) {
        // No matched entry means the short option. Old and new long options share one value, so
        // only the name tells them apart; `+ 2` skips the dashes, which the table's names lack.
        if (matched == nullptr) {
            old_spelling(program, short_name, now);
        } else if (std::string_view(matched->name) == long_name + 2) {
            old_spelling(program, long_name, now);
        }
    };
    switch (c) {
        case 's':
            // Outside ReadingSet::all the letter is handed back, so that a tool may give -s a
            // meaning of its own.
            if (set_ != ReadingSet::all) return kNotOurs;
            old("-s", "--single", "--as-single");
            single_ = true;
            return 0;
        case 'd':
            if (set_ != ReadingSet::all) return kNotOurs;
            old("-d", "--directory", "--as-directory");
            directory_ = true;
            return 0;
        case kStep: step_ = true; return 0;
        case kSalvage: salvage_ = true; return 0;
        case kMaxInput: {
            const Value<std::uint64_t> v = parse_size(argument);
            if (!v) return bad_value(program, "max-input", argument, v.error);
            // Given again, only with the same size (1K and 1024 are one).
            if (max_given_ && v.value != max_input_) {
                return usage_error(program, "--max-input=" + escape(max_text_) +
                                                " and --max-input=" + escape(argument) + " contradict each other");
            }
            max_given_ = true;
            max_input_ = v.value;
            // Kept as it was typed, for the message: 1K and then 2K gives "--max-input=1K and
            // --max-input=2K contradict each other".
            max_text_ = argument;
            return 0;
        }
        default: return kNotOurs;
    }
}

int ReadingOptions::finish(const char* program, Reading& into) const {
    // Checked here and not in take(), so the order of the options does not matter. On an error
    // `into` is untouched.
    if (single_ && directory_) return usage_error(program, "--as-single and --as-directory contradict each other");
    if (step_ && salvage_) return usage_error(program, "--step and --salvage contradict each other");
    into.forced = single_ ? reading::Forced::single : directory_ ? reading::Forced::directory : reading::Forced::none;
    into.reading = step_ ? reading::Reading::step : reading::Reading::salvage;
    into.max_input = max_input_;
    return 0;
}

Value<std::uint64_t> parse_size(std::string_view text) {
    Value<std::uint64_t> v;
    constexpr std::string_view kUnits = "KMGT";
    unsigned shift = 0;
    if (!text.empty()) {
        const std::size_t unit = kUnits.find(text.back());
        if (unit != std::string_view::npos) {
            // The letter's place gives the shift: K 10, M 20, G 30, T 40. "3M" becomes 3 shifted
            // by 20, which is 3145728.
            shift = 10 * static_cast<unsigned>(unit + 1);
            text = text.substr(0, text.size() - 1);
        }
    }
    // The largest number that stays below 2^63 once shifted, so the shift at the end cannot
    // overflow. With K it is 2^53 - 1.
    const std::uint64_t max = ~std::uint64_t{0} >> (1 + shift);
    const Value<std::uint64_t> n = parse_number(text, max);
    if (!n || n.value == 0) {
        // The range is told in the unit that was given, its letter found again from the shift:
        // "0M" gives "not a size from 1 to 8796093022207M".
        v.error =
            "not a size from 1 to " + std::to_string(max) + (shift == 0 ? "" : std::string(1, kUnits[shift / 10 - 1]));
        return v;
    }
    v.value = n.value << shift;
    return v;
}

}  // namespace cli
