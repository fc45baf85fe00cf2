// have.h: the PFH files of a downloads folder (--have=DIR), and what the
// folder holds of each directory entry.
//
// The folder's regular files are read once each, header and body, with the
// checks of a single PFH file (reading/check.h, as pfhdump --check makes them);
// its subfolders, and files that are not single PFH files (empty, not
// beginning with a header, or headers back to back), are passed over. Files
// are matched to entries by the file number in their header, never by
// their names:
//   have     an intact file with the number whose stored file size and
//            body checksum are the entry's (where the entry has those items)
//   differs  an intact file with the number, but another size or body
//            checksum: another version
//   damaged  a file with the number that fails a check
//   missing  no file with the number
// Of several files with one number the best state counts (have, then
// differs, then damaged), and of those the first by name.
#ifndef PFHLS_HAVE_H_
#define PFHLS_HAVE_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "pfhls/rows.h"

namespace pfhls {

class Downloads {
  public:
    // Reads the folder `dir`. Returns 0, or 2 after a message on standard
    // error for each file that could not be read; opened() tells whether
    // the folder itself could be read (when not, nothing else was).
    int read(const std::string& dir);
    bool opened() const { return opened_; }

    // What the folder holds of the entry with fields `entry`.
    Local local(const Fields& entry) const;

  private:
    struct Copy {
        std::string path;
        bool intact;
        std::uint64_t size;       // as stored
        std::uint64_t checksum;   // of the body, as stored
    };
    std::unordered_map<std::uint32_t, std::vector<Copy>> by_number_;
    bool opened_ = false;
};

}  // namespace pfhls

#endif  // PFHLS_HAVE_H_
