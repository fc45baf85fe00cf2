// walk_bench: the cost of the modern tools' walk (reading/walk.h), salvage (the
// default) against stepping (--step), on inputs made on the fly:
//   intact    a directory of entries shaped like a server's, SIZE MB
//   damaged   the same with 1 % of its bytes overwritten, 100 bytes in every
//             10000 at a random place
//   magics    10 MB of AA 55 00 repeated: every magic starts a walk to the
//             longest header's end
//   random    10 MB of random bytes
// Each is walked from a temporary file, best of three, and reported in MB/s
// with the headers found.
//
// Usage: walk_bench [SIZE]    (default 200)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "reading/walk.h"
#include "tests/walk_property.h"

namespace {

struct Walked {
    double seconds = 1e9;
    std::uint64_t headers = 0;
};

Walked walk(std::FILE* f, reading::Reading reading) {
    Walked best;
    for (int round = 0; round < 3; ++round) {
        std::rewind(f);
        const auto start = std::chrono::steady_clock::now();
        reading::Walker w(f, reading);
        std::uint64_t headers = 0;
        for (reading::Step s = w.next(); s.kind != reading::Step::end && s.kind != reading::Step::read_error;
             s = w.next()) {
            if (s.kind == reading::Step::header) ++headers;
        }
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best.seconds = std::min(best.seconds, t);
        best.headers = headers;
    }
    return best;
}

void report(const char* what, const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0) {
        std::perror("walk_bench");
        std::exit(1);
    }
    const double mb = static_cast<double>(bytes.size()) / 1e6;
    const Walked salvage = walk(f, reading::Reading::salvage);
    const Walked step = walk(f, reading::Reading::step);
    std::printf(
        "%-8s %7.1f MB  salvage %8.3f s %8.1f MB/s %9llu headers   step %8.3f s %8.1f MB/s %9llu headers  "
        "(salvage/step %.3f)\n",
        what, mb, salvage.seconds, mb / salvage.seconds, static_cast<unsigned long long>(salvage.headers), step.seconds,
        mb / step.seconds, static_cast<unsigned long long>(step.headers), salvage.seconds / step.seconds);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t size = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200) * 1000000;
    walk_property::Maker maker(20261225);
    std::string intact;
    intact.reserve(size + 1000);
    while (intact.size() < size) intact += maker.header();
    report("intact", intact);

    std::string damaged = intact;
    std::mt19937 random(7);
    for (std::size_t block = 0; block + 10000 <= damaged.size(); block += 10000) {
        const std::size_t at = block + random() % 9900;
        for (std::size_t i = 0; i < 100; ++i) damaged[at + i] = static_cast<char>(random());
    }
    report("damaged", damaged);

    std::string magics;
    while (magics.size() < 10000000) magics += std::string("\xAA\x55\x00", 3);
    report("magics", magics);

    std::string noise(10000000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    report("random", noise);
    return 0;
}
