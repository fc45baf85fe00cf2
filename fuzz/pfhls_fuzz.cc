// Fuzzes pfhls's main on an arbitrary directory file, in each of its forms,
// sorted and not, stepping and salvaging, and against its own folder; the
// rows of its page never hold markup but their own.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/program_harness.h"

int pfhls_main(int argc, char** argv);

namespace {

int run(std::vector<std::string> words) { return program_harness::run_main(pfhls_main, std::move(words)); }

// The page's rows never hold markup but their own: the data block of the
// rows holds no "<" at all (a text's is written \u003c), every "<" among
// the rows of the table shown without script begins a row's or a cell's own
// tag, and the page holds its two scripts, the data and the code, no more.
bool rows_hold_no_markup(const std::string& page) {
    constexpr std::string_view kData = "<script type=\"application/json\" id=\"rows\">";
    const std::size_t data = page.find(kData);
    if (data == std::string::npos) return false;
    const std::size_t data_end = page.find("</script>", data);
    if (data_end == std::string::npos || page.find('<', data + kData.size()) != data_end) return false;
    std::size_t scripts = 0;
    for (std::size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) ++scripts;
    if (scripts != 2) return false;
    const std::size_t shown = page.find("<noscript>");
    const std::size_t start = page.find("<tbody>\n", shown), end = page.find("</tbody>", start);
    if (shown == std::string::npos || start == std::string::npos || end == std::string::npos) return false;
    for (std::size_t at = page.find('<', start + 8); at < end; at = page.find('<', at + 1)) {
        const std::string_view tag = std::string_view(page).substr(at, 5);
        if (tag.substr(0, 4) != "<tr>" && tag.substr(0, 4) != "<tr " && tag.substr(0, 4) != "<td>" &&
            tag.substr(0, 4) != "<td " && tag != "</td>" && tag != "</tr>") {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    program_harness::enter_scratch();
    program_harness::clean("");
    program_harness::stdin_with("");
    program_harness::write_input("PFHDIR.PFH", data, size);
    const int table = run({"pfhls"});
    const int salvage = run({"pfhls", "--salvage", "--json", "--sort=title", "-r"});
    const int csv = run({"pfhls", "--csv", "--sort=upload", "--grep=a", "PFHDIR.PFH", "-"});
    // The directory against its own folder, the latest of each number.
    const int have = run({"pfhls", "--have=.", "--latest", "--sort=title", "--columns=file_number,state,local,title"});
    program_harness::capture_stdout();
    const int page = run({"pfhls", "--html", "--have=.", "--columns=state,title,local,size,source,name"});
    if (!rows_hold_no_markup(program_harness::captured_stdout())) std::abort();
    // A file that is there is always read: some bytes skipped at worst.
    if (table > 1 || salvage > 1 || csv > 1 || have > 1 || page > 1) std::abort();
    // Salvage finds every header that stepping finds, so it never skips
    // where stepping does not.
    if (salvage > table) std::abort();
    program_harness::clean("");
    return 0;
}
