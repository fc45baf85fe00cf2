// Tests of header completion: the five items it sets, checked against sums
// computed here, and that every failure leaves the file byte for byte as it
// was.
#include "pfh/finish.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "pfh/format.h"
#include "pfh/pfh.h"
#include "tests/failing_heap.h"
#include "tests/failing_stream.h"
#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::item;
using pfh_bytes::sum16;

// Writes the fields to an empty temporary file, where the position after the write is the header's
// length, then reads that many bytes back.
std::string header_from(const pfh_fields& f) {
    std::FILE* out = std::tmpfile();
    pfh_write_header(&f, out);
    std::string s(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(std::fread(s.data(), 1, s.size(), out), s.size());
    std::fclose(out);
    return s;
}

// The header of a record with nothing set is 80 bytes long; the tests below use that number as the
// place where the body starts.
std::string cleared_header() {
    pfh_fields f;
    pfh_clear_fields(&f);
    return header_from(f);
}

// The data of item `id` in a header, found by walking it here.
std::string item_data(const std::string& h, int id) {
    // The items start behind the two opening bytes. The walk has no bound of its own, so the
    // header must contain either the wanted item or one with id 0.
    std::size_t p = 2;
    for (;;) {
        // The casts to unsigned char keep a byte above 0x7F from becoming negative and spoiling
        // the id.
        const int item_id = static_cast<unsigned char>(h[p]) | static_cast<unsigned char>(h[p + 1]) << 8;
        const std::size_t len = static_cast<unsigned char>(h[p + 2]);
        if (item_id == id) return h.substr(p + 3, len);
        // A missing item gives an empty string, which number() turns into 0.
        if (item_id == 0) return "";
        // An item takes two bytes of id, one of length and then its data, so a four-byte item
        // moves the walk by 7.
        p += 3 + len;
    }
}

// Reads a little-endian number from its last byte down to its first: the bytes 34 12 give 0x12,
// then 0x1234. Data longer than four bytes would lose its high bytes.
std::uint32_t number(const std::string& data) {
    std::uint32_t v = 0;
    for (std::size_t i = data.size(); i-- > 0;) v = v << 8 | static_cast<unsigned char>(data[i]);
    return v;
}

// Runs the completion on a real file holding `content`; returns the status
// and leaves the file's new contents in *after.
std::int16_t finish(const std::string& content, std::string* after) {
    std::FILE* f = pfh_bytes::file_with(content);
    // The completion seeks to the start itself, so the position that file_with leaves does not
    // matter.
    const std::int16_t status = pfh_finish_header(f);
    std::fseek(f, 0, SEEK_END);
    // The contents are read back whatever the status was, so a caller can also compare the file
    // after a failure.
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
    // Only the first two bytes are the sum, because item 9 may be wider than the two bytes the
    // completion writes.
    EXPECT_EQ(number(item_data(h, 9).substr(0, 2)), body_sum);
    std::string zeroed = h;
    // The header checksum is taken with its own data at 0, so the same has to be done here before
    // summing. The search finds the whole item, and its two data bytes lie 3 bytes further on,
    // behind the id and the length.
    const std::size_t at = h.find(item(10, item_data(h, 10)), 2);
    zeroed[at + 3] = zeroed[at + 4] = 0;
    EXPECT_EQ(number(item_data(h, 10)), sum16(zeroed));
}

class FinishTest : public testing::Test {
  protected:
    // An ASSERT that fails leaves the test body at once, so the heap is set back here; otherwise
    // the injected failure would reach the next test.
    void TearDown() override { failing_heap::fail_take(0); }
};

TEST_F(FinishTest, HeaderWithoutBody) {
    std::string after;
    // The clock is read before and after the call, since the exact second the completion stores
    // cannot be known; item 6 must lie between the two readings.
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
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. The strings
    // share one generator and therefore differ in content.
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
    // The body is read in pieces of 1008 bytes. A body of 1008 fills one piece and needs a second,
    // empty read to meet the end; 1009 leaves one byte for the second read; 5000 takes four full
    // pieces and 968 bytes.
    const std::string b1008 = noise(1008), b1009 = noise(1009), b5000 = noise(5000);
    // The first sum is worked out by hand and shows the wrap: 300 times 255 is 76500, less 65536
    // is 10964, or 0x2AD4.
    for (const Case& c : {Case{std::string(300, '\xFF'), 0x2AD4}, Case{b1008, sum16(b1008)}, Case{b1009, sum16(b1009)},
                          Case{b5000, sum16(b5000)}}) {
        SCOPED_TRACE(c.body.size());
        std::string after;
        ASSERT_EQ(finish(cleared_header() + c.body, &after), 0);
        expect_complete(after, 80, c.expected_sum);
        EXPECT_EQ(after.substr(80), c.body);
    }
}

// The completion in memory, which a program that sums the body as it writes
// it uses, gives the header that pfh_finish_header writes, for bodies whose
// sums run across the 32-bit runs the sum is taken in.
TEST_F(FinishTest, CompletionInMemoryGivesWhatTheFileCompletionWrites) {
    std::mt19937 random(29);
    for (const std::size_t size : {std::size_t{0}, std::size_t{65535}, std::size_t{65537}, std::size_t{300001}}) {
        SCOPED_TRACE(size);
        std::string body(size, '\0');
        // Roughly a quarter of the bytes are forced to 0xFF on top of the random ones, which makes
        // the sum larger and lets it wrap many times.
        for (char& c : body) c = static_cast<char>(random() % 4 == 0 ? 0xFF : random());
        const auto* b = reinterpret_cast<const std::uint8_t*>(body.data());
        EXPECT_EQ(pfh_format::byte_sum(b, body.size()), sum16(body));
        // Sums one byte, then continues from the second byte with that result as the starting
        // value, so the sum must carry over between calls and work from an odd offset. For 65537
        // bytes this covers 1 + 32768 bytes; for an empty body both counts are 0.
        EXPECT_EQ(pfh_format::byte_sum(b + 1, size / 2, pfh_format::byte_sum(b, size > 0 ? 1 : 0)),
                  sum16(body.substr(0, size / 2 + (size > 0 ? 1 : 0))));

        std::string after;
        ASSERT_EQ(finish(cleared_header() + body, &after), 0);
        std::string header = cleared_header();
        std::size_t length = 0;
        // The time is taken from the header that the file completion wrote. With a fresh reading
        // of the clock the two headers could differ by a second, and their checksums with it.
        EXPECT_EQ(pfh_finish::complete(reinterpret_cast<std::uint8_t*>(header.data()),
                                       static_cast<std::uint32_t>(after.size()), number(item_data(after, 6)),
                                       pfh_format::byte_sum(b, body.size()), &length),
                  0);
        EXPECT_EQ(length, 80u);
        EXPECT_EQ(header, after.substr(0, 80));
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
    // Items 6 and 10 are left out: the clock may have moved on between the runs, and the header
    // checksum covers the time. That checksum is still verified below, which would fail if the
    // second run had summed the first run's value along with the rest.
    for (int id : {4, 9, 11}) EXPECT_EQ(item_data(second, id), item_data(first, id)) << id;
    expect_complete(second, length, sum16(body));
}

TEST_F(FinishTest, WideChecksumItemKeepsItsLastBytes) {
    const std::string h =
        pfh_bytes::header({item(4, bytes({0, 0, 0, 0})), item(6, bytes({0, 0, 0, 0})),
                           item(9, bytes({0, 0, 0xC3, 0xC4})), item(10, bytes({0, 0})), item(11, bytes({0, 0}))});
    std::string after;
    ASSERT_EQ(finish(h + "ab", &after), 0);
    // The sum of "ab" is 97 + 98 = 195, stored as C3 00. The update writes just the two bytes it
    // is given, so the item's last two stay as they were.
    EXPECT_EQ(item_data(after, 9), bytes({'a' + 'b', 0, 0xC3, 0xC4}));
    expect_complete(after, h.size(), 'a' + 'b');
}

TEST_F(FinishTest, FailuresLeaveTheFileAsItWas) {
    const std::string full =
        pfh_bytes::header({item(4, bytes({0, 0, 0, 0})), item(6, bytes({0, 0, 0, 0})), item(9, bytes({0, 0})),
                           item(10, bytes({0, 0})), item(11, bytes({0, 0}))});
    const std::string no9 = pfh_bytes::header(
        {item(4, bytes({0, 0, 0, 0})), item(6, bytes({0, 0, 0, 0})), item(10, bytes({0, 0})), item(11, bytes({0, 0}))});
    const std::string short10 =
        pfh_bytes::header({item(4, bytes({0, 0, 0, 0})), item(6, bytes({0, 0, 0, 0})), item(9, bytes({0, 0})),
                           item(10, bytes({0})), item(11, bytes({0, 0}))});
    struct Case {
        const char* what;
        std::string content;
        std::int16_t status;
    };
    // The status is the total of the six updates. A missing item 9 fails one update with -1; item
    // 10 is set twice, first to 0 and then to the sum, and a single byte is too short both times,
    // giving twice -2. In the other three cases no header can be read at all, so no update is
    // tried.
    for (const Case& c : {Case{"no item 9", no9 + "body", -1}, Case{"item 10 of one byte", short10 + "body", -4},
                          Case{"no magic", "\x55\xAA" + full.substr(2), -1}, Case{"empty file", "", -1},
                          Case{"cut-off header", full.substr(0, full.size() - 1), -1}}) {
        SCOPED_TRACE(c.what);
        std::string after;
        EXPECT_EQ(finish(c.content, &after), c.status);
        EXPECT_EQ(after, c.content);
    }
    // Without this check the cases above could fail for a reason they all share, and the test
    // would still pass.
    std::string after;
    EXPECT_EQ(finish(full + "body", &after), 0);  // the intact header completes
}

// Both takes come before the completion writes anything, so a failure of either must leave no
// trace in the file.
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
    // The file has 3080 bytes, so these offsets are the first byte of the body, one in its middle
    // and its last.
    for (long at : {80L, 1500L, 3079L}) {
        failing_stream::Faults faults;
        faults.fail_offset = at;
        faults.fail_count = -1;
        // Writes are allowed, so a header written back after the failed read would show up in the
        // contents instead of being stopped by the stream.
        faults.writable = true;
        std::string after;
        std::FILE* f = failing_stream::open(content, faults, &after);
        EXPECT_LT(pfh_finish_header(f), 0) << at;
        // The contents are compared after the close, when buffered writes have also reached them.
        std::fclose(f);
        EXPECT_EQ(after, content) << at;
    }
}

TEST_F(FinishTest, WriteBackFailureIsReported) {
    // Everything up to the write-back succeeds here. A short header can stay in the stream's
    // buffer when fwrite returns, which is why the completion also flushes before it reports
    // success.
    std::FILE* f = failing_stream::open(cleared_header() + "body", {});  // writes fail
    EXPECT_EQ(pfh_finish_header(f), -1);
    std::fclose(f);
}

// The whole of a stream's file, read through a stream of its own.
std::string contents_of(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string s;
    // A file that cannot be opened gives an empty string, which differs from the non-empty
    // contents the caller expects.
    if (f == nullptr) return s;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    return s;
}

// A named file in a fresh folder, removed with the folder afterwards.
class NamedFile {
  public:
    explicit NamedFile(const std::string& content) {
        std::string dir = (std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp");
        dir += "/pfh_finish.XXXXXX";
        dir_ = dir;
        // mkdtemp replaces the X characters in place, so dir_ holds the folder's real name
        // afterwards and the file's path can be built only then. A constructor cannot use ASSERT,
        // which returns from the function, so the failure is just recorded.
        if (mkdtemp(dir_.data()) == nullptr) ADD_FAILURE() << "no folder";
        path_ = dir_ + "/file.pfh";
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    ~NamedFile() {
        // The file goes first, because rmdir removes only an empty folder.
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    const std::string& path() const { return path_; }

  private:
    std::string dir_, path_;
};

// A stream whose writes go to the end would append a second header.
TEST_F(FinishTest, StreamThatAppendsIsRefused) {
    const std::string content = cleared_header() + "body";
    // Appending can come from the mode given to fopen or from the descriptor alone. In the second
    // case the stream's own mode, r+b, does not show it, so the completion has to ask the
    // descriptor for its flags.
    for (const bool by_fopen : {true, false}) {
        SCOPED_TRACE(by_fopen ? "fopen a+b" : "O_APPEND descriptor as r+b");
        NamedFile file(content);
        std::FILE* f = nullptr;
        if (by_fopen) {
            f = std::fopen(file.path().c_str(), "a+b");
        } else {
            const int fd = open(file.path().c_str(), O_RDWR | O_APPEND);
            f = fd < 0 ? nullptr : fdopen(fd, "r+b");
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(pfh_finish_header(f), -1);
        std::fclose(f);
        // Read after the close, so a header still waiting in the stream's buffer would be seen as
        // well.
        EXPECT_EQ(contents_of(file.path()), content);
    }
}

// Item access ends a header at the first id-0 item, the readers only at
// three zero bytes: a header where the two differ is not completed.
TEST_F(FinishTest, IdZeroItemWithDataBeforeTheTerminatorIsRefused) {
    const std::string items = item(4, bytes({0, 0, 0, 0})) + item(6, bytes({0, 0, 0, 0})) + item(9, bytes({0, 0})) +
                              item(10, bytes({0, 0})) + item(11, bytes({0, 0}));
    // In the first header the updates would all find their items, but item access ends at the
    // length byte of the id-0 item and gives 34 bytes, while the terminator ends the header at 39.
    // In the second the id-0 item comes first and hides the five others from item access.
    for (const std::string& h : {pfh_bytes::kMagic + items + item(0, "zz") + pfh_bytes::kTerminator,
                                 pfh_bytes::kMagic + item(0, bytes({0})) + items + pfh_bytes::kTerminator}) {
        std::string after;
        EXPECT_LT(finish(h + "body", &after), 0);
        EXPECT_EQ(after, h + "body");
    }
}

// A file too long for the signed 32-bit size item, made sparse.
TEST_F(FinishTest, FileLongerThan31BitsIsRefused) {
    const std::string h = cleared_header();
    std::FILE* f = pfh_bytes::file_with(h);
    // This length is 0x7FFFFFFF + 1, the smallest one the completion must refuse.
    ASSERT_EQ(ftruncate(fileno(f), off_t{0x80000000}), 0);
    EXPECT_LT(pfh_finish_header(f), 0);
    // fseeko and ftello work with off_t, which holds this length even where long has 32 bits.
    fseeko(f, 0, SEEK_END);
    EXPECT_EQ(ftello(f), off_t{0x80000000});
    std::string start(h.size(), '\0');
    std::rewind(f);
    ASSERT_EQ(std::fread(start.data(), 1, start.size(), f), start.size());
    EXPECT_EQ(start, h);
    std::fclose(f);  // a temporary file: removed as it is closed
}

// The same decided before the body is read: a virtual file of a header and
// zeros, of any length, that counts the bytes read from it.
struct Virtual {
    std::string header;
    std::int64_t size = 0;
    std::int64_t pos = 0;
    std::int64_t bytes_read = 0;
    bool written = false;
};

// The stream keeps only the pointer, so the Virtual must outlive it. The callbacks capture
// nothing, as a conversion to plain function pointers requires, and get their state through the
// cookie.
std::FILE* open_virtual(Virtual* v) {
    cookie_io_functions_t io{};
    io.read = [](void* c, char* buf, std::size_t n) -> ssize_t {
        auto* v = static_cast<Virtual*>(c);
        // At the end of the virtual file nothing is left and the count is 0, which the stream
        // takes as end of file.
        const std::int64_t left = v->size - v->pos;
        const std::int64_t count = static_cast<std::int64_t>(n) < left ? static_cast<std::int64_t>(n) : left;
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t at = v->pos + i;
            buf[i] = at < static_cast<std::int64_t>(v->header.size()) ? v->header[static_cast<std::size_t>(at)] : '\0';
        }
        v->pos += count;
        v->bytes_read += count;
        return static_cast<ssize_t>(count);
    };
    // Claims that the bytes were written and only records the attempt, so the test learns of a
    // write-back without depending on an error.
    io.write = [](void* c, const char*, std::size_t n) -> ssize_t {
        static_cast<Virtual*>(c)->written = true;
        return static_cast<ssize_t>(n);
    };
    // The new position must also be stored through offset, because the stream takes it from there;
    // a seek to the end followed by ftello thus yields the virtual size.
    io.seek = [](void* c, off64_t* offset, int whence) -> int {
        auto* v = static_cast<Virtual*>(c);
        const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? v->pos : v->size;
        v->pos = base + *offset;
        *offset = v->pos;
        return 0;
    };
    return fopencookie(v, "r+b", io);
}

TEST_F(FinishTest, FileLengthIsCheckedBeforeTheBodyIsRead) {
    // The first size is one more than the limit, the second would be negative as a signed 32-bit
    // number, and the third, cut to 32 bits, would pass for a file of 1134 bytes.
    constexpr std::int64_t kSizes[] = {0x80000000, 0xC0000000, 0x100000000 + 1134};
    for (const std::int64_t size : kSizes) {
        SCOPED_TRACE(size);
        Virtual v;
        v.header = cleared_header();
        v.size = size;
        // This stream has no descriptor to ask about appending, so that check lets it through and
        // the length check has to refuse it.
        std::FILE* f = open_virtual(&v);
        ASSERT_NE(f, nullptr);
        EXPECT_LT(pfh_finish_header(f), 0);
        std::fclose(f);
        // The bound leaves room for reading the header and for the stream's buffering, yet is tiny
        // against a body of 2 GiB or more.
        EXPECT_LT(v.bytes_read, 65536);
        EXPECT_FALSE(v.written);
    }
}

}  // namespace

// The clock as the header holds it: the whole unsigned 32-bit range, past
// 2038 too, and the nearest end of the range for a clock outside it.
TEST(ClockSeconds, HoldsTheRangeAndStopsAtItsEnds) {
    struct Case {
        std::int64_t clock;
        std::uint32_t stored;
    };
    // A plain cast would wrap outside the range: -1 would become 0xFFFFFFFF and 0x100000000 would
    // become 0. The cases on either side of each end show that the value stops there instead.
    constexpr Case kCases[] = {
        {INT64_MIN, 0},
        {-315619200, 0},  // 1960-01-01
        {-1, 0},
        {0, 0},
        {0x7FFFFFFF, 0x7FFFFFFF},  // 2038-01-19 03:14:07, the last second of a 32-bit time_t
        {0x80000000, 0x80000000},  // a second later
        {2208988800, 2208988800},  // 2040-01-01
        {0xFFFFFFFF, 0xFFFFFFFF},  // 2106-02-07 06:28:15
        {0x100000000, 0xFFFFFFFF},
        {INT64_MAX, 0xFFFFFFFF},
    };
    for (const Case& c : kCases) EXPECT_EQ(pfh_finish::clock_seconds(c.clock), c.stored) << c.clock;
    // The readings around the call go through the same conversion, so they stay comparable with
    // now() even if the clock lies outside the range.
    const auto clock = [] { return pfh_finish::clock_seconds(std::time(nullptr)); };
    const std::uint32_t before = clock();
    const std::uint32_t now = pfh_finish::now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, clock());
}
