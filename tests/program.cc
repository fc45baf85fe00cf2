// program.cc: running a built program in a fresh folder, for program tests.
#include "tests/program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/write.h"

namespace program {
namespace {

// The limit for a whole run, from start to end; run uses it only when its options give no limit of
// their own.
constexpr auto kTimeLimit = std::chrono::seconds(60);

// Deletes depth first, since rmdir takes only empty folders. lstat keeps a link to a folder from
// being followed: the link itself is unlinked and its target stays. Errors are ignored, so what
// cannot be deleted is left behind.
void remove_tree(const std::string& path) {
    for (const std::string& name : entries(path)) {
        const std::string full = path + "/" + name;
        struct stat st {};
        if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // A test may have taken away the rights to a folder; without them its entries could
            // not be listed or unlinked.
            chmod(full.c_str(), 0700);
            remove_tree(full);
        } else {
            unlink(full.c_str());
        }
    }
    rmdir(path.c_str());
}

// Runs in the child after a fork and replaces it with the program. Status 126 means that the
// folder could not be entered, 127 that the program could not be started. The chdir comes first,
// so a relative path in exe that holds a slash is looked up from dir.
[[noreturn]] void exec_in(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                          long file_size_limit) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (file_size_limit >= 0) {
        struct rlimit limit {};
        limit.rlim_cur = static_cast<rlim_t>(file_size_limit);
        limit.rlim_max = static_cast<rlim_t>(file_size_limit);
        // The limit survives the exec. The hard limit is lowered along with the soft one, so an
        // ordinary process cannot raise it again. A negative file_size_limit sets none.
        setrlimit(RLIMIT_FSIZE, &limit);
        // A coverage build's program writes its counts when it ends, under
        // the same limit, which would cut the shared counts file short and
        // spoil it for every later run: this run's counts go elsewhere.
        setenv("GCOV_PREFIX", "/tmp/pfhtools-gcov-limited", 1);
    }
    // A cross build's programs run under its emulator, named (with its
    // arguments, separated by blanks) in PFH_TEST_EMULATOR.
    std::vector<std::string> words;
    // With "emu -L /root" the words become emu, -L, /root, then exe and its arguments. The split
    // knows no quotes, so an emulator argument cannot hold a blank.
    if (const char* emulator = std::getenv("PFH_TEST_EMULATOR")) {
        std::istringstream split(emulator);
        for (std::string w; split >> w;) words.push_back(w);
    }
    words.push_back(exe);
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, which must not change from here on; execvp
    // needs the null pointer at the end.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Reaps the child and turns its end into one number, in the way of a shell: an exit status stays
// as it is, and death by a signal gives 128 plus its number, so SIGKILL (9) gives 137. A wait
// broken off by a signal is taken up again.
int wait_status(pid_t pid) {
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Never negative, because poll takes a negative time as waiting without end. A rest below one
// millisecond counts as 0.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the folder's real name over the X's, so it
    // works on the string's own buffer.
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pfhtest.XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() { remove_tree(path_); }

// Feeds standard input and gathers both outputs in one poll loop, so that neither side can block
// for good on a full pipe while the other waits. The loop ends when both outputs are at their end;
// only then is the child reaped for its status.
Result run(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
           const Options& options) {
    // The terminal run gets 80 columns and none of the other options.
    if (options.terminal) return run_in_terminal(exe, args, dir, 80);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        if (!options.stdin_path.empty()) {
            // Opened before exec_in changes the folder, so a relative path starts from the
            // caller's folder, not from dir. The same holds for stdout_path below. Status 125
            // tells of a file that could not be opened.
            const int fd = ::open(options.stdin_path.c_str(), O_RDONLY);
            if (fd < 0) _exit(125);
            dup2(fd, STDIN_FILENO);
            close(fd);
        }
        if (!options.stdout_path.empty()) {
            const int fd = ::open(options.stdout_path.c_str(),
                                  O_WRONLY | O_CREAT | (options.stdout_append ? O_APPEND : O_TRUNC), 0644);
            if (fd < 0) _exit(125);
            dup2(fd, STDOUT_FILENO);
            close(fd);
        } else {
            dup2(out[1], STDOUT_FILENO);
        }
        dup2(err[1], STDERR_FILENO);
        // The child must not keep in[1]: holding a write end of its own standard input, it would
        // never see the end of it. With a stdout_path this also closes the last write end of the
        // out pipe in the child, so result.out stays empty.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        // An ignored signal stays ignored across exec, and the parent ignores SIGPIPE from the
        // first run on; without this line, the programs of later runs would inherit that.
        signal(SIGPIPE, SIG_DFL);
        exec_in(exe, args, dir, options.file_size_limit);
    }
    // The parent drops the child's ends. If it kept out[1] or err[1], the reads below would never
    // come to the end of the file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Writing to a program that has closed its input then fails with EPIPE instead of killing the
    // test process. The setting stays in force after the run.
    signal(SIGPIPE, SIG_IGN);

    Result result;
    std::size_t fed = 0;
    int to_child = in[1];
    int held_open = -1;  // standard input kept open, with nothing more to feed
    // With nothing to feed, the program sees the end of its input at once, unless stdin_open asks
    // for an input that stays open and silent.
    if (options.stdin_bytes.empty()) {
        if (options.stdin_open)
            held_open = to_child;
        else
            close(to_child);
        to_child = -1;
    }
    bool out_open = true, err_open = true;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + (options.time_limit_ms > 0 ? std::chrono::milliseconds(options.time_limit_ms)
                                                             : std::chrono::milliseconds(kTimeLimit));
    auto signal_at = start + std::chrono::milliseconds(options.signal_after_ms);
    // Signal 0 means that there is none to send, so it counts as sent and the loop waits for the
    // deadline only.
    bool signalled = options.signal == 0;
    // The end of the outputs, not the exit of the child, ends the loop; a process that inherited
    // them from the program keeps it going.
    while (out_open || err_open) {
        if (!signalled && std::chrono::steady_clock::now() >= signal_at) {
            kill(pid, options.signal);
            signalled = true;
        }
        std::vector<pollfd> fds;
        if (out_open) fds.push_back({out[0], POLLIN, 0});
        if (err_open) fds.push_back({err[0], POLLIN, 0});
        if (to_child >= 0) fds.push_back({to_child, POLLOUT, 0});
        // Until the signal is due, the wait lasts no longer than that. With signal_after_ms 200, a
        // silent program makes poll time out after about 200 ms, and the next round sends the
        // signal.
        const int wait = signalled ? remaining_ms(deadline) : remaining_ms(signal_at);
        const int ready = poll(fds.data(), fds.size(), wait);
        if (ready == 0 && !signalled) continue;
        // The signal is out by now, so the time that ran out is the deadline.
        if (ready == 0) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << exe << " did not end within the time limit";
            break;
        }
        if (ready < 0) continue;
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == to_child) {
                // At most PIPE_BUF bytes, which a ready pipe takes without
                // blocking: the program may be waiting for its output to be read.
                const ssize_t w = write(to_child, options.stdin_bytes.data() + fed,
                                        std::min<std::size_t>(PIPE_BUF, options.stdin_bytes.size() - fed));
                if (w > 0) fed += static_cast<std::size_t>(w);
                // A failed write means that the program no longer reads: the rest of the input is
                // dropped without a test failure. After the last byte the pipe is closed, or held
                // open when stdin_open is set.
                if (w < 0 || fed == options.stdin_bytes.size()) {
                    if (options.stdin_open && w >= 0)
                        held_open = to_child;
                    else
                        close(to_child);
                    to_child = -1;
                }
                continue;
            }
            char buf[65536];
            const ssize_t r = read(p.fd, buf, sizeof buf);
            std::string& sink = p.fd == out[0] ? result.out : result.err;
            // Both the end of the file and a read error close this output; it is not polled again.
            if (r > 0) {
                sink.append(buf, static_cast<std::size_t>(r));
            } else {
                (p.fd == out[0] ? out_open : err_open) = false;
            }
        }
    }
    // Must come before wait_status: a program that has closed its outputs but still reads its
    // input would otherwise wait for more while the parent waits for it.
    if (to_child >= 0) close(to_child);
    if (held_open >= 0) close(held_open);
    close(out[0]);
    close(err[0]);
    result.status = wait_status(pid);
    return result;
}

