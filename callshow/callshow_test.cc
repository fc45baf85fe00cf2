// Tests of the callshow program, run as built in a fresh folder.
#include <gtest/gtest.h>

#include <string>

#include "tests/program.h"

namespace {

const std::string kBanner = "callshow v1.0    Copyright (c) 2026 the pfhtools developers\n";

std::string call(const std::string& sign) {
    std::string r = sign.substr(0, 7);
    r.resize(7, '\0');
    return r;
}

std::string calls(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += call("K" + std::to_string(100 + i));
    return s;
}

std::string row(int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) s += "K" + std::to_string(100 + i) + "   ";
    return s;
}

class CallshowTest : public testing::Test {
  protected:
    program::Result show(const std::string& content, std::vector<std::string> extra = {}) {
        program::write_file(dir_.file("CALLS.CL"), content);
        std::vector<std::string> args{"CALLS.CL"};
        args.insert(args.end(), extra.begin(), extra.end());
        return program::run(CALLSHOW_PATH, args, dir_.path());
    }
    program::TempDir dir_;
};

TEST_F(CallshowTest, NoArgument) {
    const program::Result r = program::run(CALLSHOW_PATH, {}, dir_.path());
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "usage: callshow <CL file>\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(CallshowTest, FileThatCannotBeOpened) {
    const program::Result r = program::run(CALLSHOW_PATH, {"none.cl"}, dir_.path());
    EXPECT_EQ(r.out, kBanner + "File : none.cl\n");
    EXPECT_EQ(r.err, "File none.cl could not be opened.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(program::files(dir_.path()).empty());
}

TEST_F(CallshowTest, Listings) {
    struct Case {
        const char* what;
        std::string content;
        std::string listing;
    };
    const Case cases[] = {
        {"empty file", "", "\n0 calls in log.\n"},
        {"ten calls", calls(10), row(0, 10) + "\n\n10 calls in log.\n"},
        {"23 calls", calls(23), row(0, 10) + "\n" + row(10, 20) + "\n" + row(20, 23) + "\n23 calls in log.\n"},
        {"zero first byte in the fourth record", calls(3) + call("") + calls(5),
         row(0, 3) + "\n3 calls in log.\n"},
        {"partial last record", calls(2) + "K9X", row(0, 2) + "\n2 calls in log.\n"},
        {"short and six-character call signs", call("G0ABCD") + call("W1A") + "GB2XYZQ",
         "G0ABCD W1A    GB2XYZ \n3 calls in log.\n"},
        {"bytes behind the zero", std::string("AB\0CDEF", 7), "AB     \n1 calls in log.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const program::Result r = show(c.content);
        EXPECT_EQ(r.out, kBanner + "File : CALLS.CL\n" + c.listing);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(program::files(dir_.path()).at("CALLS.CL"), c.content);
    }
}

TEST_F(CallshowTest, ExtraArgumentsAreIgnored) {
    const program::Result r = show(calls(1), {"more", "args"});
    EXPECT_EQ(r.out, kBanner + "File : CALLS.CL\n" + row(0, 1) + "\n1 calls in log.\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(CallshowTest, CountIsNotLimitedTo16Bits) {
    std::string content;
    for (int i = 0; i < 33000; ++i) content += call("N0CALL");
    const program::Result r = show(content);
    EXPECT_EQ(r.status, 0);
    const std::string tail = "\n33000 calls in log.\n";
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST_F(CallshowTest, OutputThatCannotBeWrittenIsAFailure) {
    program::write_file(dir_.file("CALLS.CL"), calls(3));
    program::Options options;
    options.stdout_path = "/dev/full";
    const program::Result r = program::run(CALLSHOW_PATH, {"CALLS.CL"}, dir_.path(), options);
    EXPECT_EQ(r.err, "callshow: cannot write standard output: No space left on device\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
