// file_walk.cc: one input read whole as the tools read it (see file_walk.h).
#include "reading/file_walk.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pfh/pfh.h"

namespace reading {

// The caller must look at file.error first, since after a read error the other fields mean
// nothing. The empty file is told before the missing header because it has no header either.
std::string single_verdict(const SingleFile& file) {
    if (file.file_length == 0) return "empty";
    if (!file.header_found) return "not a PFH file";
    if (!file.intact()) return std::string(file.refused() ? "REFUSED (" : "DAMAGED (") + file.first_failure() + ")";
    if (file.archive.verdict == ArchiveVerdict::not_checked) {
        return "intact (archive not checked: " + file.archive.reason + ")";
    }
    return "intact";
}

FileWalk::FileWalk(Input& input, Forced forced, Reading reading, bool whole, std::uint64_t max_input) : input_(input) {
    // The limit must stand before classify, which already reads from the input.
    input_.set_max_input(max_input);
    classified_ = classify(input_, forced);
    const Classified& c = classified_;
    // No event is queued here. told_ stays false, and the first call of next() turns the error
    // into a read_error event.
    if (c.error != 0) return;
    told_ = true;
    if (c.stopped_at > 0) {
        report(Report::stopped, stopped_text(c.stopped_at), kTrouble, c.stopped_at);
        return;
    }
    if (c.kind == Kind::empty) {
        report(Report::empty, "not a PFH file (empty)", kDamaged);
        return;
    }
    // An input in which no header was found (of one that cannot seek, in
    // the bytes its kind was told from: nothing more of it is read).
    if (c.kind == Kind::not_pfh) {
        report(Report::not_pfh, "not a PFH file (no header at its start)", kDamaged);
        return;
    }
    if (whole && !input_.seekable()) {
        // A failure here leaves told_ true but no walker, and next() gives the error.
        if ((classified_.error = input_.rewind_after(c.head.data(), c.head.size(), true)) != 0) return;
        // With the head cleared, the walker below is given none and reads from the rewound stream
        // alone. Left in place, the head would be handed over beside a stream that holds the same
        // bytes.
        classified_.head.clear();
    }
    walker_.emplace(input_.stream(), reading, 0, classified_.head.empty() ? nullptr : &classified_.head);
    walker_->stop_at(input_.limit());
}

// Sets done_ at once, yet the report still comes out, because next() empties the queue before it
// looks at done_. The status only rises: damage told after trouble leaves it at 2.
void FileWalk::report(Report r, const std::string& text, int status, std::uint64_t offset) {
    Event e;
    e.report = r;
    e.step.offset = offset;
    e.text = text;
    pending_.push_back(std::move(e));
    status_ = std::max(status_, status);
    done_ = true;
}

FileWalk::Event FileWalk::end() const {
    Event e;
    e.step.kind = Step::end;
    if (walker_) e.step.offset = walker_->offset();
    return e;
}

// kTrouble is the highest status, so it is set without a comparison. done_ makes the error come
// once; later calls give the end.
FileWalk::Event FileWalk::error(int number) {
    done_ = true;
    status_ = kTrouble;
    Event e;
    e.step.kind = Step::read_error;
    e.step.error = number;
    e.text = std::strerror(number);
    return e;
}

FileWalk::Event FileWalk::next() {
    if (classified_.error != 0 && !done_) return error(classified_.error);
    // The queue goes before the done_ test, because the reports behind a single file's header are
    // queued when done_ is already set.
    if (!pending_.empty()) {
        Event e = std::move(pending_.front());
        pending_.pop_front();
        return e;
    }
    if (done_ || !walker_) return end();
    // True for the walk's first step only, so an end at offset 0 can be told from one that follows
    // other steps.
    const bool first = std::exchange(first_, false);
    Event e;
    e.step = walker_->next();
    const Step& s = e.step;
    switch (s.kind) {
        case Step::header: {
            // A single PFH file is its first header; what follows is its
            // body, and its header's damage is told here.
            if (classified_.kind != Kind::single) return e;
            done_ = true;
            // The header itself is returned first; this event and then the report about the file
            // follow on later calls, in the order they are queued.
            if (const BadItem bad = bad_item(s.data, s.length); bad.found) {
                Event b;
                b.step.kind = Step::bad_item;
                b.step.offset = s.offset;
                b.step.item = bad;
                b.text = step_text(b.step);
                pending_.push_back(std::move(b));
                status_ = std::max(status_, kDamaged);
            }
            // Only one of the two reports is given, and the limit goes before the size.
            if (input_.stopped()) {
                report(Report::stopped, stopped_text(input_.limit()), kTrouble, input_.limit());
            } else if (!classified_.size_matches) {
                report(Report::size_differs, "a single PFH file, DAMAGED (" + classified_.size_failure() + ")",
                       kDamaged);
            }
            return e;
        }
        case Step::end:
            done_ = true;
            // Read as a directory and holding nothing: no header.
            if (first && s.offset == 0) {
                report(Report::empty, "not a PFH file (empty)", kDamaged);
                // The report just queued makes this call return from the queue, so it goes no
                // deeper than one level.
                return next();
            }
            return e;
        case Step::read_error: return error(s.error);
        case Step::stopped:
            done_ = true;
            status_ = kTrouble;
            e.text = step_text(s);
            return e;
        default:
            // Each step kind not named above counts as damage, but done_ stays unset, so the walk
            // goes on to what follows.
            status_ = std::max(status_, kDamaged);
            e.text = step_text(s);
            return e;
    }
}

}  // namespace reading
