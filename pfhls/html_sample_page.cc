// html_sample_page: writes a page with a State column to standard output,
// made by the renderer alone, for the browser test: a row in each state,
// one whose state is a word the page does not colour, and a hostile title.
#include <cstdio>

#include "pfhls/html.h"

int main() {
    using html::Kind;
    html::Page page({{"File", Kind::number},
                     {"State", Kind::state},
                     {"Size", Kind::number},
                     {"Upload (UTC)", Kind::time},
                     {"Title", Kind::text}},
                    {"PFHDIR.PFH"}, 1'700'000'000);
    struct Sample {
        std::int64_t number;
        const char* state;
        std::int64_t size;
        const char* title;
    };
    const Sample samples[] = {{0x10, "have", 300, "kept"},
                              {0x11, "differs", 200, "another version"},
                              {0x12, "damaged", 100, "cut short"},
                              {0x13, "missing", 400, "to fetch"},
                              {0x14, "odd\" onmouseover=\"window.pwned=1", 50, "<img src=x onerror=window.pwned=1>"}};
    for (const Sample& s : samples) {
        char number[16];
        std::snprintf(number, sizeof number, "%llx", static_cast<unsigned long long>(s.number));
        const std::int64_t upload = 1'699'000'000 + s.number * 86400;
        page.add({{{number, s.number},
                   {s.state, std::nullopt},
                   {std::to_string(s.size), s.size},
                   {"-", std::nullopt, true},
                   {s.title, std::nullopt}},
                  s.size,
                  static_cast<std::uint32_t>(upload)});
    }
    const int e = page.write(stdout);
    return e == 0 && std::fflush(stdout) == 0 ? 0 : 2;
}
