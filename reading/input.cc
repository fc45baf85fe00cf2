// input.cc: opening a file a modern tool reads, and telling its kind (see
// input.h).
#include "reading/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/error.h"
#include "pfh/coding.h"
#include "pfh/pfh.h"
#include "reading/check.h"
#include "reading/walk.h"

namespace reading {

Input::Input(Input&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      owned_(std::exchange(other.owned_, false)),
      seekable_(other.seekable_),
      status_(other.status_),
      name_(std::move(other.name_)) {}

Input& Input::operator=(Input&& other) noexcept {
    if (this != &other) {
        close();
        stream_ = std::exchange(other.stream_, nullptr);
        owned_ = std::exchange(other.owned_, false);
        seekable_ = other.seekable_;
        status_ = other.status_;
        name_ = std::move(other.name_);
    }
    return *this;
}

Input::~Input() { close(); }

void Input::close() {
    if (stream_ != nullptr && owned_) std::fclose(stream_);
    stream_ = nullptr;
    owned_ = false;
}

int Input::open(const std::string& path) { return open(path, false, nullptr); }

Opened Input::open_regular(const std::string& path) {
    Opened r;
    r.error = open(path, true, &r.not_regular);
    return r;
}

Opened Input::open_in(int folder, const std::string& entry, const std::string& label) {
    close();
    name_ = label;
    Opened r;
    const int fd = ::openat(folder, entry.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    r.error = fd < 0 ? base::errno_or_eio() : adopt(fd, true, &r.not_regular);
    return r;
}

int Input::open(const std::string& path, bool regular_only, bool* refused) {
    close();
    name_ = path;
    int fd = STDIN_FILENO;
    if (path != "-") {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return base::errno_or_eio();
    }
    return adopt(fd, regular_only, refused);
}

int Input::adopt(int fd, bool regular_only, bool* refused) {
    const auto fail = [&](int e) {
        if (fd != STDIN_FILENO) ::close(fd);
        return e;
    };
    if (fstat(fd, &status_) != 0) return fail(base::errno_or_eio());
    if (S_ISDIR(status_.st_mode)) return fail(EISDIR);
    if (regular_only && fd != STDIN_FILENO && !S_ISREG(status_.st_mode)) {
        *refused = true;
        return fail(0);
    }
    if (fd == STDIN_FILENO) {
        stream_ = stdin;
    } else {
        // Reads wait for data again, as a stream's reads expect.
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(base::errno_or_eio());
        stream_ = fdopen(fd, "rb");
        if (stream_ == nullptr) return fail(base::errno_or_eio());
        owned_ = true;
    }
    seekable_ = (S_ISREG(status_.st_mode) || S_ISBLK(status_.st_mode)) && std::fseek(stream_, 0, SEEK_CUR) == 0;
    return 0;
}

int Input::open_descriptor(int fd, const std::string& name) {
    close();
    name_ = name;
    return adopt(fd, false, nullptr);
}

int Input::rewind() {
    if (seekable_) {
        errno = 0;
        if (std::fseek(stream_, 0, SEEK_SET) != 0) return base::errno_or_eio();
        std::clearerr(stream_);
        return 0;
    }
    return rewind_after(nullptr, 0, true);
}

int Input::rewind_after(const std::uint8_t* head, std::size_t size, bool whole) {
    if (seekable_) return rewind();
    std::FILE* copy = std::tmpfile();
    if (copy == nullptr) return base::errno_or_eio();
    errno = 0;
    if (size > 0) std::fwrite(head, 1, size, copy);
    bool stopped = false;
    if (whole) {
        // At most the limit, and one byte more that tells the input goes on.
        const std::uint64_t most = limit();
        std::vector<char> buffer(Walker::kChunk);
        for (std::uint64_t copied = size; std::ferror(copy) == 0;) {
            const std::uint64_t room = copied < most ? most - copied : 1;
            const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), room));
            const std::size_t n = std::fread(buffer.data(), 1, ask, stream_);
            if (n == 0 || std::fwrite(buffer.data(), 1, n, copy) != n) break;
            if (copied >= most) {
                stopped = true;
                break;
            }
            copied += n;
        }
    }
    if (std::ferror(stream_) != 0 || std::ferror(copy) != 0 || std::fflush(copy) != 0 ||
        std::fseek(copy, 0, SEEK_SET) != 0) {
        const int e = base::errno_or_eio();
        std::fclose(copy);
        return e;
    }
    close();
    stream_ = copy;
    owned_ = true;
    seekable_ = true;
    stopped_ = stopped;
    return 0;
}

std::string Classified::size_failure() const {
    if (body_lost) return body_missing_text(stored_size, length);
    if (!has_size) return "file size missing";
    return "file size: stored " + std::to_string(stored_size) + ", computed " + std::to_string(length);
}

std::string damaged_start_text(const Classified& c) {
    if (c.first_header > 0) return not_a_header_text(c.first_header, 0);
    return "offset " + std::to_string(c.first_header) + ": header cut off";
}

