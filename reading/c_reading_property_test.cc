// c_reading_property_test.cc: the property of walk_property.h kept by the
// walk of the C interface (libpfhreading.so.1), and that walk equal to
// pfhls --json's rows, messages and exit status, on random damaged
// directories (many larger than the walker's window) and on chains of
// magics that cross it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pfh/reading.h"
#include "tests/program.h"
#include "tests/walk_property.h"

namespace {

struct Reading {
    std::vector<walk_property::Placed> rows;
    std::string messages;  // as pfhls writes them on standard error
    int status = -1;
};

Reading through_c(const std::string& path, const std::string& shown) {
    Reading r;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    pfh_walker* w = pfh_walker_new(fd, nullptr);
    EXPECT_NE(w, nullptr);
    close(fd);
    if (w == nullptr) return r;
    for (pfh_event e{}; pfh_walker_next(w, &e) != PFH_EVENT_END;) {
        if (e.kind == PFH_EVENT_HEADER) r.rows.push_back({e.offset, static_cast<std::size_t>(e.length)});
        if (e.text[0] != '\0') r.messages += "pfhls: " + shown + ": " + e.text + "\n";
        if (e.kind == PFH_EVENT_READ_ERROR) break;
    }
    r.status = pfh_walker_status(w);
    pfh_walker_free(w);
    return r;
}

Reading by_pfhls(const program::TempDir& dir, const std::string& name) {
    const program::Result run = program::run(PFHLS_PATH, {"--json", name}, dir.path());
    Reading r;
    static const std::regex row("\"offset\":([0-9]+),\"header_length\":([0-9]+)");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), row); it != std::sregex_iterator(); ++it) {
        r.rows.push_back({std::stoull((*it)[1]), static_cast<std::size_t>(std::stoull((*it)[2]))});
    }
    r.messages = run.err;
    r.status = run.status;
    return r;
}

bool same(const std::vector<walk_property::Placed>& a, const std::vector<walk_property::Placed>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].offset != b[i].offset || a[i].length != b[i].length) return false;
    }
    return true;
}

void expect_as_pfhls(const program::TempDir& dir, const std::string& bytes, const std::string& what,
                     Reading* through = nullptr) {
    std::ofstream(dir.file("IN.PFH"), std::ios::binary) << bytes;
    const Reading c = through_c(dir.file("IN.PFH"), "IN.PFH");
    const Reading tool = by_pfhls(dir, "IN.PFH");
    EXPECT_TRUE(same(c.rows, tool.rows)) << what << ": " << c.rows.size() << " rows, pfhls " << tool.rows.size();
    EXPECT_EQ(c.messages, tool.messages) << what;
    EXPECT_EQ(c.status, tool.status) << what;
    if (through != nullptr) *through = c;
}

TEST(CReadingProperty, DamageNeverHidesAHeaderAndTheWalkIsPfhlss) {
    program::TempDir dir;
    walk_property::Maker maker(20261221);
    for (int round = 0; round < 12; ++round) {
        // Every fourth one larger than the walker's window.
        const std::size_t headers = round % 4 == 3 ? 2400 + maker.below(400) : 2 + maker.below(60);
        const walk_property::Directory intact = maker.directory(headers);
        for (walk_property::Damage kind : walk_property::kDamages) {
            const walk_property::Directory d = maker.damage(intact, kind);
            const std::string what = std::string(walk_property::name_of(kind)) + ", round " + std::to_string(round);
            Reading c;
            expect_as_pfhls(dir, d.bytes, what, &c);
            EXPECT_EQ(walk_property::check(d, kind, {c.rows, c.status != 0}), "") << what;
        }
    }
}

TEST(CReadingProperty, ChainsOfMagicsAcrossTheWindow) {
    // 32,003 bytes of AA 55 01 01 ... and a terminator, again and again:
    // from 33 copies on they cross the walker's first megabyte.
    std::string unit;
    for (int i = 0; i < 8000; ++i) unit += "\xAA\x55\x01\x01";
    unit += std::string(3, '\0');
    program::TempDir dir;
    for (int copies : {32, 33, 34, 40, 64}) {
        std::string bytes;
        for (int i = 0; i < copies; ++i) bytes += unit;
        expect_as_pfhls(dir, bytes, std::to_string(copies) + " copies");
    }
}

}  // namespace
