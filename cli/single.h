// single.h: options that take one value.
//
// An option that cannot hold two values (a folder, a sort key, a bound)
// given twice is accepted when both values are the same, and is a usage
// error when they differ: never the last one silently winning, which would
// drop the first without a word. Filters, which take lists, are not these.
#ifndef CLI_SINGLE_H_
#define CLI_SINGLE_H_

#include <getopt.h>

#include <map>
#include <string>
#include <string_view>

namespace cli {

class SingleValues {
  public:
    explicit SingleValues(const char* program) : program_(program) {}

    // Whether --`option` (its long name) may take `value`: true when it had
    // no value yet, or this one; false after the usage error
    // "PROG: --OPTION=A and --OPTION=B contradict each other" (the values
    // escaped) and the pointer to --help.
    bool take(const std::string& option, std::string_view value);

  private:
    const char* program_;
    std::map<std::string, std::string, std::less<>> seen_;
};

// The long name of the option that getopt_long returned as `val`, the first
// of `longs` with that value; null when none has it.
const char* long_name(const option* longs, int val);

}  // namespace cli

#endif  // CLI_SINGLE_H_
