// Tests of the header walk: damaged inputs, read from a file and from a
// pipe alike, in both ways of going on after bytes that are not a header;
// and stepping against the library's own reader.
#include "reading/walk.h"

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"
#include "tests/walk_property.h"

namespace {

using pfh_bytes::bytes;
using pfh_bytes::header;
using pfh_bytes::header_of_length;
using pfh_bytes::item;

// The walk in short: H offset+length for a header, S for a stretch, C for a
// cut-off header, L for a header too long, E for the end, R offset>list
// for a damaged header that runs over others (R offset!T when it holds an
// item 0 with data at T); with `items`, B offset@item for a header with an
// item of a length its kind does not accept (left out otherwise: that
// verdict reads nothing differently).
std::string describe(std::FILE* f, bool salvage, bool items = false) {
    reading::Walker w(f, salvage ? reading::Reading::salvage : reading::Reading::step);
    std::string out;
    for (;;) {
        const reading::Step s = w.next();
        if (s.kind == reading::Step::bad_item && !items) continue;
        const char* kind = "HSCLEXRBT";
        out += kind[s.kind];
        out += std::to_string(s.offset);
        if (s.kind == reading::Step::end || s.kind == reading::Step::read_error) return out;
        if (s.kind == reading::Step::bad_item) {
            out += "@" + std::to_string(s.item.at) + " ";
            continue;
        }
        if (s.kind == reading::Step::runs_over) {
            if (s.stray_item) out += "!" + std::to_string(s.stray_at);
            for (std::size_t i = 0; i < s.over->size(); ++i) out += (i == 0 ? ">" : ",") + std::to_string((*s.over)[i]);
            out += " ";
            continue;
        }
        out += "+" + std::to_string(s.length) + " ";
        if (s.kind == reading::Step::header && pfh_header_length(s.data, s.length) != static_cast<int>(s.length)) {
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
const std::string kB = header({item(1, pfh_bytes::le32(2))});                     // 12 bytes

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
    while (many.size() < reading::Walker::kChunk + 1000) many += kA + kB;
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
        while (input.size() < reading::Walker::kChunk + 5000) {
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

// The finder gives pfh_header_length's result at every magic, on bytes made
// to make walks long and on bytes at random, whatever order it is asked in.
TEST(HeaderFinder, GivesTheLibrarysLength) {
    std::mt19937 random(20261222);
    std::vector<std::string> inputs;
    std::string crafted;
    while (crafted.size() < 200000) crafted += bytes({0xAA, 0x55, 0x00});
    inputs.push_back(crafted);
    std::string noise(200000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random() % 4 == 0 ? 0xAA : random() % 3 == 0 ? 0x55 : random() % 3 == 0 ? 0 : random());
    inputs.push_back(noise);
    std::string directory;
    while (directory.size() < 100000) directory += kA + kB + header_of_length(8 + random() % 600) + "\xAA\x55\x01";
    inputs.push_back(directory);
    for (const std::string& input : inputs) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(input.data());
        reading::HeaderFinder forward, backward;
        std::size_t differ = 0;
        for (std::size_t at = 0; at < input.size(); ++at) {
            const std::size_t n = input.size() - at;
            if (forward.length(p + at, n, at) != pfh_header_length(p + at, n)) ++differ;
            // A view that ends early, as at the end of what was read.
            const std::size_t short_view = std::min<std::size_t>(n, 700);
            if (forward.length(p + at, short_view, at) != pfh_header_length(p + at, short_view)) ++differ;
        }
        for (std::size_t at = input.size(); at-- > input.size() - 50000;) {
            const std::size_t n = input.size() - at;
            if (backward.length(p + at, n, at) != pfh_header_length(p + at, n)) ++differ;
        }
        EXPECT_EQ(differ, 0u) << input.size();
    }
}

// A header that runs over others is damage, reported once with the headers
// it ran over, and the walk goes on behind the last of them; a magic in a
// header's own data whose items end at its own terminator is not one.
TEST(Walk, HeadersThatRunOverOthers) {
    const std::string c = header({item(1, pfh_bytes::le32(3)), item(34, "third"), item(5, pfh_bytes::le32(0))});
    std::string raised = kA + kB + c + kA + kB + kA;  // at 0, 20, 32 (27 bytes), 59, 79, 91
    // The title's length raised to 44: its data end at the terminator of the
    // kB at 79, so the header at 32 reads whole over the two behind it.
    raised[32 + 2 + 7 + 2] = static_cast<char>(44);
    const std::string embedded =
        header({item(1, pfh_bytes::le32(1)), item(0x7F, bytes({0, 0, 0, 0xAA, 0x55})), item(34, "own")});
    struct Case {
        const char* what;
        std::string input;
        std::string salvage;
    };
    std::string id_hit = kA + kB + kA;
    id_hit[17] = '\x22';  // kA's terminator read as an item 34 of no data
    std::string length_hit = kA + kB + kA;
    length_hit[19] = '\x07';  // an item 0 of 7 bytes
    const std::string stray = header({item(1, pfh_bytes::le32(1)), item(0, "x"), item(34, "own")});
    std::string magics;
    for (int n = 0; n < 50; ++n) magics += bytes({0xAA, 0x55, 0x00});
    const Case cases[] = {
        {"a raised length", raised, "H0+20 H20+12 H32+59 R32>59,79 H59+20 H79+12 H91+20 E111"},
        {"a magic in its own data", kA + embedded + kB, "H0+20 H20+26 H46+12 E58"},
        {"an item 0 with data", kA + stray + kB, "H0+20 H20+22 R20!29 H42+12 E54"},
        // The magic at 20 is read as an item of kA's: kA ends inside kB.
        {"a terminator's id byte", id_hit, "H0+30 R0>20 H20+12 H32+20 E52"},
        {"a terminator's length byte", length_hit, "H0+30 R0!17>20 H20+12 H32+20 E52"},
        // Every magic of the junk reads as a header that holds kB: none is
        // taken.
        {"junk of magics", kA + "xyz" + magics + kB + kA, "H0+20 S20+153 H173+12 H185+20 E205"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(walk_file(k.input, true), k.salvage) << k.what;
        EXPECT_EQ(walk_pipe(k.input, true), k.salvage) << k.what;
    }
    // Stepping keeps the library's reading: the swallowed headers stay unseen.
    EXPECT_EQ(walk_file(raised, false), reference(raised));
}

walk_property::Walked walked(std::FILE* f) {
    walk_property::Walked w;
    reading::Walker walker(f);
    for (;;) {
        const reading::Step s = walker.next();
        if (s.kind == reading::Step::end || s.kind == reading::Step::read_error) return w;
        if (s.kind == reading::Step::header) {
            w.headers.push_back({s.offset, s.length});
        } else {
            w.damage = true;
        }
    }
}

// Damage never hides a header: random directories, each with one damage,
// read from a file and through a pipe (walk_property.h).
TEST(Walk, DamageNeverHidesAHeader) {
    walk_property::Maker maker(20261223);
    int failures = 0;
    for (int round = 0; round < 300 && failures < 5; ++round) {
        const walk_property::Directory intact = maker.directory(2 + maker.below(40));
        for (walk_property::Damage kind : walk_property::kDamages) {
            const walk_property::Directory d = maker.damage(intact, kind);
            std::FILE* f = pfh_bytes::file_with(d.bytes);
            const std::string why = walk_property::check(d, kind, walked(f));
            std::rewind(f);
            EXPECT_EQ(why, "") << "round " << round << ": " << describe(f, true);
            std::fclose(f);
            if (!why.empty()) ++failures;
        }
    }
    // Through a pipe, the same walk.
    for (int round = 0; round < 10; ++round) {
        const walk_property::Directory intact = maker.directory(200);
        for (walk_property::Damage kind : walk_property::kDamages) {
            const walk_property::Directory d = maker.damage(intact, kind);
            std::FILE* f = pfh_bytes::file_with(d.bytes);
            EXPECT_EQ(walk_pipe(d.bytes, true), describe(f, true)) << walk_property::name_of(kind);
            std::fclose(f);
        }
    }
}
