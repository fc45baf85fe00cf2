// Tests of the UTC date forms over the whole unsigned 32-bit range.
#include "cli/times.h"

#include <ctime>
#include <random>
#include <string>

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
        {951782400, "2000-02-29 00:00", "2000-02-29T00:00:00Z"},    // a leap day of a 400th year
        {2147483647, "2038-01-19 03:14", "2038-01-19T03:14:07Z"},   // the last signed second
        {2147483648u, "2038-01-19 03:14", "2038-01-19T03:14:08Z"},  // and one past it
        {4107542399u, "2100-02-28 23:59", "2100-02-28T23:59:59Z"},  // 2100 is not a leap year
        {4107542400u, "2100-03-01 00:00", "2100-03-01T00:00:00Z"},
        {4294967295u, "2106-02-07 06:28", "2106-02-07T06:28:15Z"},  // the last second
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::minute_form(c.seconds), c.minute) << c.seconds;
        EXPECT_EQ(cli::iso_form(c.seconds), c.iso) << c.seconds;
    }
}

// Both forms, as strings and written into a buffer, against strftime on the
// edges of every field and on random seconds over the whole range.
TEST(Times, BothFormsAsStrftimeWritesThem) {
    const auto reference = [](std::uint32_t seconds, const char* format) {
        const std::time_t t = seconds;
        std::tm tm{};
        if (gmtime_r(&t, &tm) == nullptr) return std::string("gmtime failed");
        char b[64];
        return std::string(b, std::strftime(b, sizeof b, format, &tm));
    };
    std::vector<std::uint32_t> values = {0,          59,          60,          3599,        3600,
                                         86399,      86400,       946684799,   946684800,   951868799,
                                         2147483647, 2147483648u, 4102444799u, 4107542400u, 4294967295u};
    std::mt19937 random(29);
    for (int i = 0; i < 20000; ++i) values.push_back(static_cast<std::uint32_t>(random()));
    for (const std::uint32_t v : values) {
        const std::string minute = reference(v, "%Y-%m-%d %H:%M");
        const std::string iso = reference(v, "%Y-%m-%dT%H:%M:%SZ");
        ASSERT_EQ(cli::minute_form(v), minute) << v;
        ASSERT_EQ(cli::iso_form(v), iso) << v;
        char b[32];
        ASSERT_EQ(std::string(b, cli::put_minute_form(v, b)), minute) << v;
        ASSERT_EQ(std::string(b, cli::put_iso_form(v, b)), iso) << v;
    }
}

}  // namespace
