// pfhls: lists the headers of PFH directory files (and single PFH files),
// one line each: as a table, as JSON Lines, as CSV or as one HTML page;
// sorted, filtered, and salvaged where the file is damaged.
//
// The program's parts: options.* reads the command line and holds the
// filters; rows.* makes a header's row in each output form; html.* makes
// the page of --html; have.* reads the downloads folder of --have;
// lister.* reads each FILE, keeps and sorts rows, and writes them. This
// file runs them.
//
// The options, the output and the exit statuses in full: man/pfhls.1.
#include <algorithm>

#include "cli/conventions.h"
#include "cli/output.h"
#include "cli/output_to.h"
#include "pfhls/have.h"
#include "pfhls/lister.h"
#include "pfhls/options.h"

int main(int argc, char** argv) {
    cli::ignore_file_size_limit_signal();
    pfhls::Options o;
    if (const int end = pfhls::read_options(argc, argv, o); end >= 0) return end;
    cli::OutputTo output;
    if (o.output) {
        const bool headers = o.format == pfhls::Format::pfh;
        if (const int s = output.begin(pfhls::kProgram, *o.output, o.files, o.force, headers); s != 0) return s;
    } else if (cli::input_is_output(pfhls::kProgram, o.files) != nullptr) {
        return pfhls::kTrouble;
    }
    int status = pfhls::kWhole;
    pfhls::Downloads downloads;
    if (o.have) {
        status = downloads.read(*o.have);
        if (!downloads.opened()) {
            return o.output ? output.finish(pfhls::kProgram, status) : cli::finish(pfhls::kProgram, status);
        }
    }
    pfhls::Lister lister(o, o.have ? &downloads : nullptr);
    for (std::size_t i = 0; i < o.files.size(); ++i) status = std::max(status, pfhls::list(lister, o, i));
    status = std::max({status, lister.finish(), downloads.status()});
    if (o.output) return output.finish(pfhls::kProgram, status, lister.write_error());
    return cli::finish(pfhls::kProgram, status, lister.write_error());
}
