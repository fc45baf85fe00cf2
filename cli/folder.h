// folder.h: the files of a folder named where a tool takes FILEs.
//
// A FOLDER operand stands for the regular files in it, in the order of
// their names (byte by byte), and with `recurse` for those of its
// subfolders too, each subfolder's files where its name sorts. Nothing is
// followed: an entry is looked at with fstatat(AT_SYMLINK_NOFOLLOW)
// relative to its folder's descriptor, opened once, so a symbolic link, a
// FIFO, a device or a socket is passed over without being opened, and no
// path is looked up again below FOLDER. A file is shown as FOLDER/NAME
// (FOLDER as given, one '/' between).
#ifndef CLI_FOLDER_H_
#define CLI_FOLDER_H_

#include <functional>
#include <string>
#include <vector>

namespace cli {

// What for_each_file hands over for each file: its folder's descriptor,
// open while `file` runs, the entry's name in it, and the path shown.
using FileInFolder = std::function<void(int folder, const std::string& entry, const std::string& shown)>;
// A folder below FOLDER that could not be read, by its path shown and the
// error number; the others are still gone through.
using FolderError = std::function<void(const std::string& shown, int error)>;

// The names in the folder open as `folder` but "." and "..", in byte order,
// added to `names`; 0 or the error number. The folder's descriptor is left
// as it was.
int sorted_names(int folder, std::vector<std::string>& names);

// Calls `file` for each regular file of the folder `path`. Returns 0, or
// the error number when `path` itself cannot be opened or read as a
// folder (ENOTDIR when it is none).
int for_each_file(const std::string& path, bool recurse, const FileInFolder& file, const FolderError& error);

}  // namespace cli

#endif  // CLI_FOLDER_H_
