// key.cc: reading one key from the terminal without echo.
#include "pfhsplit/key.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace {

// The terminal's settings while a key is awaited, for the signal handler to
// put back. Set only between the switch to single-key mode and its undoing.
struct termios saved_settings;
volatile std::sig_atomic_t settings_saved = 0;

constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restore_terminal() {
    if (settings_saved != 0) tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
}

// Puts the terminal back and lets the signal take its usual course.
extern "C" void on_ending_signal(int signo) {
    restore_terminal();
    std::signal(signo, SIG_DFL);
    std::raise(signo);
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

}  // namespace

int read_key() {
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved_settings) != 0) {
        return read_byte();
    }
    std::array<struct sigaction, kEndingSignals.size()> previous{};
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        sigaction(kEndingSignals[i], &action, &previous[i]);
    }
    settings_saved = 1;

    struct termios single_key = saved_settings;
    single_key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    single_key.c_cc[VMIN] = 1;
    single_key.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &single_key);
    const int key = read_byte();

    restore_terminal();
    settings_saved = 0;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        sigaction(kEndingSignals[i], &previous[i], nullptr);
    }
    return key;
}
