// key.cc: reading one key from the terminal without echo.
//
// While the key is awaited the terminal is in single-key mode (no echo, no
// line editing, one byte at a time). The signal handlers below undo that
// mode before the program ends or stops and take it up again, with the
// prompt drawn again, when the program continues; they touch only what is
// saved here and use only calls that are safe in a handler.
#include "pfhsplit/key.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "base/write.h"
#include "cli/escape.h"

namespace {

// The terminal's settings on entry and in single-key mode, for the handlers.
// Valid only while `waiting` is set.
struct termios saved_settings;
struct termios single_key_settings;
volatile std::sig_atomic_t waiting = 0;
// The prompt behind a carriage return, drawn again when the program is
// continued (a job-control shell has written its own lines meanwhile).
const char* volatile redraw = nullptr;
volatile std::size_t redraw_size = 0;

constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kEscape = 0x1B;
// The rest of an escape sequence may trail its first byte on a slow line.
constexpr int kSequenceGapMs = 50;
constexpr int kMaxSequenceWaits = 8;

void restore_terminal() {
    if (waiting != 0) tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
}

void enter_single_key() {
    if (waiting != 0) tcsetattr(STDIN_FILENO, TCSANOW, &single_key_settings);
}

// Puts the terminal back and lets the signal take its usual course.
extern "C" void on_ending_signal(int signo) {
    restore_terminal();
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

extern "C" void on_continue(int);

// Ctrl-Z: gives the terminal back, stops, and on continuing takes up
// single-key mode again (also when the stop did not happen, as in a process
// group without a job-control shell).
extern "C" void on_stop(int) {
    const int saved_errno = errno;
    restore_terminal();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    struct sigaction mine {};
    sigaction(SIGTSTP, &action, &mine);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    enter_single_key();
    errno = saved_errno;
}

// Continued after any stop (a job-control shell may have reset the terminal
// and written over the prompt's line).
extern "C" void on_continue(int) {
    const int saved_errno = errno;
    if (waiting != 0) base::write_all(STDOUT_FILENO, redraw, redraw_size);
    enter_single_key();
    errno = saved_errno;
}

int read_byte() {
    unsigned char c = 0;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got == 1) return c;
        if (got < 0 && errno == EINTR) continue;
        return -1;
    }
}

// Discards what was typed behind the key; behind an Escape also what follows
// it within a moment, the rest of a function or arrow key's sequence.
void discard_pending(int key) {
    tcflush(STDIN_FILENO, TCIFLUSH);
    if (key != kEscape) return;
    for (int i = 0; i < kMaxSequenceWaits; ++i) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&p, 1, kSequenceGapMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
}

// Installs `handler` for `signo` unless the signal is ignored (as under
// nohup), keeping the previous action in *previous.
void install(int signo, void (*handler)(int), struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signo, nullptr, previous);
    if (previous->sa_handler != SIG_IGN) sigaction(signo, &action, nullptr);
}

// The caret form of a byte below 0x80 that is not printable: ^@ to ^_, ^?.
void append_visible(std::string& out, int byte) {
    if (byte >= 0x20 && byte < 0x7F) {
        out.push_back(static_cast<char>(byte));
    } else {
        out.push_back('^');
        out.push_back(static_cast<char>(byte ^ 0x40));
    }
}

}  // namespace

Answer read_key(std::string_view prompt) {
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved_settings) != 0) {
        return {read_byte(), false};
    }
    // Drawn again on the screen only: a file or pipe has the prompt once.
    const std::string line = "\r" + std::string(prompt);
    redraw = line.data();
    redraw_size = isatty(STDOUT_FILENO) != 0 ? line.size() : 0;
    single_key_settings = saved_settings;
    single_key_settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    single_key_settings.c_cc[VMIN] = 1;
    single_key_settings.c_cc[VTIME] = 0;

    constexpr std::size_t kHandled = kEndingSignals.size() + 2;
    std::array<struct sigaction, kHandled> previous{};
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        install(kEndingSignals[i], on_ending_signal, &previous[i]);
    }
    install(SIGTSTP, on_stop, &previous[kHandled - 2]);
    install(SIGCONT, on_continue, &previous[kHandled - 1]);
    waiting = 1;

    enter_single_key();
    const int key = read_byte();
    if (key >= 0) discard_pending(key);

    restore_terminal();
    waiting = 0;
    redraw_size = 0;
    redraw = nullptr;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        sigaction(kEndingSignals[i], &previous[i], nullptr);
    }
    sigaction(SIGTSTP, &previous[kHandled - 2], nullptr);
    sigaction(SIGCONT, &previous[kHandled - 1], nullptr);
    return {key, true};
}

std::string shown_key(const Answer& answer) {
    std::string shown;
    if (answer.key < 0) return shown;
    if (answer.key == '\n' || answer.key == '\r') {
        shown.push_back(static_cast<char>(answer.key));
        return shown;
    }
    if (!answer.from_terminal) {
        const char byte = static_cast<char>(answer.key);
        return cli::escape(std::string_view(&byte, 1));
    }
    if (answer.key >= 0x80) shown += "M-";
    append_visible(shown, answer.key & 0x7F);
    return shown;
}