// Runs the program on a new terminal and types the keys once it has turned off echo and line
// input. Standard output and standard error both go to the terminal, so result.out holds them
// mixed.
Result run_with_key(const std::string& exe, const std::string& dir, const std::string& keys, bool* terminal_restored) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) exec_in(exe, {}, dir, -1);

    Result result;
    bool typed = false;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    for (;;) {
        if (!typed) {
            struct termios t {};
            // Keys typed before the change of mode would be echoed into the output, and might be
            // dropped if the program discards pending input when it changes the mode.
            if (tcgetattr(master, &t) == 0 && (t.c_lflag & (ECHO | ICANON)) == 0) {
                if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
                    ADD_FAILURE() << "could not type the keys";
                }
                typed = true;
            }
        }
        pollfd p{master, POLLIN, 0};
        // A change of the terminal's mode does not wake poll, so the mode is looked at every 10 ms
        // until the keys are typed.
        const int wait = typed ? remaining_ms(deadline) : 10;
        const int ready = poll(&p, 1, wait);
        // Checked after every poll, so a program that keeps on printing is stopped too.
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << exe << " did not end within the time limit";
            break;
        }
        if (ready <= 0) continue;
        char buf[4096];
        const ssize_t r = read(master, buf, sizeof buf);
        if (r <= 0) break;  // EIO: the program has closed the terminal
        result.out.append(buf, static_cast<std::size_t>(r));
    }
    result.status = wait_status(pid);
    // Read after the wait, so that these are the settings the program left at its end, and before
    // the close, which gives up the terminal.
    struct termios after {};
    *terminal_restored = tcgetattr(master, &after) == 0 && (after.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON);
    close(master);
    return result;
}

