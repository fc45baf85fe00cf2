// entries.h: the names in a folder, for the program tests and the fuzz
// targets that run a program's main (header only: the fuzz build links no
// test library).
#ifndef TESTS_ENTRIES_H_
#define TESTS_ENTRIES_H_

#include <dirent.h>

#include <set>
#include <string>

namespace program {

// The names of every entry of the folder `dir`, whatever its kind, but "."
// and ".."; none when it cannot be read.
inline std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        closedir(d);
    }
    return names;
}

}  // namespace program

#endif  // TESTS_ENTRIES_H_
