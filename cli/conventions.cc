// conventions.cc: what every modern tool does the same way at its edges
// (see conventions.h).
#include "cli/conventions.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "cli/error.h"
#include "cli/escape.h"
#include "pfhtools/version.h"

namespace cli {

// Returns 0 only when the whole text was accepted and the flush succeeded. Standard output is
// buffered, so a full disk may show up only at the flush.
int write_out(const char* program, const std::string& text) {
    // Cleared so that a value left by an earlier call cannot be reported as the cause.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0) return 0;
    output_error(program, errno_or_eio());
    return kUsageStatus;
}

int write_version(const char* program) {
    return write_out(program, std::string(program) + " " + pfhtools::kVersion +
                                  "\n"
                                  "Copyright (c) 2026 the pfhtools developers\n"
                                  "License MIT: <https://opensource.org/licenses/MIT>\n"
                                  "This is free software: you are free to change and redistribute it.\n"
                                  "There is NO WARRANTY, to the extent permitted by law.\n");
}

// The value is escaped because it comes from the user; `why` is printed as given.
int bad_value(const char* program, const char* option, const std::string& value, const std::string& why) {
    return usage_error(program, std::string("bad value for --") + option + ": '" + escape(value) + "': " + why);
}

int try_help(const char* program) {
    std::fprintf(stderr, "Try '%s --help'.\n", program);
    return kUsageStatus;
}

// The message goes out unescaped, so callers escape any user text they put into it.
int usage_error(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return try_help(program);
}

namespace {

// The problem with the long option `arg` ("--NAME" or "--NAME=VALUE") that
// getopt_long reported with `optopt`, or "" when it was not that option.
std::string long_option_problem(std::string_view arg, const option* longs) {
    // Needs an `arg` of at least two characters, or substr throws; option_error passes only longer
    // ones.
    const std::string_view text = arg.substr(2);
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    // As getopt_long takes it: the exact name, else the options it begins,
    // which are ambiguous when they differ in what they do.
    const option* found = nullptr;
    std::vector<const option*> possible;
    for (const option* o = longs; o->name != nullptr; ++o) {
        if (name == o->name) {
            found = o;
            possible.clear();
            break;
        }
        // With options "step" and "strict", "--st" first finds "step"; "strict" then differs in
        // `val`, so both are listed as possibilities.
        if (std::string_view(o->name).substr(0, name.size()) != name) continue;
        if (found == nullptr) {
            // Later matches are compared with this first one, so two spellings of the same option
            // do not make a prefix ambiguous.
            found = o;
        } else if (found->has_arg != o->has_arg || found->flag != o->flag || found->val != o->val) {
            if (possible.empty()) possible.push_back(found);
            possible.push_back(o);
        }
    }
    // getopt_long leaves `optopt` 0 for an unknown or ambiguous name, and sets it to the option's
    // `val` when the argument is at fault.
    if (optopt == 0) {
        if (possible.empty()) return "unrecognized option '" + escape(arg) + "'";
        std::string text_of = "option '" + escape(arg) + "' is ambiguous; possibilities:";
        for (const option* o : possible) text_of += " '--" + escape(o->name) + "'";
        return text_of;
    }
    // `arg` may be an earlier, valid option: in "--step -qz" with a bad q, optind still stands at
    // "-qz", so the argument before it is "--step". Its `val` is not 'q', and the caller goes on
    // to the short options.
    if (found == nullptr || found->val != optopt) return "";
    const std::string full = "option '--" + escape(found->name) + "'";
    if (equals != std::string_view::npos && found->has_arg == no_argument) return full + " doesn't allow an argument";
    if (found->has_arg == required_argument) return full + " requires an argument";
    return "";
}

}  // namespace

int option_error(const char* program, int argc, char* const* argv, const char* shorts, const option* longs) {
    const std::string_view arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    std::string problem;
    if (arg.size() > 2 && arg.substr(0, 2) == "--") problem = long_option_problem(arg, longs);
    if (problem.empty() && optopt == 0) problem = "unrecognized option '" + escape(arg) + "'";
    if (problem.empty()) {
        // What remains is a short option, whose character is in `optopt`. A character listed in
        // `shorts` can fail only for want of its argument. ':' is a marker there, and strchr would
        // find '\0' at the string's end, so neither counts as known.
        const char c = static_cast<char>(optopt);
        const bool known = c != ':' && c != '\0' && std::strchr(shorts, c) != nullptr;
        problem = std::string(known ? "option requires an argument -- '" : "invalid option -- '") +
                  escape(std::string_view(&c, 1)) + "'";
    }
    return usage_error(program, problem);
}

void file_message(const char* program, const std::string& file, const std::string& message) {
    std::fprintf(stderr, "%s: %s: %s\n", program, escape(file).c_str(), message.c_str());
}

void file_error(const char* program, const std::string& file, int error) {
    file_message(program, file, std::strerror(error));
}

// The tool's own status survives only if the buffered output could be written.
int finish(const char* program, int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    output_error(program, errno_or_eio());
    return kUsageStatus;
}

// `write_error` is the errno value of an output failure met earlier, or 0. It takes precedence
// over whatever the last flush gives.
int finish(const char* program, int status, int write_error) {
    if (write_error == 0) return finish(program, status);
    std::fflush(stdout);
    output_error(program, write_error);
    return kUsageStatus;
}

// By default this signal ends the process; ignored, the write fails with EFBIG instead and can be
// reported like other errors.
void ignore_file_size_limit_signal() { std::signal(SIGXFSZ, SIG_IGN); }

void old_spelling(const char* program, const char* old, const char* now) {
    std::fprintf(stderr, "%s: %s is an old spelling of %s, to go in the next release\n", program, old, now);
}

int terminal_refused(const char* program, const char* what) {
    std::fprintf(stderr, "%s: standard output is a terminal: %s only to a file or a pipe\n", program, what);
    return kUsageStatus;
}

// Only a count of 1 goes without the "s": "0 headers", "1 header", "2 headers".
std::string count_of(std::uint64_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace cli