// Gathers what the program shows on a terminal of 24 rows and the given columns; nothing is typed.
// Under the terminal's usual settings a newline arrives here as "\r\n".
Result run_in_terminal(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                       unsigned short columns, const std::vector<std::string>& environment) {
    int master = -1;
    struct winsize size {};
    size.ws_col = columns;
    size.ws_row = 24;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        // Set here, not through env(1): a cross build's emulator runs the
        // program itself, not a host program in front of it.
        for (const std::string& word : environment) putenv(const_cast<char*>(word.c_str()));
        // putenv keeps pointers to the words themselves. They stay valid, as exec_in does not
        // return and environment lives until the exec.
        exec_in(exe, args, dir, -1);
    }
    Result result;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        const int ready = poll(&p, 1, remaining_ms(deadline));
        if (ready == 0) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << exe << " did not end within the time limit";
            break;
        }
        if (ready < 0) continue;
        char buf[4096];
        const ssize_t r = read(master, buf, sizeof buf);
        if (r <= 0) break;  // EIO: the program has closed the terminal
        result.out.append(buf, static_cast<std::size_t>(r));
    }
    result.status = wait_status(pid);
    close(master);
    return result;
}

namespace {

// Asks for both flags to be off, where usual_mode asks for both to be on; a terminal with just one
// of them off is in neither mode. Both give false when the settings cannot be read.
bool single_key_mode(int terminal) {
    struct termios t {};
    return tcgetattr(terminal, &t) == 0 && (t.c_lflag & (ECHO | ICANON)) == 0;
}

bool usual_mode(int terminal) {
    struct termios t {};
    return tcgetattr(terminal, &t) == 0 && (t.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON);
}

// The shell's side, in the terminal's session: starts the job, reports on
// `report` a stop ('S' and whether the terminal was given back) and at the
// end 'E', the status, whether the terminal was restored and the input left
// pending.
[[noreturn]] void job_shell(const std::string& exe, const std::string& dir, int report) {
    // Once the job has the foreground, this process is in the background, where tcsetpgrp and
    // tcsetattr would stop it with SIGTTOU.
    signal(SIGTTOU, SIG_IGN);
    struct termios usual {};
    tcgetattr(STDIN_FILENO, &usual);
    const pid_t job = fork();
    if (job == 0) {
        // The child and the shell both set the group and the foreground, since either may run
        // first; whichever is later repeats what is already done.
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpid());
        // Only after the tcsetpgrp above, which needs the signal ignored; the program then starts
        // with the default, as ignoring it would survive the exec.
        signal(SIGTTOU, SIG_DFL);
        // The program must not hold the pipe's write end, or run_as_job would not see the report
        // end while any process of the job lives.
        close(report);
        exec_in(exe, {}, dir, -1);
    }
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    int raw = 0;
    for (;;) {
        // WUNTRACED makes the wait return for a stopped job too, not only for an ended one.
        if (waitpid(job, &raw, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            _exit(1);
        }
        if (!WIFSTOPPED(raw)) break;
        tcsetpgrp(STDIN_FILENO, getpgrp());
        // The mode is read before the next line sets it, so the flag shows what the program itself
        // left behind.
        const char stop[2] = {'S', usual_mode(STDIN_FILENO) ? '1' : '0'};
        // Done before the stop is reported: run_as_job then waits for single-key mode again, and
        // would take a mode left over from before the stop for the program's new one.
        tcsetattr(STDIN_FILENO, TCSANOW, &usual);
        base::write_all(report, stop, sizeof stop);
        // The foreground comes before SIGCONT, or the program could wake in the background and be
        // stopped again when it touches the terminal. The negative number signals the job's whole
        // group.
        tcsetpgrp(STDIN_FILENO, job);
        kill(-job, SIGCONT);
    }
    tcsetpgrp(STDIN_FILENO, getpgrp());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    // Must be read before raw_mode is set below, which would hide what the program left.
    const char restored = usual_mode(STDIN_FILENO) ? '1' : '0';
    struct termios raw_mode = usual;
    raw_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With line input off and both values 0, read returns at once with what is there, even without
    // a newline, and with 0 when nothing is left. TCSANOW keeps the input that is pending.
    raw_mode.c_cc[VMIN] = 0;
    raw_mode.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
    std::string pending;
    char buf[256];
    for (ssize_t r; (r = read(STDIN_FILENO, buf, sizeof buf)) > 0;) pending.append(buf, static_cast<std::size_t>(r));
    // Status 0, a restored terminal and an unread q give "E0 1q". The pending input comes last
    // because it may hold any bytes.
    std::string end = "E" + std::to_string(status) + " " + restored + pending;
    base::write_all(report, end.data(), end.size());
    _exit(0);
}

}  // namespace

