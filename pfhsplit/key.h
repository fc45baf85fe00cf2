// key.h: the splitter's one-key answer.
#ifndef PFHSPLIT_KEY_H_
#define PFHSPLIT_KEY_H_

// Reads one key. From a terminal: one key, without echo and without waiting
// for Enter; the terminal's settings are restored afterwards, also when a
// signal ends the program while it waits. From a pipe or a file: the first
// byte of standard input. Returns the key's byte (0 to 255), or -1 when no
// byte could be read.
int read_key();

#endif  // PFHSPLIT_KEY_H_
