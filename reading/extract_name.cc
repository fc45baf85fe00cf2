// extract_name.cc: the name a file's body is written under (see
// extract_name.h).
#include "reading/extract_name.h"

#include <cstdio>

#include "pfh/pfh.h"
#include "reading/header.h"

namespace reading {
namespace {

// The ranges are spelled out, so the answer does not hang on the locale, and a byte above 127 is
// refused whether char is signed or not.
constexpr bool safe_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '+';
}

std::string cut(std::string name) {
    if (name.size() <= kMaxFileName) return name;
    const std::size_t dot = name.find_last_of('.');
    // The extension is counted with its dot. At 255 bytes or more it would leave no byte for the
    // part before it, so the front of the name is kept instead.
    if (dot == std::string::npos || dot == 0 || name.size() - dot >= kMaxFileName) return name.substr(0, kMaxFileName);
    const std::size_t extension = name.size() - dot;
    // For 300 letters and ".txt" the extension is 4 bytes, so 251 letters are kept: 251 + 4 = 255.
    return name.substr(0, kMaxFileName - extension) + name.substr(dot);
}

// The result holds only hexadecimal digits, at most 8 of them, so it needs no pass through
// safe_name. Number 0 gives the name "0".
std::optional<std::string> number_name(const std::uint8_t* header) {
    const std::optional<std::uint32_t> number = item_u32(header, PFH_ITEM_FILE_NUMBER);
    if (!number) return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(*number));
    return text;
}

}  // namespace

std::optional<std::string> safe_name(std::string_view raw) {
    const std::size_t slash = raw.find_last_of("/\\");
    if (slash != std::string_view::npos) raw.remove_prefix(slash + 1);
    // This test must follow the cut at the last separator, since "../.." leaves "..", and precede
    // the replacements, which would turn ".." into the usable name "_.".
    if (raw.empty() || raw == "." || raw == "..") return std::nullopt;
    std::string name(raw);
    for (char& c : name) {
        if (!safe_byte(c)) c = '_';
    }
    if (name[0] == '.' || name[0] == '-') name[0] = '_';
    return cut(std::move(name));
}

std::optional<std::string> safe_member_path(std::string_view raw, std::string* why) {
    std::string path;
    while (!raw.empty()) {
        const std::size_t cut = raw.find_first_of("/\\");
        const std::string_view part = raw.substr(0, cut);
        // The last component has no separator behind it. There npos + 1 would wrap to 0, nothing
        // would be removed and the loop would never end.
        raw.remove_prefix(cut == std::string_view::npos ? raw.size() : cut + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            *why = "climbs out of its folder";
            return std::nullopt;
        }
        if (!path.empty()) path += '/';
        // safe_name gives nothing only for an empty part, "." or "..", and all three are dealt
        // with above, so its result can be used unchecked.
        path += *safe_name(part);
    }
    if (path.empty()) *why = "has no name";
    // The limit counts the joined path after each component was made safe: five components of 250
    // bytes make 5 * 250 + 4 = 1254, which is refused.
    if (path.size() > kMaxMemberPath) *why = "a name longer than " + std::to_string(kMaxMemberPath) + " bytes";
    if (path.empty() || path.size() > kMaxMemberPath) return std::nullopt;
    return path;
}

std::string unpack_folder(const std::string& body_name) {
    const std::size_t dot = body_name.find_last_of('.');
    // A dot at the very start does not count as an extension, since cutting there would leave an
    // empty folder name.
    return dot == std::string::npos || dot == 0 ? body_name : body_name.substr(0, dot);
}

std::optional<std::string> body_name(const std::uint8_t* header, NameSource source) {
    std::optional<std::string> raw;
    const std::string_view user = trim_blanks(item_data(header, PFH_ITEM_USER_FILENAME).value_or(""));
    const bool has_user = !user.empty();
    if (source == NameSource::user || (source == NameSource::automatic && has_user)) {
        // A chosen user source without a name leaves `raw` unset, so the header's name is not
        // tried and the number is used.
        if (has_user) raw = std::string(user);
    } else if (source == NameSource::header || source == NameSource::automatic) {
        raw = name_ext(header);
    }
    if (raw) {
        // A name that was found but cannot be made safe, such as "..", goes straight to the
        // number, even with `automatic` and a good name in items 2 and 3.
        if (std::optional<std::string> name = safe_name(*raw)) return name;
    }
    return number_name(header);
}

}  // namespace reading
