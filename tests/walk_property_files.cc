// walk_property_files.cc: writes the damaged directories of the walk's
// property test (walk_property.h) into a folder, NNNN.PFH, for the tests of
// the Python module to read beside pfhls. Usage: walk_property_files FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/walk_property.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: walk_property_files FOLDER\n");
        return 2;
    }
    walk_property::Maker maker(20261222);
    int n = 0;
    for (int round = 0; round < 10; ++round) {
        // Every fifth one larger than the walker's window.
        const std::size_t headers = round % 5 == 4 ? 2400 + maker.below(400) : 2 + maker.below(60);
        const walk_property::Directory intact = maker.directory(headers);
        for (walk_property::Damage kind : walk_property::kDamages) {
            char name[16];
            std::snprintf(name, sizeof name, "/%04d.PFH", n++);
            std::ofstream out(argv[1] + std::string(name), std::ios::binary);
            out << maker.damage(intact, kind).bytes;
            if (!out.flush()) return 1;
        }
    }
    return 0;
}