// Three processes take part: this one holds the terminal's master side, job_shell plays the shell
// inside the terminal, and the program is its job. The output comes through master, the job's
// stops and its end through the report pipe.
TerminalRun run_as_job(const std::string& exe, const std::string& dir, const std::string& keys, bool suspend,
                       bool stop_signal) {
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("pipe failed");
    int master = -1;
    const pid_t shell = forkpty(&master, nullptr, nullptr, nullptr);
    if (shell < 0) throw std::runtime_error("forkpty failed");
    if (shell == 0) {
        close(report[0]);
        job_shell(exe, dir, report[1]);
    }
    close(report[1]);

    TerminalRun run;
    std::string reported;
    // Without suspend, the steps go from wait_single_key straight to typed; with it, they run
    // through all four in order. A step that times out jumps to typed.
    enum class Step { wait_single_key, wait_stop, wait_single_key_again, typed } step = Step::wait_single_key;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    // The first wait may use the whole time limit; waiting for the stop, and then for single-key
    // mode again, gets 5 seconds each.
    auto step_deadline = deadline;
    bool master_open = true, report_open = true;
    while (master_open || report_open) {
        if (step == Step::wait_single_key || step == Step::wait_single_key_again) {
            if (single_key_mode(master)) {
                if (step == Step::wait_single_key && suspend) {
                    if (stop_signal) {
                        // SIGSTOP cannot be caught, so the program has no chance to put the
                        // terminal back before it stops.
                        kill(-tcgetpgrp(master), SIGSTOP);  // the job is the terminal's foreground
                    } else {
                        // The byte of Ctrl-Z. The terminal turns it into SIGTSTP if the program
                        // left ISIG on; otherwise the program reads it as a key.
                        base::write_all(master, "\x1a", 1);
                    }
                    step = Step::wait_stop;
                    step_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                } else {
                    base::write_all(master, keys.data(), keys.size());
                    step = Step::typed;
                }
            } else if (std::chrono::steady_clock::now() >= step_deadline) {
                ADD_FAILURE() << exe << " did not take up single-key mode again after it was continued";
                // The shell leads the terminal's session, so its death hangs up the foreground
                // job. Going to typed keeps this failure from being added again in the next round.
                kill(shell, SIGKILL);
                step = Step::typed;
            }
        }
        if (step == Step::wait_stop && std::chrono::steady_clock::now() >= step_deadline) {
            ADD_FAILURE() << exe << " did not stop on Ctrl-Z";
            kill(shell, SIGKILL);
            step = Step::typed;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(shell, SIGKILL);
            ADD_FAILURE() << exe << " did not end within the time limit";
            break;
        }
        std::vector<pollfd> fds;
        if (master_open) fds.push_back({master, POLLIN, 0});
        if (report_open) fds.push_back({report[0], POLLIN, 0});
        // As a change of mode does not wake poll, the wait is 10 ms while the mode is watched and
        // 100 ms otherwise. A timeout goes back to the top, where the deadlines are checked.
        if (poll(fds.data(), fds.size(), step == Step::typed || step == Step::wait_stop ? 100 : 10) <= 0) continue;
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            char buf[4096];
            const ssize_t r = read(p.fd, buf, sizeof buf);
            if (r <= 0) {
                (p.fd == master ? master_open : report_open) = false;  // EIO: the terminal is closed
                continue;
            }
            if (p.fd == master) {
                run.result.out.append(buf, static_cast<std::size_t>(r));
                continue;
            }
            reported.append(buf, static_cast<std::size_t>(r));
            if (step == Step::wait_stop && reported.size() >= 2 && reported[0] == 'S') {
                run.stopped = true;
                run.restored_when_stopped = reported[1] == '1';
                // Taking the stop report away leaves the end report at the front, where the sscanf
                // below expects it: "S1E0 1" becomes "E0 1".
                reported.erase(0, 2);
                step = Step::wait_single_key_again;
                step_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            }
        }
    }
    close(master);
    close(report[0]);
    wait_status(shell);
    int status = -1;
    char restored = '0';
    int used = 0;
    // %n is not counted in the result, so 2 means that both values were read. For "E0 1q" it sets
    // used to 4, and the pending input is "q". If the shell was killed before its end report,
    // nothing matches and these fields are not set.
    if (std::sscanf(reported.c_str(), "E%d %c%n", &status, &restored, &used) == 2) {
        run.result.status = status;
        run.restored = restored == '1';
        run.pending = reported.substr(static_cast<std::size_t>(used));
    }
    return run;
}

