// file_walk.h: one input read whole as the tools read it, as a sequence of
// events with the words of their reports.
//
// A FileWalk tells the input's kind (classify, input.h), then walks it
// (Walker, walk.h): the headers in file order, each stretch that is not one,
// and the reports about the file as a whole. Each event carries the text a
// tool prints after "PROG: FILE: ", so that pfhls, the C interface of the
// reading (pfh_reading.h) and through it the Python module say the same of
// every input. The full reading rule is in docs/pfh-format.md.
#ifndef READING_FILE_WALK_H_
#define READING_FILE_WALK_H_

#include <optional>
#include <string>

#include "reading/check.h"
#include "reading/input.h"
#include "reading/walk.h"

namespace reading {

// The words of a walk's step after "PROG: FILE: " ("skipped 5 bytes at
// offset 0"); "" for a header and the end.
std::string step_text(const Step& step);

// What `pfhdump --check --as-single` says of a single file after "FILE: ":
// "intact", "intact (archive not checked: reason)", "DAMAGED (reason)",
// "REFUSED (reason)", "empty" or "not a PFH file" (the reason as the file
// holds it: escaping it is the caller's part).
std::string single_verdict(const SingleFile& file);

class FileWalk {
  public:
    // A report about the file as a whole, beside the walk's own steps.
    enum class Report {
        none,            // the event is the walk's step
        size_differs,    // a single PFH file whose size is not its length
        not_pfh,         // an input with no header at its start and none to look for
    };
    struct Event {
        Step step;                      // kind end for a report
        Report report = Report::none;
        std::string text;               // the words after "PROG: FILE: ", "" for a header and the end
    };
    // Exit statuses of a tool for the input, as pfhls gives them.
    static constexpr int kWhole = 0, kDamaged = 1, kTrouble = 2;

    // Tells the kind of `input`, which must stay open while the walk goes
    // on. `whole`: an input that cannot seek is copied whole into a
    // temporary file first, so that its headers can be read again later.
    FileWalk(Input& input, Forced forced, Reading reading, bool whole = false);

    // The kind as classify told it (classified().error: it could not be read).
    const Classified& classified() const { return classified_; }
    // Whether the kind was told (the input could be read so far).
    bool told() const { return told_; }
    // The next event; after `end` or `read_error`, `end` for ever.
    Event next();
    // The status so far, final once `end` or `read_error` came.
    int status() const { return status_; }

  private:
    Event end() const;
    Event error(int e);
    Input& input_;
    Classified classified_;
    std::optional<Walker> walker_;
    Report pending_ = Report::none;
    bool told_ = false;
    bool done_ = false;
    int status_ = kWhole;
};

}  // namespace reading

#endif  // READING_FILE_WALK_H_
