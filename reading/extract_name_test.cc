// Tests of the names a body is written under: safe_name's rules on hostile
// names, and body_name's choice of source with its fallbacks, a row a case.
#include "reading/extract_name.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::item;
using pfh_bytes::le32;

TEST(SafeName, Table) {
    const std::string a300(300, 'a');
    struct Case {
        std::string raw;
        std::optional<std::string> safe;  // nothing: the file number is used
    };
    const std::vector<Case> cases = {
        {"REPORT.TXT", "REPORT.TXT"},
        {"a-b_c+d.0", "a-b_c+d.0"},
        {"dir/sub/name.txt", "name.txt"},   // only the part after the last '/'
        {"C:\\DOS\\FILE.EXE", "FILE.EXE"},  // or '\'
        {"a/b\\c", "c"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"../..", std::nullopt},
        {"dir/", std::nullopt},
        {"...", "_.."},            // not "." or "..": made visible
        {".profile", "_profile"},  // never hidden
        {"-rf", "_rf"},            // never an option
        {"+x", "+x"},
        {"a b\x1b[31m", "a_b__31m"},  // every other byte becomes '_'
        {std::string("x\0y", 3), "x_y"},
        {"\xC3\xA9t\xC3\xA9.txt", "__t__.txt"},                              // bytes, not characters
        {std::string(255, 'a'), std::string(255, 'a')},                      // the longest kept whole
        {a300, std::string(255, 'a')},                                       // no extension: its first 255 bytes
        {a300 + ".txt", std::string(251, 'a') + ".txt"},                     // cut before the extension
        {a300 + "." + std::string(253, 'b'), "a." + std::string(253, 'b')},  // an extension of 254
        {"a." + a300, "a." + std::string(253, 'a')},                         // extension too long: the first 255
        {"." + a300, "_" + std::string(254, 'a')},
    };
    for (const Case& c : cases) EXPECT_EQ(reading::safe_name(c.raw), c.safe) << c.raw;
}

TEST(BodyName, Table) {
    using reading::NameSource;
    const std::string number = item(PFH_ITEM_FILE_NUMBER, le32(0x1a2b));
    const std::string names = item(PFH_ITEM_FILE_NAME, "BULLETIN") + item(PFH_ITEM_FILE_EXTENSION, "TXT");
    const std::string user = item(PFH_ITEM_USER_FILENAME, "  report.txt ");
    struct Case {
        std::string items;
        NameSource source;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases = {
        {user + names + number, NameSource::automatic, "report.txt"},  // the user name first, trimmed
        {names + number, NameSource::automatic, "BULLETIN.TXT"},
        {item(PFH_ITEM_USER_FILENAME, "   ") + names + number, NameSource::automatic, "BULLETIN.TXT"},
        {number, NameSource::automatic, "1a2b"},
        {user + names + number, NameSource::header, "BULLETIN.TXT"},
        {user + names + number, NameSource::number, "1a2b"},
        {names + number, NameSource::user, "1a2b"},  // a chosen source without a name: the number
        {user + number, NameSource::header, "1a2b"},
        {item(PFH_ITEM_FILE_NAME, "README  ") + item(PFH_ITEM_FILE_EXTENSION, "   ") + number, NameSource::header,
         "README"},
        {item(PFH_ITEM_FILE_EXTENSION, " TXT") + number, NameSource::header, "_TXT"},  // ".TXT" made visible
        {item(PFH_ITEM_USER_FILENAME, "../../etc/passwd") + number, NameSource::automatic, "passwd"},
        {item(PFH_ITEM_USER_FILENAME, "..") + names + number, NameSource::automatic, "1a2b"},
        {item(PFH_ITEM_FILE_NUMBER, le32(0)), NameSource::automatic, "0"},
        {item(PFH_ITEM_FILE_NUMBER, "\x01\x02\x03") + item(PFH_ITEM_USER_FILENAME, "/"), NameSource::automatic,
         std::nullopt},  // a number of fewer than 4 bytes is none
        {"", NameSource::automatic, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string header = pfh_bytes::header({c.items});
        EXPECT_EQ(reading::body_name(reinterpret_cast<const std::uint8_t*>(header.data()), c.source), c.name)
            << pfh_bytes::header({c.items}).size() << " bytes, source " << static_cast<int>(c.source);
    }
}

}  // namespace

namespace {

// Member paths: made safe component by component, never out of their folder.
TEST(SafeMemberPath, Table) {
    const struct {
        std::string raw;
        std::optional<std::string> safe;
        std::string why;
    } cases[] = {
        {"A.TXT", "A.TXT", ""},
        {"docs/A.TXT", "docs/A.TXT", ""},
        {"/etc/x", "etc/x", ""},  // never absolute
        {"C:\\DOS\\x", "C_/DOS/x", ""},
        {"a//./b/", "a/b", ""},
        {".hidden/-rf", "_hidden/_rf", ""},
        {"a\x1b[2J/b\x07", "a__2J/b_", ""},  // control bytes become '_'
        {"../x", std::nullopt, "climbs out of its folder"},
        {"a/../../x", std::nullopt, "climbs out of its folder"},
        {"a\\..\\x", std::nullopt, "climbs out of its folder"},
        {"/", std::nullopt, "has no name"},
        {[] {
             std::string s;
             for (int i = 0; i < 5; ++i) s += std::string(250, 'a') + "/";
             return s;
         }(),
         std::nullopt, "a name longer than 1024 bytes"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(reading::safe_member_path(c.raw, &why), c.safe) << c.raw;
        EXPECT_EQ(why, c.why) << c.raw;
    }
    EXPECT_EQ(reading::unpack_folder("BUL01204.ZIP"), "BUL01204");
    EXPECT_EQ(reading::unpack_folder("a.b.lzh"), "a.b");
    EXPECT_EQ(reading::unpack_folder("2b00"), "2b00");
}

}  // namespace