// Looks at the folder itself, not below it. stat follows links, so a link to a regular file
// appears with that file's contents; folders and FIFOs are left out.
std::map<std::string, std::string> files(const std::string& dir) {
    std::map<std::string, std::string> found;
    for (const std::string& name : entries(dir)) {
        struct stat st {};
        const std::string full = dir + "/" + name;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found[name] = read_file(full);
    }
    return found;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

namespace {

// Adds everything below dir under its path from the top: a folder a with a file b holding "x"
// gives "a" as "<dir>" and "a/b" as "x". lstat keeps links from being followed, so a link back to
// a parent causes no endless walk. Other kinds, such as a FIFO, are not opened, as that could
// block.
void walk(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& tree) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string full = dir + "/" + name;
        struct stat st {};
        if (lstat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            tree[prefix + name] = "<dir>";
            walk(full, prefix + name + "/", tree);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink adds no null at the end, so the string is built from the length it returns;
            // a failure gives an empty target.
            const ssize_t n = readlink(full.c_str(), target, sizeof target);
            tree[prefix + name] = "-> " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISREG(st.st_mode)) {
            tree[prefix + name] = read_file(full);
        } else {
            tree[prefix + name] = "<other>";
        }
    }
    closedir(d);
}

}  // namespace

std::map<std::string, std::string> tree(const std::string& dir) {
    std::map<std::string, std::string> t;
    walk(dir, "", t);
    return t;
}

