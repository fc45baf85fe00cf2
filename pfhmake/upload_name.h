// upload_name.h: the 8.3 name pfhmake gives an upload by default, made from
// the body's file name the way the server takes names: upper case, letters,
// digits, '_' and '-' only.
//
//   - the extension is what follows the last '.', the name what comes
//     before it (leading dots are dropped: ".profile" is PROFILE);
//   - a-z become A-Z; every other byte outside A-Z 0-9 _ - (a blank, a dot,
//     punctuation, a byte of a UTF-8 character) becomes '_', a run of such
//     bytes one '_'; a leading '-' becomes '_', so the name is never taken
//     for an option;
//   - the name is cut to 8 bytes, the extension to 3.
// "my upload log.text" is MY_UPLOA.TEX. The body's own name is kept whole
// in the user file name item; pfhmake(1) says both.
#ifndef PFHMAKE_UPLOAD_NAME_H_
#define PFHMAKE_UPLOAD_NAME_H_

#include <string>
#include <string_view>

namespace pfhmake {

struct UploadName {
    std::string name;       // at most 8 bytes, empty when nothing is left
    std::string extension;  // at most 3 bytes
};

// The 8.3 name for a body whose file name (without its folder) is `body`.
UploadName upload_name(std::string_view body);

}  // namespace pfhmake

#endif  // PFHMAKE_UPLOAD_NAME_H_
