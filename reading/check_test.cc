// Tests of the single-file checks: the figures, the first failure in words,
// and the body handed on while it is checked, from a file and a pipe.
#include "reading/check.h"

#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "reading/walk.h"
#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::item;
using pfh_bytes::le16;
using pfh_bytes::le32;

// A completed file made by the library's own completion.
std::string completed(const std::string& body) {
    // Items 4, 9, 10 and 11 start as zeros and get their values from the completion below; the
    // file number stays 5.
    std::FILE* f = pfh_bytes::file_with(pfh_bytes::header({item(1, le32(5)), item(4, le32(0)), item(6, le32(0)),
                                                           item(9, le16(0)), item(10, le16(0)), item(11, le16(0))}) +
                                        body);
    EXPECT_EQ(pfh_finish_header(f), 0);
    // The copy must begin at the first byte, wherever the completion left the position.
    std::rewind(f);
    std::string out;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

// Runs check_single on the read end of a pipe, which cannot seek. The content is written from a
// second thread, because a write larger than the pipe's buffer would block for ever if the same
// thread were to read it afterwards.
reading::SingleFile check_pipe(const std::string& content, const reading::BodySink& sink) {
    std::signal(SIGPIPE, SIG_IGN);  // the reading may stop before the writing
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::thread writer([&] {
        for (std::size_t at = 0; at < content.size();) {
            const ssize_t w = write(fds[1], content.data() + at, content.size() - at);
            // With SIGPIPE ignored, a write after the reader has closed its end returns -1, and
            // the loop ends quietly.
            if (w <= 0) break;
            at += static_cast<std::size_t>(w);
        }
        // This close is what gives the reader its end of file.
        close(fds[1]);
    });
    std::FILE* f = fdopen(fds[0], "rb");
    reading::SingleFile r = reading::check_single(f, sink);
    // Close before join: when the sink stopped the reading early, the writer may be blocked on a
    // full pipe, and only the closed read end makes its write fail so that the join returns.
    std::fclose(f);
    writer.join();
    return r;
}

TEST(CheckSingle, AgreesWithTheLibrarysCompletion) {
    std::string body;
    for (std::size_t i = 0; i < reading::Walker::kChunk * 2 + 123; ++i) body += static_cast<char>(i * 7 % 251);
    const std::string file = completed(body);
    std::string copied;
    const reading::SingleFile r = check_pipe(file, [&](std::string_view piece) {
        copied.append(piece);
        return true;
    });
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.intact()) << r.first_failure();
    EXPECT_EQ(r.first_failure(), "");
    EXPECT_EQ(r.file_length, file.size());
    EXPECT_EQ(copied, body);

    std::string damaged = file;
    // One more in the last body byte leaves the length and offset right and changes only the
    // body's sum, so the body checksum is the first check to fail.
    damaged.back() = static_cast<char>(damaged.back() + 1);
    const reading::SingleFile bad = check_pipe(damaged, nullptr);
    EXPECT_FALSE(bad.intact());
    EXPECT_EQ(bad.first_failure().rfind("body checksum: stored 0x", 0), 0u) << bad.first_failure();
    // The stored size is still that of the whole file. The size check comes first in the order of
    // checks, so it is the one told.
    EXPECT_EQ(check_pipe(file.substr(0, 50), nullptr).first_failure(),
              "file size: stored " + std::to_string(file.size()) + ", computed 50");
    EXPECT_EQ(check_pipe("no header", nullptr).first_failure(), "no header at its start");
}

TEST(CheckSingle, ASinkThatFailsStopsTheReading) {
    const std::string file = completed(std::string(reading::Walker::kChunk * 3, 'b'));
    std::size_t pieces = 0;
    // The sink takes piece 1 (1 < 2) and refuses piece 2, so a count of exactly 2 shows that it
    // was not called again after its refusal.
    const reading::SingleFile r = check_pipe(file, [&](std::string_view) { return ++pieces < 2; });
    EXPECT_TRUE(r.sink_failed);
    EXPECT_EQ(pieces, 2u);
    EXPECT_LT(r.file_length, file.size());
}

}  // namespace
