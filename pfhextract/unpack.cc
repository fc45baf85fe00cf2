// unpack.cc: the members of a compressed body written safely (see unpack.h).
#include "pfhextract/unpack.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "base/error.h"
#include "base/write.h"
#include "cli/escape.h"
#include "cli/output.h"
#include "reading/extract_name.h"

namespace unpack {
namespace {

// A member to be written: where, and from which member of the archive.
struct Planned {
    std::string path;    // relative to the subfolder
    std::string parent;  // its folder, relative to the subfolder ("" for the subfolder itself)
    std::string leaf;    // its name in that folder
    std::size_t member;  // its index among the members
};

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string leaf_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folders of the unpacking, each open (O_PATH) once it exists: "" is the
// subfolder; others are relative to it. Those made here are removed again
// by remove_made() (they are then empty).
class Folders {
  public:
    ~Folders() {
        for (auto& [path, fd] : fds_) {
            if (fd >= 0) close(fd);
        }
    }
    // The folder's descriptor, or -1 when it does not exist (yet).
    int fd(const std::string& path) const {
        const auto it = fds_.find(path);
        return it == fds_.end() ? -1 : it->second;
    }
    // Looks for `path` in its parent (in `top` for ""): 0 when it is a folder
    // (now open) or missing, else ENOTDIR or the error.
    int find(int top, const std::string& path) {
        const int parent = path.empty() ? top : fd(parent_of(path));
        fds_[path] = -1;
        if (parent < 0) return 0;
        const std::string name = path.empty() ? folder_ : leaf_of(path);
        struct stat st {};
        if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        return open_at(parent, path, name);
    }
    // Makes every folder found missing, parents first: 0 or the error.
    int make_missing(int top) {
        for (auto& [path, fd] : fds_) {
            if (fd >= 0) continue;
            const int parent = path.empty() ? top : this->fd(parent_of(path));
            const std::string name = path.empty() ? folder_ : leaf_of(path);
            if (mkdirat(parent, name.c_str(), 0777) != 0) return errno;
            made_.push_back({parent, name});
            if (const int e = open_at(parent, path, name); e != 0) return e;
        }
        return 0;
    }
    void remove_made() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) unlinkat(it->first, it->second.c_str(), AT_REMOVEDIR);
        made_.clear();
    }
    std::size_t count() const { return fds_.size(); }
    void set_name(std::string folder) { folder_ = std::move(folder); }

  private:
    int open_at(int parent, const std::string& path, const std::string& name) {
        const int fd = openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errno == ELOOP ? ENOTDIR : errno;
        fds_[path] = fd;
        return 0;
    }

    std::string folder_;
    std::map<std::string, int> fds_;  // sorted: a parent comes before its members
    std::vector<std::pair<int, std::string>> made_;
};

// Room for one descriptor a member and a folder, and some to spare.
bool allow_descriptors(std::size_t needed) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    const rlim_t want = static_cast<rlim_t>(needed) + 32;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < want) {
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < want) return false;
        limit.rlim_cur = want;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    }
    return true;
}

// The members' bytes into their temporary files, as the archive is read.
class Writer : public reading::MemberSink {
  public:
    Writer(const std::vector<Planned>& plan, std::size_t members, const Folders& folders,
           const std::function<std::string(const std::string&)>& shown)
        : by_member_(members, nullptr), folders_(folders), shown_(shown) {
        for (const Planned& p : plan) by_member_[p.member] = &p;
        files_.resize(members);
    }
    bool begin(const reading::Member&) override {
        current_ = next_++;
        const Planned* p = current_ < by_member_.size() ? by_member_[current_] : nullptr;
        if (p == nullptr) return true;  // not written
        files_[current_] = std::make_unique<cli::OutputFile>(folders_.fd(p->parent), p->leaf, shown_(p->path));
        return fail(files_[current_]->error(), p->path);
    }
    bool data(std::string_view piece) override {
        const cli::OutputFile* f = files_[current_].get();
        if (f == nullptr) return true;
        return fail(base::write_all(fileno(f->stream()), piece.data(), piece.size()), by_member_[current_]->path);
    }
    bool end(const reading::Member& m) override {
        const cli::OutputFile* f = files_[current_].get();
        if (f == nullptr || m.mtime == 0) return true;
        const std::array<timespec, 2> times = {timespec{0, UTIME_OMIT}, timespec{static_cast<time_t>(m.mtime), 0}};
        errno = 0;
        if (std::fflush(f->stream()) != 0) return fail(base::errno_or_eio(), by_member_[current_]->path);
        return fail(futimens(fileno(f->stream()), times.data()) != 0 ? errno : 0, by_member_[current_]->path);
    }
    // Every temporary file removed.
    void discard() {
        for (auto& f : files_) f.reset();
    }
    int error() const { return error_; }
    const std::string& error_path() const { return error_path_; }
    std::unique_ptr<cli::OutputFile>& file(std::size_t member) { return files_[member]; }

  private:
    bool fail(int e, const std::string& path) {
        if (e == 0) return true;
        error_ = e;
        error_path_ = path;
        return false;
    }
    std::vector<const Planned*> by_member_;
    std::vector<std::unique_ptr<cli::OutputFile>> files_;
    const Folders& folders_;
    const std::function<std::string(const std::string&)>& shown_;
    std::size_t next_ = 0, current_ = 0;
    int error_ = 0;
    std::string error_path_;
};

}  // namespace

