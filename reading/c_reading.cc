// c_reading.cc: the C interface of the reading (see pfh_reading.h), a thin
// layer over FileWalk and check_single that adds no rule and no text.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "reading/check.h"
#include "reading/file_walk.h"
#include "reading/input.h"
#include "reading/pfh_reading.h"
#include "reading/walk.h"

namespace {

using reading::FileWalk;
using reading::Step;

// Every kind of step and report has its event kind: a kind added to Step or
// FileWalk::Report without a row here fails to compile (-Wswitch made an
// error), and the rows are checked against the C values below.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr int event_kind(Step::Kind k) {
    switch (k) {
        case Step::header: return PFH_EVENT_HEADER;
        case Step::skipped: return PFH_EVENT_SKIPPED;
        case Step::cut_off: return PFH_EVENT_CUT_OFF;
        case Step::too_long: return PFH_EVENT_TOO_LONG;
        case Step::end: return PFH_EVENT_END;
        case Step::read_error: return PFH_EVENT_READ_ERROR;
        case Step::runs_over: return PFH_EVENT_RUNS_OVER;
        case Step::bad_item: return PFH_EVENT_BAD_ITEM;
        case Step::stopped: return PFH_EVENT_STOPPED;
    }
    // A switch over an enum can still be handed a value that names no enumerator, so the function
    // needs a result after it; -1 stands for no event kind.
    return -1;
}
constexpr int event_kind(FileWalk::Report r) {
    switch (r) {
        // No event kind exists for the absence of a report. pfh_walker_next tests for none first
        // and takes the step's kind instead, so this -1 does not reach a C caller.
        case FileWalk::Report::none: return -1;
        case FileWalk::Report::size_differs: return PFH_EVENT_SIZE_DIFFERS;
        case FileWalk::Report::not_pfh: return PFH_EVENT_NOT_PFH;
        case FileWalk::Report::empty: return PFH_EVENT_EMPTY;
        case FileWalk::Report::stopped: return PFH_EVENT_STOPPED;
    }
    return -1;
}
constexpr int input_kind(reading::Kind k) {
    switch (k) {
        case reading::Kind::empty: return PFH_INPUT_EMPTY;
        case reading::Kind::not_pfh: return PFH_INPUT_NOT_PFH;
        case reading::Kind::single: return PFH_INPUT_SINGLE;
        case reading::Kind::directory: return PFH_INPUT_DIRECTORY;
    }
    return -1;
}
#pragma GCC diagnostic pop

// Both sides are held as plain int, so that rows can be compared with the C constants and with
// each other without casts.
struct Row {
    int step;
    int event;
};
constexpr Row kEvents[] = {
    {Step::header, PFH_EVENT_HEADER},
    {Step::skipped, PFH_EVENT_SKIPPED},
    {Step::cut_off, PFH_EVENT_CUT_OFF},
    {Step::too_long, PFH_EVENT_TOO_LONG},
    {Step::end, PFH_EVENT_END},
    {Step::read_error, PFH_EVENT_READ_ERROR},
    {Step::runs_over, PFH_EVENT_RUNS_OVER},
    {Step::bad_item, PFH_EVENT_BAD_ITEM},
    {Step::stopped, PFH_EVENT_STOPPED},
};
// Evaluated at compile time by the static_assert below. It fails if a row differs from event_kind,
// if two rows share a step or an event, or if a step takes one of the three event kinds kept for
// reports.
constexpr bool rows_agree() {
    for (const Row& r : kEvents) {
        if (event_kind(static_cast<Step::Kind>(r.step)) != r.event) return false;
        for (const Row& s : kEvents) {
            // Comparing addresses skips the row itself; without that test each row would clash
            // with its own values.
            if (&r != &s && (r.step == s.step || r.event == s.event)) return false;
        }
        if (r.event == PFH_EVENT_SIZE_DIFFERS || r.event == PFH_EVENT_NOT_PFH || r.event == PFH_EVENT_EMPTY)
            return false;
    }
    return true;
}
static_assert(rows_agree(), "every step has an event kind of its own, apart from the reports");
// A stop may come as a step or as a report, and C callers see the same event kind for both. This
// is why rows_agree does not bar PFH_EVENT_STOPPED from the steps.
static_assert(event_kind(FileWalk::Report::size_differs) != event_kind(FileWalk::Report::not_pfh) &&
              event_kind(FileWalk::Report::empty) != event_kind(FileWalk::Report::not_pfh) &&
              event_kind(FileWalk::Report::stopped) == event_kind(Step::stopped));
