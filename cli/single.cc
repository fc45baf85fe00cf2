// single.cc: options that take one value (see single.h).
#include "cli/single.h"

#include "cli/conventions.h"
#include "cli/escape.h"

namespace cli {

// Refuses a second, different value for an option, and finds an option's long name by its getopt
// value.
bool SingleValues::take(const std::string& option, std::string_view value) {
    const auto [at, added] = seen_.try_emplace(option, value);
    if (added || at->second == value) return true;
    usage_error(program_, "--" + option + "=" + escape(at->second) + " and --" + option + "=" + escape(value) +
                              " contradict each other");
    return false;
}

const char* long_name(const option* longs, int val) {
    for (const option* o = longs; o->name != nullptr; ++o) {
        // For an entry with a flag pointer getopt_long returns 0 and stores val there, so such an
        // entry is passed over.
        if (o->val == val && o->flag == nullptr) return o->name;
    }
    return nullptr;
}

}  // namespace cli
