// output_to.h: "-o FILE" of a tool that writes its output to standard
// output: the output goes to FILE, which it replaces only when it is whole.
//
// begin() sends standard output to a new OutputFile (output.h) in FILE's
// folder, so that nothing is seen under FILE until finish() puts it there;
// on any failure FILE stays as it was and nothing is left behind. FILE may
// be one of the tool's inputs when what is made is PFH headers again
// (`headers`): they are read from the files they were, and FILE is then
// replaced by what was made from them (a directory file merged into
// itself). A text made from an input never replaces it: that would lose
// the file for its listing. Any other entry at FILE is refused unless `force` is given,
// and then only a regular file or a symlink is replaced (the link itself,
// never the file it points to); a folder, a FIFO, a device or a socket
// never is. A FILE that is an input is replaced only when every input was
// read whole.
#ifndef CLI_OUTPUT_TO_H_
#define CLI_OUTPUT_TO_H_

#include <memory>
#include <string>
#include <vector>

namespace cli {

class OutputFile;

// Why the entry at `path` (not followed) is not to be replaced by an output
// file, or null: a folder, or an entry that is neither a regular file nor a
// symlink, never is; another entry only with `replace` (--force).
const char* in_the_way(const std::string& path, bool replace);

class OutputTo {
  public:
    OutputTo();
    ~OutputTo();
    OutputTo(const OutputTo&) = delete;
    OutputTo& operator=(const OutputTo&) = delete;

    // Sends standard output, not written to yet, to the file that is to be
    // `path`; `inputs` are the tool's FILE arguments ("-" for standard
    // input), `headers` whether the output is PFH headers. Returns 0, or 2
    // after "PROG: FILE: reason" on standard error.
    int begin(const char* program, const std::string& path, const std::vector<std::string>& inputs, bool force,
              bool headers);

    // The end of the output: the file is put in place when standard output
    // was written whole (`write_error` 0, the tool's first failed write if
    // it kept one, and a final flush that succeeds) and `status` is 0, or 1
    // (damage found) where FILE is not one of the inputs; otherwise FILE is
    // left as it was (where it is an input, after "PROG: FILE: left as it
    // was: not every FILE was read whole"). Returns `status`, or 2 after
    // "PROG: FILE: reason" when the output could not be written or put in
    // place.
    int finish(const char* program, int status, int write_error = 0);

  private:
    std::unique_ptr<OutputFile> file_;
    bool replace_ = false;
    bool input_ = false;  // FILE is one of the inputs
};

}  // namespace cli

#endif  // CLI_OUTPUT_TO_H_
