// program.h: running a built program in a fresh folder, for program tests.
#ifndef TESTS_PROGRAM_H_
#define TESTS_PROGRAM_H_

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/entries.h"

namespace program {

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// What a run left: standard output and standard error (one stream, `out`,
// under a terminal), and the exit status, or 128 + the signal's number when
// a signal ended the program.
struct Result {
    std::string out;
    std::string err;
    int status = -1;
};

struct Options {
    std::string stdin_bytes;     // fed through a pipe, then closed
    bool terminal = false;       // run under a pseudo-terminal instead (run_in_terminal, 80 columns)
    std::string stdout_path;     // when set, standard output goes to this file
    bool stdout_append = false;  // ... opened to append to it, not emptied
    long file_size_limit = -1;   // RLIMIT_FSIZE in bytes, when not -1
    int signal = 0;              // when not 0, sent to the program after signal_after_ms
    int signal_after_ms = 0;
    bool stdin_open = false;   // keep standard input open (after stdin_bytes) until the program ends
    int time_limit_ms = 0;     // when not 0, in place of the 60 s limit
    std::string stdin_path{};  // when set, standard input is this file (stdin_bytes unused)
};

// Runs `exe` with `args` in folder `dir` and waits for it (at most 60 s,
// then it is killed and the test fails).
Result run(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
           const Options& options = {});

// Under a terminal: runs `exe` in `dir`, waits until it has switched the
// terminal to single-key mode (no echo, no line editing), then types `keys`.
// `terminal_restored` tells whether echo and line editing were on again
// once the program had ended.
Result run_with_key(const std::string& exe, const std::string& dir, const std::string& keys, bool* terminal_restored);

// Runs `exe` with `args` in `dir` under a pseudo-terminal `columns` wide
// (standard input, output and error all the terminal), and collects what
// it writes there, with the terminal's line ends ("\r\n") as they come.
// `environment` holds "NAME=value" words set for the program alone.
Result run_in_terminal(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                       unsigned short columns, const std::vector<std::string>& environment = {});
// Under a terminal, as the foreground job of a small job-control shell:
// runs `exe` in `dir` in a process group of its own, waits until it has
// switched the terminal to single-key mode, and then, with `suspend`, types
// Ctrl-Z, waits for the job to stop, puts the terminal into its usual mode
// (echo and line editing on, as a shell does when it takes the terminal
// back), continues the job in the foreground (as `fg` does) and waits for
// single-key mode again (at most 5 s, else the test fails). Then it types
// `keys`. With `stop_signal` as well, the job is stopped by SIGSTOP sent to
// its process group, which it cannot catch, in place of Ctrl-Z.
struct TerminalRun {
    Result result;                       // `out`: all the terminal showed
    bool restored = false;               // echo and line editing on once the program ended
    bool stopped = false;                // the job stopped on Ctrl-Z
    bool restored_when_stopped = false;  // ... and had given the terminal back
    std::string pending;                 // typed, but left unread by the program
};
TerminalRun run_as_job(const std::string& exe, const std::string& dir, const std::string& keys, bool suspend = false,
                       bool stop_signal = false);

// A writer of the FIFO `path`, on a thread of its own for the caller to
// join: at `delay_ms` after the call, and once a reader has the FIFO open,
// it opens it, writes `bytes` and closes it. Without a reader within 20 s
// it gives up (a test of a program that should have opened it then fails).
std::thread feed_fifo(const std::string& path, int delay_ms, const std::string& bytes);

// Every file in `dir` (not in subfolders), name to contents.
std::map<std::string, std::string> files(const std::string& dir);

// Every entry under `dir`, subfolders included, by its path from `dir`: a
// regular file's contents, "<dir>" for a folder, "-> TARGET" for a symlink,
// "<other>" for anything else.
std::map<std::string, std::string> tree(const std::string& dir);

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// What `command`, run by the shell, writes to standard output (its standard
// error goes where the test's goes, unless the command sends it along);
// `status` gets its wait status.
std::string shell(const std::string& command, int* status);

// `exe` as words for the shell, quoted: behind the cross build's emulator
// when PFH_TEST_EMULATOR names one, as run() starts it.
std::string shell_words(const std::string& exe);

// Bash completion as a user meets it: in `dir`, bash sources the completion
// file `script`, then runs `shows`, lines of `show WORD...`; each prints
// "WORD...: " and the candidates that the completion function `function`
// offers for the last WORD, sorted and parted by spaces. The lines are run
// from the file complete.sh in `dir`, so a completion of file names offers
// it too. A line `show_options WORD...` prints the same, then the options
// the function set with compopt, as " [-o nospace +o filenames]". Returns
// what bash printed, standard error included; `status` gets its wait status.
std::string complete(const std::string& dir, const std::string& script, const std::string& function,
                     const std::string& shows, int* status);

}  // namespace program

#endif  // TESTS_PROGRAM_H_
