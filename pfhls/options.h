// options.h: what pfhls is asked to do, read from its command line, and the
// filters that choose the rows.
//
// read_options() reads the whole command line into Options (the format, the
// sort key, the filters, how FILEs are read, the terminal's width) and the
// FILEs; passes() tells whether a header's row is one the filters keep.
#ifndef PFHLS_OPTIONS_H_
#define PFHLS_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/values.h"

namespace pfhls {

inline constexpr const char* kProgram = "pfhls";

enum class Format { table, json, csv };
enum class Key { none, number, name, size, create, upload, source, destination, title };
enum class Forced { none, single, directory };

struct Options {
    Format format = Format::table;
    Key key = Key::none;
    bool reverse = false;
    bool salvage = false;
    Forced forced = Forced::none;
    std::optional<std::string> source, destination;
    std::optional<std::string> grep;  // folded to lower case
    std::optional<std::uint32_t> since, until;
    std::optional<cli::FileNumberRange> number;
    std::size_t width = 0;  // the title is cut to this line width, when not 0
    std::vector<std::string> files;

    // Whether rows are kept to the end, to be put in order, rather than
    // written as they are read.
    bool keeps_rows() const { return key != Key::none || reverse; }
};

// Reads the command line into `o`. Returns -1 when the program is to go on,
// or the status to end with at once: after --help or --version, or after a
// usage error's message.
int read_options(int argc, char** argv, Options& o);

struct Fields;
// True when the row of the header with fields `f` passes every filter.
bool passes(const Options& o, const Fields& f);

}  // namespace pfhls

#endif  // PFHLS_OPTIONS_H_