Outcome unpack(const Request& q, unsigned type, const std::vector<std::uint8_t>& body,
               const std::vector<reading::Member>& members) {
    Outcome r;
    const std::string base = q.dir.empty() ? q.folder : q.dir.back() == '/' ? q.dir + q.folder : q.dir + "/" + q.folder;
    const std::function<std::string(const std::string&)> shown = [&](const std::string& path) {
        return cli::escape(path.empty() ? base : base + "/" + path);
    };
    const auto refuse_all = [&](std::string why) {
        r.told.push_back(std::move(why) + ", nothing unpacked");
        r.status = 1;
        r.written.clear();
        return r;
    };
    const auto skip = [&](const reading::Member& m, const std::string& why) {
        r.told.push_back("member " + cli::escape(m.name) + ": " + why);
        r.status = 1;
    };
    // The plan: which member goes where, and the folders it needs.
    std::map<std::string, bool> taken;  // path -> a folder
    std::vector<Planned> plan;
    Folders folders;
    folders.set_name(q.folder);
    if (const int e = folders.find(q.dir_fd, ""); e != 0) {
        if (e == ENOTDIR) return refuse_all(shown("") + " is not a folder");
        r.told.push_back(shown("") + ": " + std::strerror(e));
        r.status = 2;
        return r;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        const reading::Member& m = members[i];
        if (m.encrypted) return refuse_all("member " + cli::escape(m.name) + ": encrypted");
        const bool folder = m.kind == reading::Member::Kind::folder;
        if (!folder && m.kind != reading::Member::Kind::file) {
            skip(m, std::string(reading::member_kind_text(m.kind)) + ", not made");
            continue;
        }
        std::string why;
        const std::optional<std::string> path = reading::safe_member_path(m.name, &why);
        if (!path) {
            skip(m, why + ", not unpacked");
            continue;
        }
        bool clash = false;
        for (std::size_t slash = path->find('/'); slash != std::string::npos; slash = path->find('/', slash + 1)) {
            const auto it = taken.find(path->substr(0, slash));
            clash = clash || (it != taken.end() && !it->second);
        }
        const auto same = taken.find(*path);
        clash = clash || (same != taken.end() && !(folder && same->second));
        if (clash) {
            skip(m, "its name " + shown(*path) + " is an earlier member's, not unpacked");
            continue;
        }
        for (std::size_t slash = path->find('/'); slash != std::string::npos; slash = path->find('/', slash + 1)) {
            taken[path->substr(0, slash)] = true;
        }
        taken[*path] = folder;
        if (!folder) plan.push_back({*path, parent_of(*path), leaf_of(*path), i});
    }
    // The folders as they are now, then the names the members would replace.
    for (const auto& [path, folder] : taken) {
        if (!folder) continue;
        if (const int e = folders.find(q.dir_fd, path); e != 0) {
            if (e == ENOTDIR) return refuse_all(shown(path) + " is not a folder");
            r.told.push_back(shown(path) + ": " + std::strerror(e));
            r.status = 2;
            return r;
        }
    }
    for (const Planned& p : plan) {
        const int parent = folders.fd(p.parent);
        if (parent < 0) continue;
        const cli::Occupant there = cli::occupant(parent, p.leaf.c_str());
        if (there == cli::Occupant::kFolder) return refuse_all(shown(p.path) + " is a folder, not replaced");
        if (there == cli::Occupant::kOther) return refuse_all(shown(p.path) + " is not a regular file, not replaced");
        if (there == cli::Occupant::kReplaceable && !q.force) {
            return refuse_all(shown(p.path) + " exists, not replaced (--force replaces it)");
        }
        struct stat st {};
        for (const int flags : {AT_SYMLINK_NOFOLLOW, 0}) {
            if (there == cli::Occupant::kReplaceable && q.protect && fstatat(parent, p.leaf.c_str(), &st, flags) == 0) {
                if (const char* why = q.protect(st)) return refuse_all(shown(p.path) + why);
            }
        }
    }
    for (const Planned& p : plan) r.written.push_back({shown(p.path), members[p.member].size});
    // No file to write: no folder is made either.
    if (q.dry_run || plan.empty()) return r;
    if (!allow_descriptors(plan.size() + folders.count())) {
        return refuse_all("more members and folders than this process may hold open (" +
                          std::to_string(plan.size() + folders.count()) + ")");
    }
    // Written in full to temporary files, then linked in.
    Writer writer(plan, members.size(), folders, shown);
    const auto undo = [&] {
        writer.discard();
        folders.remove_made();
    };
    const auto failed = [&](int e, const std::string& path) {
        undo();
        r.told.push_back(shown(path) + ": " + std::strerror(e));
        r.status = 2;
        r.written.clear();
        return r;
    };
    if (const int e = folders.make_missing(q.dir_fd); e != 0) return failed(e, "");
    const reading::ArchiveCheck again = reading::check_archive(type, body.data(), body.size(), q.limits, &writer);
    if (writer.error() != 0) return failed(writer.error(), writer.error_path());
    if (again.verdict != reading::ArchiveVerdict::ok) {
        undo();
        return refuse_all("archive: " + cli::escape(again.reason) + " when read again (the body changed?)");
    }
    std::vector<Written> linked;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        std::unique_ptr<cli::OutputFile>& f = writer.file(plan[i].member);
        if (const int e = f->commit(q.force); e != 0) {
            r.told.push_back(shown(plan[i].path) + ": " + std::strerror(e));
            r.status = 2;
            continue;
        }
        linked.push_back(r.written[i]);
    }
    r.written = std::move(linked);
    return r;
}

}  // namespace unpack
