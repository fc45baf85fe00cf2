// Every reader, the writer and the completion with a failure injected at
// every point: each heap take in turn, and each byte of a stream's reads or
// writes in turn. Whatever fails, a reader returns only the true bytes of a
// header or null, the writer reports a failed end, and the completion either
// succeeds or leaves the file byte for byte as it was.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "tests/failing_heap.h"
#include "tests/failing_stream.h"
#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::header_of_length;

// Headers that cross the readers' block sizes, then stray bytes.
std::string stream_of_headers() {
    return header_of_length(100) + header_of_length(300) + header_of_length(600, 'y') + header_of_length(5) +
           std::string(40, '\x01');
}

// The splitter's loop over a stream: checks every header it returns against
// the true bytes, and that the loop ends.
void read_all(std::FILE* f, const std::string& truth) {
    for (int calls = 0; std::feof(f) == 0; ++calls) {
        ASSERT_LT(calls, 100) << "the reading does not end";
        const long before = std::ftell(f);
        std::int16_t length = 0;
        std::uint8_t* h = pfh_next_header(f, &length);
        const long after = std::ftell(f);
        if (h != nullptr) {
            EXPECT_EQ(after, before + length);
            EXPECT_EQ(std::feof(f), 0);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(h), static_cast<std::size_t>(length)),
                      truth.substr(static_cast<std::size_t>(before), static_cast<std::size_t>(length)));
            std::free(h);
        } else if (after == before && std::feof(f) == 0) {
            return;  // a header that cannot be read: the splitter stops
        } else {
            EXPECT_LE(after - before, 256);
        }
    }
}

TEST(Faults, NextHeaderWithAReadFailureAtEveryByte) {
    const std::string content = stream_of_headers();
    for (int count : {1, -1}) {
        for (long at = 0; at <= static_cast<long>(content.size()); ++at) {
            SCOPED_TRACE(testing::Message() << "read fails at byte " << at << ", " << count << " times");
            failing_stream::Faults faults;
            faults.fail_offset = at;
            faults.fail_count = count;
            std::FILE* f = failing_stream::open(content, faults);
            read_all(f, content);
            std::fclose(f);
        }
    }
}

TEST(Faults, NextHeaderWithEveryTakeFailingInTurn) {
    const std::string content = stream_of_headers();
    for (std::size_t n = 1; n < 40; ++n) {
        SCOPED_TRACE(testing::Message() << "take " << n << " fails");
        std::FILE* f = pfh_bytes::file_with(content);
        failing_heap::fail_take(n);
        read_all(f, content);
        failing_heap::fail_take(0);
        std::fclose(f);
    }
}

TEST(Faults, ReadHeaderWithAReadFailureAtEveryByte) {
    const std::string content = header_of_length(900) + std::string(200, 'b');
    for (long at = 0; at <= static_cast<long>(content.size()); ++at) {
        for (int count : {1, -1}) {
            failing_stream::Faults faults;
            faults.fail_offset = at;
            faults.fail_count = count;
            std::FILE* f = failing_stream::open(content, faults);
            std::int16_t length = 0;
            if (std::uint8_t* h = pfh_read_header(f, &length)) {
                EXPECT_EQ(length, 900) << at;
                EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 900), content.substr(0, 900)) << at;
                std::free(h);
            }
            std::fclose(f);
        }
    }
}

TEST(Faults, WriterWithAWriteFailureAtEveryByte) {
    pfh_fields fields;
    pfh_clear_fields(&fields);
    fields.title = "Title";
    fields.source = "N0CALL";
    std::string whole;
    std::FILE* intact = failing_stream::open("", failing_stream::Faults{0, 0, true, -1}, &whole);
    ASSERT_EQ(pfh_write_header(&fields, intact), 0);
    std::fclose(intact);
    const long size = static_cast<long>(whole.size());
    for (long at = 0; at <= size + 10; ++at) {
        failing_stream::Faults faults;
        faults.writable = true;
        faults.write_fail_offset = at;
        std::string written;
        std::FILE* f = failing_stream::open("", faults, &written);
        const std::int16_t status = pfh_write_header(&fields, f);
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        // Every failure inside the header reaches its last byte.
        EXPECT_EQ(status, at < size ? -1 : 0) << at;
        EXPECT_EQ(failed, at < size) << at;
        EXPECT_EQ(written, whole.substr(0, static_cast<std::size_t>(at < size ? at : size))) << at;
    }
}

std::string new_file() {
    std::FILE* f = std::tmpfile();
    pfh_fields fields;
    pfh_clear_fields(&fields);
    fields.title = "complete me";
    pfh_write_header(&fields, f);
    std::string s(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(s.data(), 1, s.size(), f), s.size());
    std::fclose(f);
    return s + std::string(2500, 'b');
}

TEST(Faults, CompletionWithAReadOrWriteFailureAtEveryByte) {
    const std::string content = new_file();
    const auto header = static_cast<std::size_t>(content.find(std::string(3, '\0') + "bbb") + 3);
    for (long at = 0; at <= static_cast<long>(content.size()); ++at) {
        for (const bool on_write : {false, true}) {
            SCOPED_TRACE(testing::Message() << (on_write ? "write" : "read") << " fails at byte " << at);
            failing_stream::Faults faults;
            faults.writable = true;
            if (on_write) {
                faults.write_fail_offset = at;
            } else {
                faults.fail_offset = at;
                faults.fail_count = -1;
            }
            std::string after;
            std::FILE* f = failing_stream::open(content, faults, &after);
            const std::int16_t status = pfh_finish_header(f);
            std::fclose(f);
            if (status == 0) {
                EXPECT_EQ(after.size(), content.size());
                EXPECT_EQ(after.substr(header), content.substr(header));
                // A failure that touched nothing: behind the header, or past the end.
                EXPECT_TRUE((on_write && at >= static_cast<long>(header)) || at == static_cast<long>(content.size()));
            } else {
                EXPECT_LT(status, 0);
                // A write-back that fails part way is reported; only the bytes
                // before the failure can have changed.
                const std::size_t kept = on_write ? static_cast<std::size_t>(at) : 0;
                EXPECT_EQ(after.substr(kept), content.substr(kept));
            }
        }
    }
}

TEST(Faults, CompletionWithEveryTakeFailingInTurn) {
    const std::string content = new_file();
    for (std::size_t n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "take " << n << " fails");
        std::FILE* f = pfh_bytes::file_with(content);
        failing_heap::fail_take(n);
        const std::int16_t status = pfh_finish_header(f);
        const std::size_t takes = failing_heap::takes();
        failing_heap::fail_take(0);
        std::fseek(f, 0, SEEK_END);
        std::string after(static_cast<std::size_t>(std::ftell(f)), '\0');
        std::rewind(f);
        ASSERT_EQ(std::fread(after.data(), 1, after.size(), f), after.size());
        std::fclose(f);
        if (n > takes) {
            EXPECT_EQ(status, 0);
            break;
        }
        EXPECT_EQ(status, -1);
        EXPECT_EQ(after, content);
    }
}

}  // namespace
