// Tests of the UTC date forms over the whole unsigned 32-bit range.
#include "cli/times.h"

#include <gtest/gtest.h>

namespace {

TEST(Times, BothFormsOverTheWholeRange) {
    struct Case {
        std::uint32_t seconds;
        const char* minute;
        const char* iso;
    };
    const Case cases[] = {
        {0, "1970-01-01 00:00", "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29 00:00", "2000-02-29T00:00:00Z"},        // a leap day of a 400th year
        {2147483647, "2038-01-19 03:14", "2038-01-19T03:14:07Z"},       // the last signed second
        {2147483648u, "2038-01-19 03:14", "2038-01-19T03:14:08Z"},      // and one past it
        {4107542399u, "2100-02-28 23:59", "2100-02-28T23:59:59Z"},      // 2100 is not a leap year
        {4107542400u, "2100-03-01 00:00", "2100-03-01T00:00:00Z"},
        {4294967295u, "2106-02-07 06:28", "2106-02-07T06:28:15Z"},      // the last second
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::minute_form(c.seconds), c.minute) << c.seconds;
        EXPECT_EQ(cli::iso_form(c.seconds), c.iso) << c.seconds;
    }
}

}  // namespace
