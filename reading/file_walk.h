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

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "reading/check.h"
#include "reading/input.h"
#include "reading/walk.h"

namespace reading {

// What `pfhdump --check --as-single` says of a single file after "FILE: ":
// "intact", "intact (archive not checked: reason)", "DAMAGED (reason)",
// "REFUSED (reason)", "empty" or "not a PFH file" (the reason as the file
// holds it: escaping it is the caller's part).
std::string single_verdict(const SingleFile& file);

class FileWalk {
  public:
    // A report about the file as a whole, beside the walk's own steps.
    enum class Report {
        none,          // the event is the walk's step
        size_differs,  // a single PFH file whose size is not its length
        not_pfh,       // an input in which no header was found
        empty,         // an input that holds no byte
        stopped,       // an input that went on past the limit before its kind was told,
                       // or a single file's copy that did (`step.offset`: the limit)
    };
    struct Event {
        Step step;  // kind end for a report
        Report report = Report::none;
        std::string text;  // the words after "PROG: FILE: ", "" for a header and the end
    };
    // Exit statuses of a tool for the input, as pfhls gives them.
    static constexpr int kWhole = 0, kDamaged = 1, kTrouble = 2;

    // Tells the kind of `input`, which must stay open while the walk goes
    // on, reading at most `max_input` bytes of one that is not a regular
    // file. `whole`: an input that cannot seek is copied whole into a
    // temporary file first, so that its headers can be read again later.
    FileWalk(Input& input, Forced forced, Reading reading, bool whole = false,
             std::uint64_t max_input = Input::kDefaultMaxInput);

    // The kind as classify told it (classified().error: it could not be read).
    const Classified& classified() const { return classified_; }
    // Whether the kind was told (the input could be read so far).
    bool told() const { return told_; }
    // Whether the walk of the headers began (the input was not refused
    // before it: no header, empty, stopped, a read error).
    bool walked() const { return walker_.has_value(); }
    // The next event; after `end` or `read_error`, `end` for ever.
    Event next();
    // The status so far, final once `end` or `read_error` came.
    int status() const { return status_; }

  private:
    Event end() const;
    Event error(int e);
    // Queues a report about the file; the walk ends behind it.
    void report(Report r, const std::string& text, int status, std::uint64_t offset = 0);
    Input& input_;
    Classified classified_;
    std::optional<Walker> walker_;
    std::deque<Event> pending_;
    bool told_ = false;
    bool first_ = true;
    bool done_ = false;
    int status_ = kWhole;
};

}  // namespace reading

#endif  // READING_FILE_WALK_H_
