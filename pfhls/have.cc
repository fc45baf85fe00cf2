// have.cc: the PFH files of a downloads folder (see have.h).
#include "pfhls/have.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "cli/error.h"
#include "reading/check.h"
#include "cli/conventions.h"
#include "reading/header.h"
#include "reading/input.h"
#include "pfh/coding.h"
#include "pfh/format.h"
#include "pfh/pfh.h"

namespace pfhls {
namespace {

constexpr int kRead = 0;
constexpr int kUnreadable = 2;

// The names in the folder `dir`, sorted, or the error number.
int names_in(const std::string& dir, std::vector<std::string>& names) {
    const std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d) return cli::errno_or_eio();
    errno = 0;
    while (const dirent* e = readdir(d.get())) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        errno = 0;
    }
    if (errno != 0) return errno;
    std::sort(names.begin(), names.end());
    return 0;
}

}  // namespace

int Downloads::read(const std::string& dir) {
    std::vector<std::string> names;
    if (const int e = names_in(dir, names); e != 0) {
        cli::file_error(kProgram, dir, e);
        return kUnreadable;
    }
    opened_ = true;
    const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
    int status = kRead;
    const auto failed = [&status](const std::string& path, int error) {
        cli::file_error(kProgram, path, error);
        status = kUnreadable;
    };
    for (const std::string& name : names) {
        std::string path = prefix + name;
        reading::Input input;
        const reading::Opened opened = input.open_regular(path);
        if (opened.not_regular || opened.error == EISDIR) continue;
        if (opened.error != 0) {
            failed(path, opened.error);
            continue;
        }
        // Its kind as every tool tells it: only a single PFH file is a copy
        // (a directory, an empty file or one that is not a PFH file is not).
        const reading::Classified kind = reading::classify(input);
        if (kind.error != 0) {
            failed(path, kind.error);
            continue;
        }
        if (kind.kind != reading::Kind::single) continue;
        const reading::SingleFile file = reading::check_single(input.stream());
        if (file.error != 0) {
            failed(path, file.error);
            continue;
        }
        const auto number = file.header_found ? reading::item_u32(file.header.data(), PFH_ITEM_FILE_NUMBER) : std::nullopt;
        if (!number) continue;
        by_number_[*number].push_back({std::move(path), file.intact(), file.checks[reading::SingleFile::kFileSize].stored,
                                       file.checks[reading::SingleFile::kBodyChecksum].stored});
    }
    return status;
}

Local Downloads::local(const Fields& entry) const {
    Local best;
    const auto number = number_of(entry);
    if (!number) return best;
    const auto found = by_number_.find(*number);
    if (found == by_number_.end()) return best;
    const auto size = reading::u32_of(entry.size);
    std::optional<std::uint16_t> checksum;
    if (entry.body_checksum && entry.body_checksum->size() >= 2) {
        checksum = pfh_coding::decode16(reinterpret_cast<const std::uint8_t*>(entry.body_checksum->data()));
    }
    for (const Copy& c : found->second) {
        const State s = !c.intact                                                ? State::damaged
                        : (size && *size != c.size) || (checksum && *checksum != c.checksum) ? State::differs
                                                                                 : State::have;
        if (best.path == nullptr || s < best.state) best = {s, &c.path};
    }
    return best;
}

}  // namespace pfhls
