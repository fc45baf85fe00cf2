// key.h: the splitter's one-key answer.
#ifndef PFHSPLIT_KEY_H_
#define PFHSPLIT_KEY_H_

#include <string>
#include <string_view>

struct Answer {
    int key;             // the key's byte (0 to 255), or -1 when none could be read
    bool from_terminal;  // standard input is a terminal
};

// Reads one key. From a terminal: one key, without echo and without waiting
// for Enter; what was typed behind it (the rest of a word, of an arrow key's
// sequence) is discarded, and the terminal's settings are restored
// afterwards, also when a signal ends the program while it waits. Stopped
// while it waits (Ctrl-Z), the program gives the terminal back as it found
// it; continued, it takes up single-key mode again and, when standard
// output is a terminal, draws `prompt` (already there) again on its line,
// after a carriage return.
// From a pipe or a file: the first byte of standard input.
Answer read_key(std::string_view prompt);

// The answer as it is shown behind the prompt. A line feed or a carriage
// return as itself. From a pipe or a file, a printable byte itself and any
// other as cli::escape shows it (\x00 for a NUL). From a terminal, a printable key itself, Enter as its byte,
// any other control key in caret form (^[ for Escape, ^? for Delete) and a
// byte from 0x80 up as M- and the form of its low seven bits (M-C for 0xC3).
std::string shown_key(const Answer& answer);

#endif  // PFHSPLIT_KEY_H_
