// upload_name.cc: the default 8.3 name of an upload (see upload_name.h).
#include "pfhmake/upload_name.h"

#include <cstddef>

namespace pfhmake {

namespace {

constexpr std::size_t kName = 8;
constexpr std::size_t kExtension = 3;

// `part` in the server's characters, cut to `room` bytes.
std::string server_part(std::string_view part, std::size_t room) {
    std::string out;
    bool replaced = false;  // the last byte put was a '_' for others
    for (const char c : part) {
        if (out.size() == room) break;
        if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || (c == '-' && !out.empty())) {
            out += c;
        } else if (!replaced) {
            out += '_';
            replaced = true;
            continue;
        } else {
            continue;
        }
        replaced = false;
    }
    return out;
}

}  // namespace

UploadName upload_name(std::string_view body) {
    const std::size_t first = body.find_first_not_of('.');
    if (first == std::string_view::npos) return {};
    body.remove_prefix(first);
    const std::size_t dot = body.find_last_of('.');
    if (dot == std::string_view::npos) return {server_part(body, kName), ""};
    return {server_part(body.substr(0, dot), kName), server_part(body.substr(dot + 1), kExtension)};
}

}  // namespace pfhmake
