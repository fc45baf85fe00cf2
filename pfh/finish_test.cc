// Tests of header completion: the five items it sets, checked against sums
// computed here, and that every failure leaves the file byte for byte as it
// was.
#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>

#include "pfh/pfh.h"
#include "tests/failing_heap.h"
#include "tests/failing_stream.h"
#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::item;

std::string header_from(const pfh_fields& f) {
    std::FILE* out = std::tmpfile();
    pfh_write_header(&f, out);
    std::string s(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(std::fread(s.data(), 1, s.size(), out), s.size());
    std::fclose(out);
    return s;
}

std::string cleared_header() {
    pfh_fields f;
    pfh_clear_fields(&f);
    return header_from(f);
}

// The data of item `id` in a header, found by walking it here.
std::string item_data(const std::string& h, int id) {
    std::size_t p = 2;
    for (;;) {
        const int item_id = static_cast<unsigned char>(h[p]) | static_cast<unsigned char>(h[p + 1]) << 8;
        const std::size_t len = static_cast<unsigned char>(h[p + 2]);
        if (item_id == id) return h.substr(p + 3, len);
        if (item_id == 0) return "";
        p += 3 + len;
    }
}

std::uint32_t number(const std::string& data) {
    std::uint32_t v = 0;
    for (std::size_t i = data.size(); i-- > 0;) v = v << 8 | static_cast<unsigned char>(data[i]);
    return v;
}

unsigned sum16(const std::string& s) {
    unsigned sum = 0;
    for (char c : s) sum = (sum + static_cast<unsigned char>(c)) & 0xFFFF;
    return sum;
}

// Runs the completion on a real file holding `content`; returns the status
// and leaves the file's new contents in *after.
std::int16_t finish(const std::string& content, std::string* after) {
    std::FILE* f = pfh_bytes::file_with(content);
    const std::int16_t status = pfh_finish_header(f);
    std::fseek(f, 0, SEEK_END);
    after->assign(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(after->data(), 1, after->size(), f), after->size());
    std::fclose(f);
    return status;
}

// Checks the five items of a completed file against what they must hold.
void expect_complete(const std::string& file, std::size_t header_length, unsigned body_sum) {
    const std::string h = file.substr(0, header_length);
    EXPECT_EQ(number(item_data(h, 4)), file.size());
    EXPECT_EQ(number(item_data(h, 11)), header_length);
    EXPECT_EQ(number(item_data(h, 9).substr(0, 2)), body_sum);
    std::string zeroed = h;
    const std::size_t at = h.find(item(10, item_data(h, 10)), 2);
    zeroed[at + 3] = zeroed[at + 4] = 0;
    EXPECT_EQ(number(item_data(h, 10)), sum16(zeroed));
}

class FinishTest : public testing::Test {
  protected:
    void TearDown() override { failing_heap::fail_take(0); }
};

TEST_F(FinishTest, HeaderWithoutBody) {
    std::string after;
    const std::uint32_t before = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_EQ(finish(cleared_header(), &after), 0);
    const std::uint32_t later = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_EQ(after.size(), 80u);
    expect_complete(after, 80, 0);
    EXPECT_EQ(number(item_data(after, 4)), 80u);
    const std::uint32_t modified = number(item_data(after, 6));
    EXPECT_GE(modified, before);
    EXPECT_LE(modified, later);
}

TEST_F(FinishTest, BodySums) {
    std::mt19937 random(7);
    auto noise = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(random());
        return s;
    };
    struct Case {
        std::string body;
        unsigned expected_sum;
    };
    const std::string b1008 = noise(1008), b1009 = noise(1009), b5000 = noise(5000);
    for (const Case& c : {Case{std::string(300, '\xFF'), 0x2AD4}, Case{b1008, sum16(b1008)},
                          Case{b1009, sum16(b1009)}, Case{b5000, sum16(b5000)}}) {
        SCOPED_TRACE(c.body.size());
        std::string after;
        ASSERT_EQ(finish(cleared_header() + c.body, &after), 0);
        expect_complete(after, 80, c.expected_sum);
        EXPECT_EQ(after.substr(80), c.body);
    }
}

