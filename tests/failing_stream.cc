// failing_stream.cc: a memory stream whose reads fail on demand.
#include "tests/failing_stream.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>

namespace {

// The state of one stream. It holds its own copy of the bytes, so writes leave the string given to
// open unchanged until cookie_close fills contents.
struct Cookie {
    std::string bytes;
    failing_stream::Faults faults;
    std::string* contents = nullptr;
    long pos = 0;
};

ssize_t cookie_read(void* c, char* buf, size_t size) {
    auto* k = static_cast<Cookie*>(c);
    const long end = static_cast<long>(k->bytes.size());
    long n = static_cast<long>(size);
    if (k->pos + n > end) n = end - k->pos;
    // cookie_seek allows a position behind the end; a read there gives 0 bytes, which stdio takes
    // as the end of the file.
    if (n < 0) n = 0;
    const long fail = k->faults.fail_offset;
    // With fail_offset 10 and pos 4, a read of 20 bytes delivers 6 and moves pos to 10; the next
    // read has nothing before the fault and fails. Only that failing read uses up one of
    // fail_count, and a negative count is not lowered.
    if (k->faults.fail_count != 0 && fail >= k->pos && fail < k->pos + static_cast<long>(size) && fail < end) {
        const long before = fail - k->pos;
        if (before > 0) {
            std::memcpy(buf, k->bytes.data() + k->pos, static_cast<size_t>(before));
            k->pos += before;
            return before;
        }
        if (k->faults.fail_count > 0) --k->faults.fail_count;
        errno = EIO;
        return -1;
    }
    std::memcpy(buf, k->bytes.data() + k->pos, static_cast<size_t>(n));
    k->pos += n;
    return n;
}

ssize_t cookie_write(void* c, const char* buf, size_t size) {
    auto* k = static_cast<Cookie*>(c);
    if (!k->faults.writable || (k->faults.write_fail_offset >= 0 && k->pos >= k->faults.write_fail_offset)) {
        errno = EIO;
        return -1;
    }
    // With write_fail_offset 10 and pos 8, a write of 5 bytes is cut to 2, and the next one finds
    // pos at 10.
    if (k->faults.write_fail_offset >= 0 && k->pos + static_cast<long>(size) > k->faults.write_fail_offset) {
        size = static_cast<size_t>(k->faults.write_fail_offset - k->pos);
    }
    const auto at = static_cast<std::size_t>(k->pos);
    // After a seek past the end, growing the string fills the gap with zero bytes.
    if (k->bytes.size() < at + size) k->bytes.resize(at + size);
    k->bytes.replace(at, size, buf, size);
    k->pos += static_cast<long>(size);
    return static_cast<ssize_t>(size);
}

int cookie_seek(void* c, off64_t* offset, int whence) {
    auto* k = static_cast<Cookie*>(c);
    long base = 0;
    if (whence == SEEK_CUR) base = k->pos;
    if (whence == SEEK_END) base = static_cast<long>(k->bytes.size());
    const long target = base + static_cast<long>(*offset);
    if (target < 0) return -1;
    k->pos = target;
    *offset = target;
    return 0;
}

int cookie_close(void* c) {
    auto* k = static_cast<Cookie*>(c);
    // contents is written only here, so the string it points to must outlive the stream.
    if (k->contents != nullptr) *k->contents = k->bytes;
    delete k;
    return 0;
}

}  // namespace

std::FILE* failing_stream::open(const std::string& bytes, Faults faults, std::string* contents) {
    auto* cookie = new Cookie{bytes, faults, contents};
    cookie_io_functions_t io{};
    io.read = cookie_read;
    io.write = cookie_write;
    io.seek = cookie_seek;
    io.close = cookie_close;
    std::FILE* f = fopencookie(cookie, "r+b", io);
    if (f == nullptr) {
        // No stream took over the cookie, so cookie_close will not run to delete it.
        delete cookie;
        return nullptr;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}
