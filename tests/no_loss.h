// no_loss.h: checks one run of the splitter against its promise, for the
// program tests and the fuzz target:
//   - every archive file is whole headers, and the archive files in name
//     order hold headers of PFHDIR.PFH in order, unchanged;
//   - every other byte of PFHDIR.PFH is named in a line of the report: a
//     "Skipped N bytes at offset O" stretch, or at or behind the offset of a
//     "Stopped at offset O" or "First header not copied at offset O" line;
//   - each "N bytes written to file NAME" line gives that file's size;
//   - the status is 0 exactly when no such line was printed, 5 after a
//     "First header not copied" line and 9 otherwise.
#ifndef TESTS_NO_LOSS_H_
#define TESTS_NO_LOSS_H_

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pfhsplit_check {

// The length of the header at `pos` by the readers' rule (magic, items up to
// the terminator item within the bytes there, at most 32512 bytes), or 0.
inline std::size_t header_at(const std::string& s, std::size_t pos) {
    if (s.size() < pos + 5 || s.compare(pos, 2, "\xAA\x55") != 0) return 0;
    for (std::size_t p = pos + 2; p + 2 < s.size(); p += 3 + static_cast<unsigned char>(s[p + 2])) {
        if (s[p] == 0 && s[p + 1] == 0 && s[p + 2] == 0) {
            return p + 3 - pos <= 32512 ? p + 3 - pos : 0;
        }
    }
    return 0;
}

// An empty string when the run kept the promise, else what it broke.
// `archives` maps the archive files' names to their contents; `report` is
// standard output.
inline std::string no_loss(const std::string& input, const std::map<std::string, std::string>& archives,
                           const std::string& report, int status) {
    std::map<long, long> skipped;
    long stopped = -1, not_copied = -1;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        long a = 0, b = 0;
        char name[64] = "";
        if (std::sscanf(line.c_str(), "Skipped %ld bytes at offset %ld of PFHDIR.PFH", &a, &b) == 2) {
            if (a <= 0 || b < 0 || !skipped.emplace(b, a).second) return "bad line: " + line;
        } else if (std::sscanf(line.c_str(), "Stopped at offset %ld of PFHDIR.PFH", &a) == 1) {
            stopped = a;
        } else if (std::sscanf(line.c_str(), "First header not copied at offset %ld of PFHDIR.PFH", &a) == 1) {
            not_copied = a;
        } else if (std::sscanf(line.c_str(), "%ld bytes written to file %63s", &a, name) == 2) {
            const auto f = archives.find(name);
            if (f == archives.end() || static_cast<long>(f->second.size()) != a) return "wrong line: " + line;
        }
    }

    std::vector<std::string> archived;  // the headers in the archive files, in order
    for (const auto& [name, bytes] : archives) {
        for (std::size_t pos = 0; pos < bytes.size();) {
            const std::size_t h = header_at(bytes, pos);
            if (h == 0) return name + " does not hold whole headers at " + std::to_string(pos);
            archived.push_back(bytes.substr(pos, h));
            pos += h;
        }
    }

    const long end = not_copied >= 0 ? not_copied : stopped;
    std::size_t pos = 0, next = 0, stretches = 0;
    while (pos < input.size() && static_cast<long>(pos) != end) {
        if (const auto s = skipped.find(static_cast<long>(pos)); s != skipped.end()) {
            pos += static_cast<std::size_t>(s->second);
            ++stretches;
            continue;
        }
        const std::size_t h = header_at(input, pos);
        const std::string at = " at " + std::to_string(pos);
        if (h == 0) return "byte" + at + " is neither copied nor reported";
        if (next == archived.size() || archived[next].compare(0, std::string::npos, input, pos, h) != 0) {
            return "the header" + at + " is not the next one in the archive files";
        }
        pos += h;
        ++next;
    }
    if (pos > input.size() || (end >= 0 && static_cast<long>(pos) != end)) {
        return "the reported offsets do not meet at " + std::to_string(pos);
    }
    if (stretches != skipped.size()) return "a skipped stretch lies elsewhere";
    if (next != archived.size()) return "the archive files hold more than the headers";
    const int expected = not_copied >= 0 ? 5 : !skipped.empty() || stopped >= 0 ? 9 : 0;
    if (status != expected) {
        return "status " + std::to_string(status) + " where " + std::to_string(expected) + " was due";
    }
    return "";
}

}  // namespace pfhsplit_check

#endif  // TESTS_NO_LOSS_H_