TEST_F(FinishTest, SecondRunKeepsWhatTheFirstSet) {
    pfh_fields f;
    pfh_clear_fields(&f);
    f.title = "twice";
    const std::string body(500, 'b');
    std::string first, second;
    ASSERT_EQ(finish(header_from(f) + body, &first), 0);
    ASSERT_EQ(finish(first, &second), 0);
    const std::size_t length = first.size() - body.size();
    for (int id : {4, 9, 11}) EXPECT_EQ(item_data(second, id), item_data(first, id)) << id;
    expect_complete(second, length, sum16(body));
}

TEST_F(FinishTest, WideChecksumItemKeepsItsLastBytes) {
    const std::string h = pfh_bytes::header(
        {item(4, bytes({0, 0, 0, 0})), item(6, bytes({0, 0, 0, 0})), item(9, bytes({0, 0, 0xC3, 0xC4})),
         item(10, bytes({0, 0})), item(11, bytes({0, 0}))});
    std::string after;
    ASSERT_EQ(finish(h + "ab", &after), 0);
    EXPECT_EQ(item_data(after, 9), bytes({'a' + 'b', 0, 0xC3, 0xC4}));
    expect_complete(after, h.size(), 'a' + 'b');
}

TEST_F(FinishTest, FailuresLeaveTheFileAsItWas) {
    const std::string full = pfh_bytes::header(
        {item(4, bytes({0, 0, 0, 0})), item(6, bytes({0, 0, 0, 0})), item(9, bytes({0, 0})),
         item(10, bytes({0, 0})), item(11, bytes({0, 0}))});
    const std::string no9 = pfh_bytes::header({item(4, bytes({0, 0, 0, 0})), item(6, bytes({0, 0, 0, 0})),
                                               item(10, bytes({0, 0})), item(11, bytes({0, 0}))});
    const std::string short10 =
        pfh_bytes::header({item(4, bytes({0, 0, 0, 0})), item(6, bytes({0, 0, 0, 0})), item(9, bytes({0, 0})),
                           item(10, bytes({0})), item(11, bytes({0, 0}))});
    struct Case {
        const char* what;
        std::string content;
        std::int16_t status;
    };
    for (const Case& c : {Case{"no item 9", no9 + "body", -1}, Case{"item 10 of one byte", short10 + "body", -4},
                          Case{"no magic", "\x55\xAA" + full.substr(2), -1}, Case{"empty file", "", -1},
                          Case{"cut-off header", full.substr(0, full.size() - 1), -1}}) {
        SCOPED_TRACE(c.what);
        std::string after;
        EXPECT_EQ(finish(c.content, &after), c.status);
        EXPECT_EQ(after, c.content);
    }
    std::string after;
    EXPECT_EQ(finish(full + "body", &after), 0);  // the intact header completes
}

TEST_F(FinishTest, NoMemoryLeavesTheFileAsItWas) {
    const std::string content = cleared_header() + "body";
    for (std::size_t n : {1, 2}) {  // the working buffer, then the header block
        failing_heap::fail_take(n);
        std::string after;
        EXPECT_EQ(finish(content, &after), -1) << n;
        EXPECT_EQ(after, content);
    }
}

TEST_F(FinishTest, BodyReadErrorLeavesTheFileAsItWas) {
    const std::string content = cleared_header() + std::string(3000, 'b');
    for (long at : {80L, 1500L, 3079L}) {
        failing_stream::Faults faults;
        faults.fail_offset = at;
        faults.fail_count = -1;
        faults.writable = true;
        std::string after;
        std::FILE* f = failing_stream::open(content, faults, &after);
        EXPECT_LT(pfh_finish_header(f), 0) << at;
        std::fclose(f);
        EXPECT_EQ(after, content) << at;
    }
}

TEST_F(FinishTest, WriteBackFailureIsReported) {
    std::FILE* f = failing_stream::open(cleared_header() + "body", {});  // writes fail
    EXPECT_EQ(pfh_finish_header(f), -1);
    std::fclose(f);
}

}  // namespace
