// extract_input.h: opening a FILE that a tool reads whole, without ever
// waiting on it.
//
// Opening a FIFO for reading waits until some process opens it for
// writing, and a device may never end, so a named FILE is taken only when it
// is a regular file: it is opened without waiting, checked, and then handed
// to a cli::Input as that very file (never opened again by its name, so it
// cannot be swapped in between). "-" is standard input, whatever it is: the
// user chose it.
#ifndef CLI_EXTRACT_INPUT_H_
#define CLI_EXTRACT_INPUT_H_

#include <string>
#include <sys/types.h>

#include "cli/input.h"

namespace cli {

struct Opened {
    int error = 0;             // an error number (a folder gives EISDIR), or 0
    bool not_regular = false;  // a named FILE that is not a regular file: refused, not opened
    dev_t device = 0;          // the file's device and inode, when it is a regular file
    ino_t inode = 0;
};

// Opens `path` ("-": standard input) into `input` as described above.
Opened open_regular(const std::string& path, Input& input);

}  // namespace cli

#endif  // CLI_EXTRACT_INPUT_H_
