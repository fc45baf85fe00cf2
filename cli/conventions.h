// conventions.h: what every modern tool does the same way at its edges.
//
//   --help, --version   written to standard output; when that write fails,
//                       a message on standard error and status 2
//   a usage error       one line naming the problem, then
//                       "Try 'PROG --help'." on standard error, status 2
//   a file's failure    "PROG: FILE: reason" on standard error
//   the end             standard output flushed and checked
//   a file size limit   a write that passes it fails (EFBIG, "File too
//                       large") and is reported as any failed write, the
//                       program not ended by SIGXFSZ
#ifndef CLI_CONVENTIONS_H_
#define CLI_CONVENTIONS_H_

#include <getopt.h>

#include <cstdint>
#include <string>

namespace cli {

inline constexpr int kUsageStatus = 2;

// Writes `text` to standard output and flushes it. Returns 0, or 2 after a
// message on standard error when the write failed.
int write_out(const char* program, const std::string& text);

// --version: "PROG VERSION", the copyright line and the license.
int write_version(const char* program);

// "PROG: MESSAGE" and "Try 'PROG --help'." on standard error; returns 2.
int usage_error(const char* program, const std::string& message);

// A usage error for a bad option value: "PROG: bad value for --OPTION:
// 'VALUE': WHY" (the value escaped), then "Try 'PROG --help'."; returns 2.
int bad_value(const char* program, const char* option, const std::string& value, const std::string& why);

// "Try 'PROG --help'." alone, after getopt has named the problem; returns 2.
int try_help(const char* program);

// After getopt_long, run with opterr = 0 over `argv` with the options
// `shorts` and `longs`, returned '?' or ':': names the problem in getopt's
// own words on standard error, with the option as typed escaped (an
// argument can hold control bytes as well as any text from a file), then
// "Try 'PROG --help'."; returns 2. The problems:
//   unrecognized option '--x'
//   option '--x' is ambiguous; possibilities: '--xa' '--xb'
//   option '--x' requires an argument
//   option '--x' doesn't allow an argument
//   invalid option -- 'x'
//   option requires an argument -- 'x'
int option_error(const char* program, int argc, char* const* argv, const char* shorts, const option* longs);

// "PROG: FILE: reason" on standard error (the file name escaped).
void file_error(const char* program, const std::string& file, int error);
void file_message(const char* program, const std::string& file, const std::string& message);

// Flushes standard output at the end. Returns `status`, or 2 after a
// message on standard error when standard output could not be written.
int finish(const char* program, int status);
// The same, for a program that wrote with fwrite and kept the error number
// of its first failed write (0: none failed); that number is the reason
// given, as errno may have changed since.
int finish(const char* program, int status, int write_error);

// Called first by each main: SIGXFSZ ignored, so that a write beyond a file
// size limit fails with EFBIG instead of ending the program unreported.
void ignore_file_size_limit_signal();

// An old spelling of an option, still taken in this release: "PROG: OLD is
// an old spelling of NOW, to go in the next release" on standard error.
void old_spelling(const char* program, const char* old, const char* now);

// Refuses standard output when it is a terminal and the output is not text
// for one: "PROG: standard output is a terminal: WHAT only to a file or a
// pipe" on standard error ("the page is written", say); returns the usage
// status, 2, as in every modern tool.
int terminal_refused(const char* program, const char* what);

// "1 header", "2 headers": `count` and `word`, with an "s" unless 1.
std::string count_of(std::uint64_t count, const char* word);

}  // namespace cli

#endif  // CLI_CONVENTIONS_H_
