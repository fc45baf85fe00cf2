// options.h: what pfhls is asked to do, read from its command line, and the
// filters that choose the rows.
//
// read_options() reads the whole command line into Options (the format, the
// sort key, the filters, the columns, the downloads folder, how FILEs are
// read, the terminal's width) and the FILEs; passes() tells whether a
// header's row is one the filters keep.
#ifndef PFHLS_OPTIONS_H_
#define PFHLS_OPTIONS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/reading_options.h"
#include "cli/values.h"
#include "reading/input.h"
#include "reading/walk.h"

namespace pfhls {

inline constexpr const char* kProgram = "pfhls";

// The table, JSON Lines, CSV, one HTML page, the file numbers alone, or the
// headers themselves as read (a directory file).
enum class Format { table, json, csv, html, numbers, pfh };
// The sort keys: one for each column (number, create and upload for
// file_number, create_time and upload_time).
enum class Key {
    none,
    number,
    name,
    size,
    create,
    upload,
    source,
    destination,
    title,
    file,
    offset,
    header_length,
    state,
    local,
    expire,
    keywords,
    priority,
    file_type
};

// What the folder of --have holds of a directory entry (see have.h).
enum class State { have, differs, damaged, missing };
inline constexpr std::array<const char*, 4> kStateNames = {"have", "differs", "damaged", "missing"};

// The columns of the table and of CSV, named by their JSON keys.
enum class Column {
    file,
    offset,
    header_length,
    file_number,
    state,
    local,
    name,
    size,
    create_time,
    upload_time,
    expire_time,
    source,
    destination,
    title,
    keywords,
    priority,
    file_type,
};

struct Options {
    Format format = Format::table;
    Key key = Key::none;
    bool reverse = false;
    cli::Reading read;  // how the FILEs are read
    // The filters: a row passes when it matches one value of each filter
    // given (an empty list is no filter).
    std::vector<std::string> source, destination;
    std::vector<std::string> grep;  // folded to lower case
    std::optional<std::uint32_t> since, until;
    std::vector<cli::FileNumberRange> number;
    std::optional<std::string> have;  // the downloads folder
    unsigned states = 0;              // the states kept, a bit for each (1 << State); 0: all
    bool latest = false;              // one row per file number, the latest upload
    std::vector<Column> columns;      // of the table, CSV and the page
    bool columns_given = false;       // by --columns, not the form's own
    bool csv_raw = false;             // CSV fields with no guard against formulas (--csv-raw)
    std::size_t width = 0;            // the table is fitted to this terminal's width (fit.h), when not 0
    std::string_view cut_mark;        // what ends a text that was cut
    std::vector<std::string> files;
    std::vector<std::string> chosen;    // the options that chose and ordered the rows, as --NAME[=VALUE], for the page
    std::optional<std::string> output;  // -o FILE: in place of standard output
    bool force = false;                 // -f: FILE may be replaced when it is not an input

    // Whether a filter of passes() is given.
    bool filters() const {
        return !source.empty() || !destination.empty() || since || until || !number.empty() || !grep.empty();
    }

    // Whether rows are kept to the end, to be put in order, rather than
    // written as they are read (the page takes them so too).
    bool keeps_rows() const { return key != Key::none || reverse || latest; }
    bool keeps(State s) const { return states == 0 || (states & 1u << static_cast<unsigned>(s)) != 0; }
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
