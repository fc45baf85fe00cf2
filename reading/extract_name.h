// extract_name.h: the name a file's body is written under.
//
// The names in a header come from strangers over the air, so none is used
// as it stands. A name is taken from one of three sources:
//   user     the user file name (item 38), blanks trimmed, when it has more
//            than blanks
//   header   NAME.EXT from the file name and extension (items 2 and 3),
//            blanks trimmed, when either has more than blanks
//   number   the file number (item 1) in lower-case hexadecimal ("1a2b")
// and made safe:
//   - only the part after the last '/' or '\' is kept;
//   - when that is empty, "." or "..", the file number is used instead;
//   - every byte outside A-Z a-z 0-9 . _ - + becomes '_';
//   - a leading '.' or '-' becomes '_', so the name is neither hidden nor
//     taken for an option;
//   - a name longer than 255 bytes (only NAME.EXT can be: an item holds at
//     most 255) is cut to 255 bytes from the end of the part before its
//     last '.', so the extension stays whole; when the extension alone
//     leaves no room for that, the name is cut to its first 255 bytes.
// A safe name is 1 to 255 bytes from that set and holds no '/'.
//
// The members of an archive body are unpacked under paths made safe by the
// same rules, one component at a time: the name is cut at every '/' and
// '\', empty and "." components are dropped (so a leading '/' makes no
// absolute path), a ".." component refuses the member (it would climb out
// of its folder), and each other component becomes its safe name.
#ifndef READING_EXTRACT_NAME_H_
#define READING_EXTRACT_NAME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace reading {

enum class NameSource { automatic, user, header, number };

inline constexpr std::size_t kMaxFileName = 255;

// `raw` made safe as above, or nothing when it must fall back to the file
// number (an empty name, "." or "..").
std::optional<std::string> safe_name(std::string_view raw);

// The safe relative path for an archive member named `raw`, its
// components parted by '/', or nothing with the reason in `why` ("climbs
// out of its folder", "has no name", "a name longer than 1024 bytes").
inline constexpr std::size_t kMaxMemberPath = 1024;
std::optional<std::string> safe_member_path(std::string_view raw, std::string* why);

// The folder a compressed body is unpacked into: its safe name without the
// extension (the part from the last '.'), "BUL01204" for "BUL01204.ZIP".
std::string unpack_folder(const std::string& body_name);

// The safe name for the body of the file with `header`. `automatic` takes
// the first of user, header and number that has a name; a chosen source
// that has none falls back to the file number. Nothing when the header has
// no file number either.
std::optional<std::string> body_name(const std::uint8_t* header, NameSource source);

}  // namespace reading

#endif  // READING_EXTRACT_NAME_H_
