// Fuzzes the shared walk of the modern tools.
//
// On the bytes as they are: the salvage walk hands out headers that the
// library's own walk finds at their offsets, stretches that hold no header
// (but ones inside which a whole header begins, which salvage does not take),
// offsets that go forward and cover the input; the finder gives the
// library's length at every magic. The bytes also seed the property of
// tests/walk_property.h: a random directory with one damage, in which no
// header that the damage did not touch may go unlisted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pfh/pfh.h"
#include "reading/walk.h"
#include "tests/walk_property.h"

namespace {

std::FILE* file_with(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::rewind(f);
    return f;
}

std::int32_t length_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
    return pfh_header_length(data + at, size - at);
}

}  // namespace

// The checks that walk the library's way at every byte cost up to 10,000
// items a byte: they run on inputs up to this size.
constexpr std::size_t kEveryByte = 4096;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reading::HeaderFinder finder;
    for (std::size_t at = 0; at < size && size <= kEveryByte; ++at) {
        if (finder.length(data + at, size - at, at) != length_at(data, size, at)) std::abort();
    }
    std::FILE* f = file_with(data, size);
    reading::Walker walker(f);
    std::uint64_t reached = 0;
    for (;;) {
        const reading::Step s = walker.next();
        if (s.kind == reading::Step::end) {
            if (s.offset != size) std::abort();
            break;
        }
        if (s.kind == reading::Step::read_error) std::abort();
        // Reports about the header just handed out stand at its offset.
        if (s.kind == reading::Step::runs_over || s.kind == reading::Step::bad_item) continue;
        if (s.offset < reached && s.kind != reading::Step::header) std::abort();
        if (s.kind == reading::Step::header) {
            if (length_at(data, size, s.offset) != static_cast<std::int32_t>(s.length)) std::abort();
            if (std::memcmp(s.data, data + s.offset, s.length) != 0) std::abort();
        }
        if (s.kind == reading::Step::skipped && size <= kEveryByte) {
            // Salvage: no header begins anywhere in a skipped stretch but
            // one inside which a whole header begins (not taken).
            for (std::uint64_t at = s.offset; at < s.offset + s.length; ++at) {
                const std::int32_t l = length_at(data, size, at);
                if (l <= 0) continue;
                bool holds = false;
                for (std::uint64_t q = at + 1; q < at + static_cast<std::uint64_t>(l) && !holds; ++q) {
                    holds = length_at(data, size, q) > 0;
                }
                if (!holds) std::abort();
            }
        }
        reached = s.offset + s.length;
    }
    std::fclose(f);

    if (size >= 5) {
        std::uint32_t seed = 0;
        std::memcpy(&seed, data, 4);
        walk_property::Maker maker(seed);
        const walk_property::Directory intact = maker.directory(2 + data[4] % 30);
        for (walk_property::Damage kind : walk_property::kDamages) {
            const walk_property::Directory d = maker.damage(intact, kind);
            std::FILE* g = file_with(reinterpret_cast<const std::uint8_t*>(d.bytes.data()), d.bytes.size());
            walk_property::Walked w;
            reading::Walker property_walker(g);
            for (reading::Step s = property_walker.next(); s.kind != reading::Step::end; s = property_walker.next()) {
                if (s.kind == reading::Step::read_error) std::abort();
                if (s.kind == reading::Step::header) {
                    w.headers.push_back({s.offset, s.length});
                } else {
                    w.damage = true;
                }
            }
            std::fclose(g);
            const std::string why = walk_property::check(d, kind, w);
            if (!why.empty()) {
                std::fprintf(stderr, "seed %u: %s\n", static_cast<unsigned>(seed), why.c_str());
                std::abort();
            }
        }
    }
    return 0;
}