static_assert(PFH_INPUT_EMPTY == 0 && input_kind(reading::Kind::directory) == PFH_INPUT_DIRECTORY);

}  // namespace

struct pfh_walker {
    // Members are initialised in the order of declaration, and walk is built from input, so input
    // has to stay declared above it.
    reading::Input input;
    FileWalk walk;
    // Holds the latest event, because the pointers handed out in pfh_event, such as text, lead
    // into it.
    FileWalk::Event last;

    pfh_walker(reading::Input&& in, reading::Forced forced, reading::Reading way, std::uint64_t max_input)
        : input(std::move(in)), walk(input, forced, way, false, max_input) {}
};

extern "C" pfh_walker* pfh_walker_new(int fd, const pfh_walk_options* options) {
    // Null options act as a zero-filled struct, so max_input is then 0 and becomes the default
    // limit below.
    const pfh_walk_options o = options != nullptr ? *options : pfh_walk_options{};
    // Any value of as other than the two named here leaves the kind of input to be found; in the
    // same way any reading but PFH_READ_STEP means salvage.
    const reading::Forced forced = o.as == PFH_AS_SINGLE      ? reading::Forced::single
                                   : o.as == PFH_AS_DIRECTORY ? reading::Forced::directory
                                                              : reading::Forced::none;
    const reading::Reading way = o.reading == PFH_READ_STEP ? reading::Reading::step : reading::Reading::salvage;
    const std::uint64_t max_input = o.max_input != 0 ? o.max_input : reading::Input::kDefaultMaxInput;
    // Never 0: a descriptor of standard input is read as standard input.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return nullptr;
    try {
        reading::Input input;
        // The name carries the caller's descriptor number, not that of the duplicate, so that it
        // means something to the caller.
        if (const int e = input.open_descriptor(copy, "fd " + std::to_string(fd)); e != 0) {
            errno = e;
            return nullptr;
        }
        // Read from its start, whatever the kind: --as-directory reads
        // nothing before the walk.
        if (const int e = input.seekable() ? input.rewind() : 0; e != 0) {
            errno = e;
            return nullptr;
        }
        // The input moves into the walker, which the caller then owns and gives back with
        // pfh_walker_free.
        return new pfh_walker(std::move(input), forced, way, max_input);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
}

extern "C" int pfh_walker_kind(const pfh_walker* w) { return input_kind(w->walk.classified().kind); }

extern "C" int pfh_walker_next(pfh_walker* w, pfh_event* event) {
    try {
        w->last = w->walk.next();
    } catch (const std::bad_alloc&) {
        // The assignment may have been interrupted, so the event is rebuilt from a blank one.
        // Running out of memory then reaches the caller as a read error with ENOMEM, since an
        // exception must not cross into C.
        w->last = FileWalk::Event{};
        w->last.step.kind = Step::read_error;
        w->last.step.error = ENOMEM;
        w->last.text = std::strerror(ENOMEM);
    }
    const FileWalk::Event& e = w->last;
    const Step& s = e.step;
    pfh_event out{};
    // A report wins over the step that comes with it: one header followed by a body gives
    // size_differs, whatever kind the step holds. The fields below are still copied from the step.
    out.kind = e.report != FileWalk::Report::none ? event_kind(e.report) : event_kind(s.kind);
    out.offset = s.offset;
    out.length = s.length;
    out.data = s.data;
    // In other cases over stays null and over_count 0, from the blank initialisation of out.
    if (s.kind == Step::runs_over && s.over != nullptr) {
        out.over = s.over->data();
        out.over_count = s.over->size();
    }
    out.stray = s.stray_item ? 1 : 0;
    out.stray_at = s.stray_at;
    out.error = s.error;
    // Text is never null; with no message it is an empty string, so callers may test text[0]
    // directly. It points into w->last and is good until the next call or the release of the
    // walker.
    out.text = e.text.c_str();
    *event = out;
    return out.kind;
}

extern "C" int pfh_walker_status(const pfh_walker* w) { return w->walk.status(); }

// Deleting a null pointer does nothing, so the result of a failed pfh_walker_new may be passed
// here.
extern "C" void pfh_walker_free(pfh_walker* w) { delete w; }

namespace {

// What a check result's pointers point into.
struct CheckBlock {
    reading::SingleFile file;
    std::string verdict;
    std::string reason;
};

}  // namespace

extern "C" int pfh_check_single(int fd, pfh_check_result* result) {
    *result = pfh_check_result{};
    // Unlike the walker, this does not rewind: reading begins where the descriptor stands, so the
    // caller must have put it at the start of the file.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return -1;
    std::FILE* stream = fdopen(copy, "rb");
    if (stream == nullptr) {
        // When fdopen fails the descriptor remains open and has to be closed by hand; close may
        // change errno, so the cause is kept across it.
        const int e = errno;
        ::close(copy);
        errno = e;
        return -1;
    }
    // Declared outside the try so that the handler can free it. It is still null if check_single
    // or the allocation itself threw, and deleting null is harmless.
    CheckBlock* block = nullptr;
    try {
        block = new CheckBlock{reading::check_single(stream), {}, {}};
        const reading::SingleFile& f = block->file;
        // After a read error the checks were not made, so verdict and reason stay empty strings.
        if (f.error == 0) {
            block->verdict = reading::single_verdict(f);
            // Without a header the verdict serves as the reason too: an empty file gives "empty"
            // for both.
            block->reason = f.header_found ? f.first_failure() : block->verdict;
        }
    } catch (const std::bad_alloc&) {
        delete block;
        std::fclose(stream);
        errno = ENOMEM;
        return -1;
    }
    // Closes the duplicate; the caller's own descriptor stays open.
    std::fclose(stream);
    const reading::SingleFile& f = block->file;
    // From here the result owns the block, and its header, verdict and reason pointers are good
    // until pfh_check_release.
    result->internal = block;
    result->error = f.error;
    // 2 for a read error, 0 for an intact file, 1 for anything else. A read error still returns 0
    // from this function, so callers must look at error or status as well as the return value.
    result->status = f.error != 0 ? 2 : f.intact() ? 0 : 1;
    result->header_found = f.header_found ? 1 : 0;
    result->file_length = f.file_length;
    result->header = f.header.empty() ? nullptr : f.header.data();
    result->header_length = f.header.size();
    result->stray_at = f.stray_end_item;
    for (std::size_t i = 0; i < f.checks.size(); ++i) {
        const reading::Check& c = f.checks[i];
        // The cast restores the sign of a stored file size: a value of 0xFFFFFFFF was widened to
        // all ones in 64 bits and comes out as -1.
        result->checks[i] = {c.name, c.present ? 1 : 0, static_cast<std::int64_t>(c.stored), c.computed,
                             c.ok() ? 1 : 0};
    }
    result->verdict = block->verdict.c_str();
    result->reason = block->reason.c_str();
    return 0;
}

extern "C" void pfh_check_release(pfh_check_result* result) {
    // The result is cleared after the delete, so a second release meets a null pointer and does
    // nothing. A result whose check returned -1 is also null here.
    delete static_cast<CheckBlock*>(result->internal);
    *result = pfh_check_result{};
}
