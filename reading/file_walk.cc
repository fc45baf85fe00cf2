// file_walk.cc: one input read whole as the tools read it (see file_walk.h).
#include "reading/file_walk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pfh/format.h"
#include "pfh/pfh.h"

namespace reading {
namespace {

// Whether the bytes of an input that cannot seek, read to tell its kind,
// may hold the start of a header: a magic, or its first byte at their end.
// (Empty for an input that can seek: it is walked whole.)
bool holds_magic(const std::vector<std::uint8_t>& head) {
    if (head.empty()) return true;
    if (head.back() == pfh_format::kMagic[0]) return true;
    for (std::size_t i = 0; i + 1 < head.size(); ++i) {
        if (pfh_format::has_magic(head.data() + i)) return true;
    }
    return false;
}

}  // namespace

std::string step_text(const Step& s) {
    const std::string at = " at offset " + std::to_string(s.offset);
    switch (s.kind) {
        case Step::skipped: return "skipped " + std::to_string(s.length) + (s.length == 1 ? " byte" : " bytes") + at;
        case Step::cut_off: return "header cut off" + at;
        case Step::too_long:
            return "no header end within " + std::to_string(PFH_MAX_HEADER) + " bytes" + at + ", the rest not read";
        case Step::runs_over: return runs_over_text(s);
        case Step::read_error: return std::strerror(s.error);
        case Step::header:
        case Step::end: return "";
    }
    return "";
}

std::string single_verdict(const SingleFile& file) {
    if (file.file_length == 0) return "empty";
    if (!file.header_found) return "not a PFH file";
    if (!file.intact()) return std::string(file.refused() ? "REFUSED (" : "DAMAGED (") + file.first_failure() + ")";
    if (file.archive.verdict == ArchiveVerdict::not_checked) {
        return "intact (archive not checked: " + file.archive.reason + ")";
    }
    return "intact";
}

FileWalk::FileWalk(Input& input, Forced forced, Reading reading, bool whole)
    : input_(input), classified_(classify(input, forced)) {
    const Classified& c = classified_;
    if (c.error != 0) return;
    told_ = true;
    if (c.kind == Kind::empty && forced == Forced::single) {
        done_ = true;
        return;
    }
    // An input that cannot seek (a pipe, a device) may never end: one
    // without a magic in the bytes its kind was told from has no header
    // there for salvage to find, and nothing more of it is read.
    if (c.kind == Kind::not_pfh && (forced == Forced::single || !holds_magic(c.head))) {
        pending_ = Report::not_pfh;
        status_ = kDamaged;
        return;
    }
    if (whole && !input_.seekable()) {
        if ((classified_.error = input_.rewind_after(c.head.data(), c.head.size(), true)) != 0) return;
        classified_.head.clear();
    }
    walker_.emplace(input_.stream(), reading, 0, classified_.head.empty() ? nullptr : &classified_.head);
}

FileWalk::Event FileWalk::end() const {
    Event e;
    e.step.kind = Step::end;
    if (walker_) e.step.offset = walker_->offset();
    return e;
}

FileWalk::Event FileWalk::error(int number) {
    done_ = true;
    status_ = kTrouble;
    Event e;
    e.step.kind = Step::read_error;
    e.step.error = number;
    e.text = step_text(e.step);
    return e;
}

FileWalk::Event FileWalk::next() {
    if (classified_.error != 0 && !done_) return error(classified_.error);
    if (pending_ != Report::none) {
        Event e;  // about the file: at its start
        e.report = pending_;
        e.text = pending_ == Report::not_pfh ? "not a PFH file (no header at its start)"
                                             : "a single PFH file, DAMAGED (" + classified_.size_failure() + ")";
        pending_ = Report::none;
        done_ = true;
        return e;
    }
    if (done_ || !walker_) return end();
    Event e;
    e.step = walker_->next();
    switch (e.step.kind) {
        case Step::header:
            // A single PFH file is its first header; what follows is its body.
            if (classified_.kind == Kind::single) {
                done_ = true;
                if (!classified_.size_matches) {
                    pending_ = Report::size_differs;
                    status_ = kDamaged;
                }
            }
            return e;
        case Step::end: done_ = true; return e;
        case Step::read_error: return error(e.step.error);
        default:
            status_ = std::max(status_, kDamaged);
            e.text = step_text(e.step);
            return e;
    }
}

}  // namespace reading