namespace {

// The first header the salvage walk of `stream` finds (from where it
// stands), or a header the input's end cuts off: whether there is one,
// into `c`. Returns false on a read error (in c.error).
bool find_header(std::FILE* stream, const std::vector<std::uint8_t>* head, std::uint64_t limit, Classified& c,
                 bool ends) {
    Walker walker(stream, Reading::salvage, 0, head);
    walker.stop_at(limit);
    for (;;) {
        const Step s = walker.next();
        switch (s.kind) {
            case Step::header:
                c.kind = Kind::directory;
                c.first_header = s.offset;
                return true;
            case Step::cut_off:
                if (!ends) break;
                c.kind = Kind::directory;
                c.first_header = s.offset;
                c.cut_off = true;
                return true;
            case Step::read_error: c.error = s.error; return false;
            case Step::end:
            case Step::stopped: return true;
            default: break;
        }
    }
}

}  // namespace

Classified classify(Input& input, Forced forced) {
    Classified c;
    if (forced == Forced::directory) {
        c.kind = Kind::directory;
        return c;
    }
    // A stream that cannot seek is read from where it stands.
    if (input.seekable() && (c.error = input.rewind()) != 0) return c;
    std::FILE* f = input.stream();
    std::vector<std::uint8_t> start(static_cast<std::size_t>(std::min<std::uint64_t>(PFH_MAX_HEADER, input.limit())));
    errno = 0;
    const std::size_t n = std::fread(start.data(), 1, start.size(), f);
    if (std::ferror(f) != 0) {
        c.error = base::errno_or_eio();
        return c;
    }
    start.resize(n);
    if (n == 0) {
        if (input.seekable()) c.error = input.rewind();
        return c;  // empty
    }
    const std::int32_t h = pfh_header_length(start.data(), n);
    if (h < 0) {
        c.kind = Kind::not_pfh;
        if (input.seekable()) {
            // A header anywhere in the file makes it a directory, damaged
            // at its start.
            if (forced == Forced::none && (c.error = input.rewind()) == 0)
                find_header(f, nullptr, input.limit(), c, true);
            if (c.error == 0) c.error = input.rewind();
            return c;
        }
        // An input that cannot seek may never end: only a header within the
        // bytes read makes it a directory, and the walk goes on from them.
        if (forced == Forced::none) {
            const bool ends = n < PFH_MAX_HEADER && n < input.limit();
            std::FILE* bytes = fmemopen(start.data(), n, "rb");
            if (bytes == nullptr) {
                c.error = base::errno_or_eio();
                return c;
            }
            find_header(bytes, nullptr, ~std::uint64_t{0}, c, ends);
            std::fclose(bytes);
            // Cut short by the limit before a header was found.
            if (c.kind == Kind::not_pfh && n == input.limit() && n < PFH_MAX_HEADER) {
                const int more = std::fgetc(f);
                if (more != EOF) c.stopped_at = n;
            }
        }
        c.head = std::move(start);
        return c;
    }
    // Only a stream that begins with a header is copied whole.
    if ((c.error = input.rewind_after(start.data(), n, true)) != 0) return c;
    f = input.stream();
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) {
        c.error = base::errno_or_eio();
        return c;
    }
    c.length = static_cast<std::uint64_t>(st.st_size);
    std::array<std::uint8_t, 4> size{};
    c.has_size = pfh_get_item(PFH_ITEM_FILE_SIZE, start.data(), 4, size.data()) == 0;
    // The item is signed: a negative one, or a file too long for it, never
    // matches.
    c.stored_size = static_cast<std::int32_t>(pfh_coding::decode32(size.data()));
    c.size_matches = c.has_size && c.stored_size >= 0 && static_cast<std::uint64_t>(c.stored_size) == c.length;
    c.kind = Kind::single;
    if (forced == Forced::single || c.size_matches) return c;
    // A copy cut at the limit tells no kind by its length: its headers are
    // walked.
    if (input.stopped()) {
        c.kind = Kind::directory;
        return c;
    }
    // Nothing but one header: a single file whose body was lost, or a
    // directory of one entry.
    if (c.length == static_cast<std::uint64_t>(h)) {
        c.body_lost = body_missing(start.data(), static_cast<std::size_t>(h), c.length);
        if (!c.body_lost) c.kind = Kind::directory;
        return c;
    }
    // Another header anywhere behind the first one makes it a directory.
    errno = 0;
    if (std::fseek(f, h, SEEK_SET) != 0) {
        c.error = base::errno_or_eio();
        return c;
    }
    Walker walker(f, Reading::salvage, static_cast<std::uint64_t>(h));
    for (;;) {
        const Step s = walker.next();
        if (s.kind == Step::header) {
            c.kind = Kind::directory;
            break;
        }
        if (s.kind == Step::read_error) {
            c.error = s.error;
            return c;
        }
        if (s.kind == Step::end) break;
    }
    if ((c.error = input.rewind()) != 0) return c;
    return c;
}

}  // namespace reading
