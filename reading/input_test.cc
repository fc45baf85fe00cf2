// Tests of the kind decision (classify), a row a case, each run on a
// regular file and on a pipe: the kind, the stored size and whether it
// matches, the words of a size failure, and the input left at its start.
#include "reading/input.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::item;
using pfh_bytes::le16;
using pfh_bytes::le32;
using reading::Forced;
using reading::Kind;

// The row for a matching size needs the bytes this returns to hold a "file size" item equal to
// their whole length, header and body together.
std::string completed(const std::string& body) {
    return pfh_bytes::completed(pfh_bytes::header({item(PFH_ITEM_FILE_NUMBER, le32(5)), item(4, le32(0)),
                                                   item(9, le16(0)), item(10, le16(0)), item(11, le16(0))}),
                                body);
}

// Always 12 bytes: 2 of magic, an item of 3 + 4, and the 3-byte terminator item. The lengths in
// the table rest on this: two such headers make 24, one followed by the 8 bytes of "the body"
// makes 20.
std::string with_size(std::uint32_t size) { return pfh_bytes::header({item(PFH_ITEM_FILE_SIZE, le32(size))}); }

// A header alone holding a size and a body offset, 17 bytes.
std::string lone(std::uint32_t size, unsigned body_offset) {
    return pfh_bytes::header({item(PFH_ITEM_FILE_SIZE, le32(size)), item(PFH_ITEM_BODY_OFFSET, le16(body_offset))});
}

// Reads on from where the stream stands, without rewinding, so a stream left at the wrong place
// shows up as missing bytes.
std::string rest_of(std::FILE* f) {
    std::string s;
    char buf[4096];
    // Appended by count, because the headers contain zero bytes.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    return s;
}

// One row holds the expectations for both runs, file and pipe; `what` only names the row in
// failure messages.
struct Case {
    const char* what;
    std::string content;
    Forced forced;
    Kind kind;
    bool has_size;
    bool size_matches;
    // Null leaves the text unchecked.
    const char* size_failure;  // for a single file whose size does not match
    // Through a pipe, not a PFH file: its first PFH_MAX_HEADER bytes hold
    // no header, and nothing more of it is read.
    bool pipe_not_pfh = false;
};

// A failed ASSERT here returns from this function only, so the table's loop still goes on to its
// next run.
void expect(const Case& c, reading::Input& input, const char* how) {
    const reading::Classified k = reading::classify(input, c.forced);
    ASSERT_EQ(k.error, 0) << c.what << how;
    EXPECT_EQ(k.kind, c.kind) << c.what << how;
    EXPECT_EQ(k.has_size, c.has_size) << c.what << how;
    EXPECT_EQ(k.size_matches, c.size_matches) << c.what << how;
    if (c.size_failure != nullptr) {
        EXPECT_EQ(k.size_failure(), c.size_failure) << c.what << how;
    }
    if (c.forced == Forced::directory) return;  // nothing read
    // Left at the start, or for a pipe that held no header, behind the bytes
    // it was told from.
    const std::string head(k.head.begin(), k.head.end());
    // `head` is empty except for a pipe that does not begin with a header. For 40000 stray bytes
    // and two headers (40024 in all), `head` holds the first 32512 and the stream still gives the
    // other 7512.
    EXPECT_EQ(head + rest_of(input.stream()), c.content) << c.what << how;
}

