// reading_options.h: the options that say how a tool reads its FILEs
// (--as-single, --as-directory, --step, --salvage, --max-input, and the old
// spellings -s, --single, -d, --directory), one piece for every tool that
// takes them: their getopt entries, their --help lines, and their values.
// What the reading does is docs/pfh-format.md's "How the tools read a file".
#ifndef CLI_READING_OPTIONS_H_
#define CLI_READING_OPTIONS_H_

#include <getopt.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/values.h"
#include "reading/input.h"
#include "reading/walk.h"

namespace cli {

struct Reading {
    reading::Forced forced = reading::Forced::none;
    reading::Reading reading = reading::Reading::salvage;
    std::uint64_t max_input = reading::Input::kDefaultMaxInput;
};

// Which of the options a tool takes: all of them, or --max-input alone
// (a tool that reads single files only).
enum class ReadingSet { all, max_input };

class ReadingOptions {
  public:
    explicit ReadingOptions(ReadingSet set) : set_(set) {}

    // `own` (a tool's long options, without the terminating entry) with
    // these options and the terminating entry after them.
    std::vector<option> table(std::vector<option> own) const;
    // The --help lines of these options, the text starting at `column`.
    std::string help(std::size_t column) const;
    // The short options these take: "sd" or "" (old spellings).
    const char* shorts() const { return set_ == ReadingSet::all ? "sd" : ""; }

    // Takes the option getopt_long returned as `c`, with its argument and
    // the long option it matched (null for a short one): returns kNotOurs
    // when it is none of these, 0 when it was taken, or the status to end
    // with after a usage error's message. An old spelling says its new one
    // on standard error (cli::old_spelling).
    static constexpr int kNotOurs = -1;
    int take(const char* program, int c, const char* argument, const option* matched);
    // After the whole command line: the values, or (returning non-zero)
    // the status after a usage error's message.
    int finish(const char* program, Reading& into) const;

  private:
    ReadingSet set_;
    bool single_ = false, directory_ = false, step_ = false, salvage_ = false;
    bool max_given_ = false;
    std::uint64_t max_input_ = reading::Input::kDefaultMaxInput;
    std::string max_text_;  // as it was given
};

// "--max-input" values: a number of bytes, or of KiB, MiB, GiB, TiB with
// the suffix K, M, G or T; at least 1.
Value<std::uint64_t> parse_size(std::string_view text);

}  // namespace cli

#endif  // CLI_READING_OPTIONS_H_
