// Tests of the header walk: damaged inputs, read from a file and from a
// pipe alike, in both ways of going on after bytes that are not a header;
// and stepping against the library's own reader.
#include "cli/walk.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::header;
using pfh_bytes::header_of_length;
using pfh_bytes::item;

// The walk in short: H offset+length for a header, S for a stretch, C for a
// cut-off header, L for a header too long, E for the end, R offset>list
// for a header that runs over others.
std::string describe(std::FILE* f, bool salvage) {
    cli::Walker w(f, salvage ? cli::Reading::salvage : cli::Reading::step);
    std::string out;
    for (;;) {
        const cli::Step s = w.next();
        const char* kind = "HSCLEXR";
        out += kind[s.kind];
        out += std::to_string(s.offset);
        if (s.kind == cli::Step::end || s.kind == cli::Step::read_error) return out;
        if (s.kind == cli::Step::runs_over) {
            for (std::size_t i = 0; i < s.over->size(); ++i) out += (i == 0 ? ">" : ",") + std::to_string((*s.over)[i]);
            out += " ";
            continue;
        }
        out += "+" + std::to_string(s.length) + " ";
        if (s.kind == cli::Step::header && pfh_header_length(s.data, s.length) != static_cast<int>(s.length)) {
            out += "(not the header) ";
        }
    }
}

std::string walk_file(const std::string& content, bool salvage) {
    std::FILE* f = pfh_bytes::file_with(content);
    std::string out = describe(f, salvage);
    std::fclose(f);
    return out;
}

std::string walk_pipe(const std::string& content, bool salvage) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::thread writer([&] {
        // Small writes, so that reads come short in the middle of the input.
        for (std::size_t at = 0; at < content.size(); at += 1000) {
            const std::size_t n = std::min<std::size_t>(1000, content.size() - at);
            if (write(fds[1], content.data() + at, n) != static_cast<ssize_t>(n)) break;
        }
        close(fds[1]);
    });
    std::FILE* f = fdopen(fds[0], "rb");
    std::string out = describe(f, salvage);
    std::fclose(f);
    writer.join();
    return out;
}

const std::string kA = header({item(1, pfh_bytes::le32(1)), item(34, "first")});  // 20 bytes
const std::string kB = header({item(1, pfh_bytes::le32(2))});                       // 12 bytes

// What pfh_next_header makes of `content`, in the same short form:
// consecutive steps over bytes that are not a header make one stretch.
std::string reference(const std::string& content) {
    std::FILE* f = pfh_bytes::file_with(content);
    std::string out;
    long skipped_at = 0, skipped = 0;
    const auto flush = [&] {
        if (skipped > 0) out += "S" + std::to_string(skipped_at) + "+" + std::to_string(skipped) + " ";
        skipped = 0;
    };
    for (;;) {
        const long before = std::ftell(f);
        std::int16_t length = 0;
        if (std::uint8_t* h = pfh_next_header(f, &length)) {
            flush();
            out += "H" + std::to_string(before) + "+" + std::to_string(length) + " ";
            std::free(h);
            continue;
        }
        const long after = std::ftell(f);
        if (after > before) {
            if (skipped == 0) skipped_at = before;
            skipped += after - before;
            continue;
        }
        flush();
        const long rest = static_cast<long>(content.size()) - before;
        if (std::feof(f) == 0 && rest >= static_cast<long>(PFH_MAX_HEADER)) {
            out += "L" + std::to_string(before) + "+0 E" + std::to_string(before);
        } else if (std::feof(f) == 0) {
            out += "C" + std::to_string(before) + "+" + std::to_string(rest) + " E" + std::to_string(content.size());
        } else {
            out += "E" + std::to_string(before);
        }
        std::fclose(f);
        return out;
    }
}

TEST(Walk, DamagedInputsThroughAFileAndAPipe) {
    const std::string cut = bytes({0xAA, 0x55, 0x30, 0x00, 0x09, 1, 2});
    std::string many;  // more than a chunk, so headers cross the buffer's refills
    while (many.size() < cli::Walker::kChunk + 1000) many += kA + kB;
    struct Case {
        const char* what;
        std::string input;
        std::string stepping;
        std::string salvage;
    };
    const Case cases[] = {
        {"empty", "", "E0", "E0"},
        {"clean", kA + kB + kA, "H0+20 H20+12 H32+20 E52", "H0+20 H20+12 H32+20 E52"},
        {"garbage steps over headers", kA + std::string(403, 'x') + kB + kA + kB, "H0+20 S20+447 E467",
         "H0+20 S20+403 H423+12 H435+20 H455+12 E467"},
        {"garbage at the end", kA + "xyz", "H0+20 S20+3 E23", "H0+20 S20+3 E23"},
        {"cut off at the end", kA + kB + cut, "H0+20 H20+12 C32+7 E39", "H0+20 H20+12 C32+7 E39"},
        {"cut off inside a step", kA + "junk" + cut, "H0+20 S20+11 E31", "H0+20 S20+4 C24+7 E31"},
        {"a magic alone", kA + bytes({0xAA, 0x55}), "H0+20 S20+2 E22", "H0+20 S20+2 E22"},
        {"a header inside a cut-off one", kA + bytes({0xAA, 0x55, 0x30, 0x00, 0x20}) + kB, "H0+20 C20+17 E37",
         "H0+20 S20+5 H25+12 E37"},
        {"the longest header", header_of_length(PFH_MAX_HEADER) + kB, "H0+32512 H32512+12 E32524",
         "H0+32512 H32512+12 E32524"},
        {"a header too long", kA + header_of_length(PFH_MAX_HEADER + 3) + kB, "H0+20 L20+0 E20",
         "H0+20 S20+32515 H32535+12 E32547"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reference(c.input), c.stepping) << c.what;
        EXPECT_EQ(walk_file(c.input, false), c.stepping) << c.what;
        EXPECT_EQ(walk_pipe(c.input, false), c.stepping) << c.what << " (pipe)";
        EXPECT_EQ(walk_file(c.input, true), c.salvage) << c.what;
        EXPECT_EQ(walk_pipe(c.input, true), c.salvage) << c.what << " (pipe)";
    }
    const std::string clean = walk_pipe(many, false);
    EXPECT_EQ(clean, reference(many));
    EXPECT_EQ(clean.find('S'), std::string::npos);
    EXPECT_EQ(walk_pipe(many, true), clean);
}

// Stepping goes exactly as the library's reader on inputs of headers,
// garbage and magics mixed at random, longer than a chunk.
TEST(Walk, SteppingIsTheReadersOwn) {
    std::mt19937 random(20261221);
    for (int round = 0; round < 20; ++round) {
        std::string input;
        while (input.size() < cli::Walker::kChunk + 5000) {
            switch (random() % 5) {
                case 0: input += kA; break;
                case 1: input += kB; break;
                case 2: input += std::string(random() % 300, static_cast<char>(random())); break;
                case 3: input += bytes({0xAA, 0x55}); break;
                default: input += header_of_length(8 + random() % 600); break;
            }
        }
        if (round % 2 == 1) input += bytes({0xAA, 0x55, 0x30, 0x00, 0x09, 1});
        const std::string want = reference(input);
        EXPECT_EQ(walk_file(input, false), want) << round;
        EXPECT_EQ(walk_pipe(input, false), want) << round;
    }
}

}  // namespace