// The start of a command line for shell. The emulator's words stay unquoted so that the shell
// splits them; exe is quoted and may hold blanks, but no single quote.
std::string shell_words(const std::string& exe) {
    std::string words;
    if (const char* emulator = std::getenv("PFH_TEST_EMULATOR"); emulator != nullptr && *emulator != '\0') {
        words = std::string(emulator) + " ";
    }
    return words + "'" + exe + "'";
}

// The thread has its own copies of path and bytes, as the caller's strings may be gone while it
// runs. The caller must join it.
std::thread feed_fifo(const std::string& path, int delay_ms, const std::string& bytes) {
    return std::thread([path, delay_ms, bytes] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int fd = -1;
        // Opened without waiting: ENXIO while no reader has it open.
        while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // No reader came within 20 seconds, or the open failed in another way; the thread ends
        // without writing.
        if (fd < 0) return;
        // Clears O_NONBLOCK, so that a write to a full FIFO waits for the reader; otherwise it
        // would fail and end the loop with bytes left over.
        fcntl(fd, F_SETFL, 0);
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    });
}

// Returns the command's standard output. The status is the raw one from pclose, not an exit
// status: a command that exits with 1 gives 256.
std::string shell(const std::string& command, int* status) {
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    *status = pclose(p);
    return out;
}

// Runs a bash completion function outside of an interactive shell. candidates sets the variables
// that bash would set, with the last argument as the word to complete: for "show prog --h",
// COMP_CWORD is 1. Each show call in shows prints its words, a colon and the candidates, sorted in
// the C locale so that the order does not depend on the user's settings.
std::string complete(const std::string& dir, const std::string& script, const std::string& function,
                     const std::string& shows, int* status) {
    write_file(dir + "/complete.sh",
               "source '" + script +
                   "'\n"
                   // Only a completion that bash runs may call compopt: its
                   // options are noted for show_options.
                   "compopt() { opts+=(\"$@\"); }\n"
                   "candidates() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); opts=(); " +
                   function +
                   ";"
                   " mapfile -t s < <(printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort); }\n"
                   "show() { candidates \"$@\"; echo \"$*: ${s[*]}\"; }\n"
                   "show_options() { candidates \"$@\"; echo \"$*: ${s[*]} [${opts[*]}]\"; }\n" +
                   shows);
    // Error messages from bash become part of the returned text. As with script above, dir stands
    // in single quotes and so must hold none.
    return shell("cd '" + dir + "' && bash ./complete.sh 2>&1", status);
}

}  // namespace program