TEST(Classify, Table) {
    const std::string single = completed("the body");
    // The stored sizes 1 and 2 differ from the total of 24, so the size rule cannot decide and the
    // second header has to be found.
    const std::string two = with_size(1) + with_size(2);
    // Neighbouring rows differ in the one fact that turns the decision. A lone 17-byte header
    // storing 999 has lost its body, but with body offset 0, or a stored size of 7, it is a
    // directory entry. A stored 24 over 24 bytes is single even though a second header follows.
    const std::vector<Case> cases = {
        {"empty", "", Forced::none, Kind::empty, false, false, nullptr},
        {"no header", "hello, world", Forced::none, Kind::not_pfh, false, false, nullptr},
        {"a cut header", std::string("\xAA\x55\x01\x00\x09", 5), Forced::none, Kind::directory, false, false, nullptr},
        {"a stray byte in front", "x" + two, Forced::none, Kind::directory, false, false, nullptr},
        {"no header in a long file", std::string(70000, 'y'), Forced::none, Kind::not_pfh, false, false, nullptr},
        {"a header past the first 32512 bytes", std::string(40000, 'y') + two, Forced::none, Kind::directory, false,
         false, nullptr, true},
        {"the body lost", lone(999, 17), Forced::none, Kind::single, true, false,
         "body missing: stored size 999, file holds 17 bytes"},
        {"a lone entry (body offset 0)", lone(999, 0), Forced::none, Kind::directory, true, false, nullptr},
        {"a lone entry (stored size smaller)", lone(7, 17), Forced::none, Kind::directory, true, false, nullptr},
        {"single, size matches", single, Forced::none, Kind::single, true, true, nullptr},
        {"size matches, a header in the body", with_size(24) + with_size(12), Forced::none, Kind::single, true, true,
         nullptr},
        {"one header alone", with_size(1), Forced::none, Kind::directory, true, false, nullptr},
        {"headers back to back", two, Forced::none, Kind::directory, true, false, nullptr},
        {"bytes between headers", with_size(1) + "junk" + with_size(2), Forced::none, Kind::directory, true, false,
         nullptr},
        {"size wrong, no header behind", with_size(70) + "the body", Forced::none, Kind::single, true, false,
         "file size: stored 70, computed 20"},
        {"size negative", with_size(0xFFFFFFFF) + "the body", Forced::none, Kind::single, true, false,
         "file size: stored -1, computed 20"},
        {"size missing", pfh_bytes::header({item(PFH_ITEM_FILE_NUMBER, le32(1))}) + "the body", Forced::none,
         Kind::single, false, false, "file size missing"},
        {"size of 3 bytes", pfh_bytes::header({item(PFH_ITEM_FILE_SIZE, "\x01\x02\x03")}) + "x", Forced::none,
         Kind::single, false, false, "file size missing"},
        {"--single on headers back to back", two, Forced::single, Kind::single, true, false,
         "file size: stored 1, computed 24"},
        {"--directory on a single file", single, Forced::directory, Kind::directory, false, false, nullptr},
        {"--directory on no header", "hello", Forced::directory, Kind::directory, false, false, nullptr},
    };
    std::signal(SIGPIPE, SIG_IGN);  // a pipe's reader may stop before its writer
    for (const Case& c : cases) {
        {
            std::FILE* f = pfh_bytes::file_with(c.content);
            reading::Input input;
            ASSERT_EQ(input.open("/dev/fd/" + std::to_string(fileno(f))), 0);
            ASSERT_TRUE(input.seekable());
            expect(c, input, " (file)");
            std::fclose(f);
        }
        // With this choice classify() returns before it touches the input, so a pipe would take
        // the same path as the file.
        if (c.forced == Forced::directory) continue;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // A pipe holds a limited amount, so writing 70000 bytes from this thread before reading
        // any could block forever.
        std::thread writer([&] {
            for (std::size_t at = 0; at < c.content.size();) {
                const ssize_t w = write(fds[1], c.content.data() + at, c.content.size() - at);
                // A write may take only part of the bytes; with SIGPIPE ignored, it returns -1
                // once no read end is open.
                if (w <= 0) break;
                at += static_cast<std::size_t>(w);
            }
            // Gives the reader its end of file; without it the reads in classify() and rest_of()
            // would wait forever.
            close(fds[1]);
        });
        {
            reading::Input input;
            ASSERT_EQ(input.open("/dev/fd/" + std::to_string(fds[0])), 0);
            EXPECT_FALSE(input.seekable());
            // Only the kind changes for the pipe; the row's other expectations hold for both runs.
            Case through = c;
            if (c.pipe_not_pfh) through.kind = Kind::not_pfh;
            expect(through, input, " (pipe)");
        }
        // The input has closed its own descriptor by now. This last read end must go before the
        // join, or a writer blocked on a full pipe would never return.
        close(fds[0]);
        writer.join();
    }
}

}  // namespace
