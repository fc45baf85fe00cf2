// Fuzzes the archive check of compressed bodies and the safe paths of their
// members.
//
// The first byte picks the kind (even: PKZIP, odd: LHA), the rest is the
// body. Whatever the bytes, the reading ends within the limits, the members
// reach a sink begun, fed and ended in turn with as many bytes as each is
// said to hold, and every member's safe path stays inside its folder: no
// empty, "." or ".." component, no leading '/', nothing but safe bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reading/archive.h"
#include "reading/extract_name.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

bool safe_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '+' || c == '/';
}

void check_path(const std::string& name) {
    std::string why;
    const std::optional<std::string> path = reading::safe_member_path(name, &why);
    if (!path) {
        require(!why.empty());
        return;
    }
    require(!path->empty() && path->size() <= reading::kMaxMemberPath);
    for (const char c : *path) require(safe_byte(c));
    std::string_view rest = *path;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        require(!part.empty() && part != "." && part != ".." && part[0] != '.' && part[0] != '-');
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
}

class Counting : public reading::MemberSink {
  public:
    bool begin(const reading::Member& m) override {
        require(!open_ && !m.encrypted);
        open_ = true;
        bytes_ = 0;
        return true;
    }
    bool data(std::string_view piece) override {
        require(open_ && !piece.empty());
        bytes_ += piece.size();
        total_ += piece.size();
        return true;
    }
    bool end(const reading::Member& m) override {
        require(open_ && m.size == bytes_);
        open_ = false;
        return true;
    }
    std::uint64_t total() const { return total_; }

  private:
    bool open_ = false;
    std::uint64_t bytes_ = 0, total_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned type = data[0] % 2 == 0 ? reading::kPkzip : reading::kLha;
    reading::ArchiveLimits limits;
    limits.max_expanded = 16 << 20;
    limits.max_members = 200;
    Counting sink;
    const reading::ArchiveCheck r = reading::check_archive(type, data + 1, size - 1, limits, &sink);
    require(sink.total() <= limits.max_expanded + (64 << 10));
    require(r.members.size() <= limits.max_members);
    require(r.verdict != reading::ArchiveVerdict::none);
    if (r.verdict == reading::ArchiveVerdict::ok)
        require(r.reason.empty());
    else
        require(!r.reason.empty());
    for (const reading::Member& m : r.members) check_path(m.name);
    check_path(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
