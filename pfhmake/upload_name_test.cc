// Tests of the default 8.3 name of an upload.
#include "pfhmake/upload_name.h"

#include <gtest/gtest.h>

namespace {

TEST(UploadName, IsWhatTheServerTakes) {
    struct Case {
        const char* body;
        const char* name;
        const char* extension;
    };
    constexpr Case kCases[] = {
        {"my upload log.text", "MY_UPLOA", "TEX"},
        {"bulletin.txt", "BULLETIN", "TXT"},
        {"WZ.LOG", "WZ", "LOG"},
        {"README", "README", ""},
        {"archive.tar.gz", "ARCHIVE_", "GZ"},  // the dot inside the name is no character of a name
        {".profile", "PROFILE", ""},
        {"...", "", ""},
        {"", "", ""},
        {"-rf.txt", "_RF", "TXT"},  // never taken for an option
        {"a--b.c", "A--B", "C"},
        {"a  +  b.x y", "A_B", "X_Y"},  // a run of other bytes is one '_'
        {"caf\xc3\xa9 menu.txt", "CAF_MENU", "TXT"},
        {"r\xc3\xa9sum\xc3\xa9.doc", "R_SUM_", "DOC"},
        {"x\x1b[31m.log", "X_31M", "LOG"},
        {"name.", "NAME", ""},
        {"12345678901.c", "12345678", "C"},
    };
    for (const Case& c : kCases) {
        const pfhmake::UploadName n = pfhmake::upload_name(c.body);
        EXPECT_EQ(n.name, c.name) << c.body;
        EXPECT_EQ(n.extension, c.extension) << c.body;
    }
}

}  // namespace
