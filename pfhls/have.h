// have.h: the PFH files of a downloads folder (--have=DIR), and what the
// folder holds of each directory entry.
//
// The folder's regular files are looked at, each by its name in the folder
// (never following a symbolic link: links, subfolders, FIFOs, sockets and
// devices are passed over, none opened), and files that are not single PFH
// files (empty, not beginning with a header, or headers back to back) are
// passed over too. Files are matched to entries by the file number in their
// header, never by their names:
//   have     an intact file with the number whose stored file size and
//            body checksum are the entry's (where the entry has those items)
//   differs  a file with the number that is another version: its length is
//            not the entry's size, or it is intact with another body
//            checksum
//   damaged  a file with the number that fails a check
//   missing  no file with the number
// Of several files with one number the best state counts (have, then
// differs, then damaged), and of those the first by name. A file is read
// whole, for the checks of a single PFH file (reading/check.h, as pfhdump
// --check makes them), only when its length is the size that its own header
// and the entry store; otherwise its header tells its state, so a long file
// costs no more than a short one.
#ifndef PFHLS_HAVE_H_
#define PFHLS_HAVE_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pfhls/rows.h"

namespace pfhls {

class Downloads {
  public:
    Downloads() = default;
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;
    ~Downloads();

    // Reads the folder `dir` and the header of each file in it. Returns 0,
    // or 2 after a message on standard error for each file that could not
    // be read; opened() tells whether the folder itself could be read (when
    // not, nothing else was). The folder is opened once, name by name along
    // its path, so its depth does not matter; its files are opened relative
    // to it.
    int read(const std::string& dir);
    bool opened() const { return folder_ >= 0; }

    // What the folder holds of the entry with fields `entry`. A file read
    // whole here that cannot be read is reported on standard error, and
    // status() turns to 2.
    Local local(const Fields& entry) const;
    int status() const { return status_; }

  private:
    struct Copy {
        std::string name;  // in the folder
        std::string path;  // as messages and rows show it
        dev_t device;
        ino_t inode;
        std::uint64_t length;                // of the whole file
        std::int64_t size;                   // as its header stores it (-1: missing)
        std::uint16_t checksum;              // of the body, as stored
        mutable std::optional<bool> intact;  // known once the file was read whole
    };
    bool intact(const Copy& c) const;

    std::unordered_map<std::uint32_t, std::vector<Copy>> by_number_;
    int folder_ = -1;
    mutable int status_ = 0;
};

}  // namespace pfhls

#endif  // PFHLS_HAVE_H_
