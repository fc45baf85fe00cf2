// finish.cc: completing a finished PFH file's header in place.
//
// The header is read with pfh_read_header, items 4 (file size), 6 (last
// modified), 11 (body offset), 9 (body checksum) and 10 (header checksum) are
// set in memory with pfh_put_item, and the header is written back over the
// old one only when every update succeeded. The header keeps its length, so
// the body does not move. Both checksums are 16-bit sums of unsigned bytes
// that wrap modulo 65536; the header's is taken with item 10 set to 0.
//
// Everything that would make the written header wrong is decided before the
// body is read: a stream whose writes go to the end of the file, a header
// whose items item access would end elsewhere than the readers do, and a
// file too long for the 32-bit signed size item.
#include "pfh/finish.h"

#include <fcntl.h>
#include <sys/types.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "pfh/coding.h"
#include "pfh/format.h"
#include "pfh/heap.h"
#include "pfh/pfh.h"

// The build asks for 64-bit file offsets on every host (cmake/platform.cmake):
// on a 32-bit host without them the size of a file over 2 GiB could not be read.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits: build with _FILE_OFFSET_BITS=64");

namespace {

constexpr std::size_t kBufferSize = 1024;
constexpr std::size_t kChunk = 1008;
constexpr off_t kLongestFile = 0x7FFFFFFF;

struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};
using HeapBlock = std::unique_ptr<std::uint8_t, FreeBlock>;

std::int16_t put16(std::uint16_t id, std::uint8_t* header, std::uint16_t value) {
    std::array<std::uint8_t, 2> b{};
    pfh_coding::encode16(b.data(), value);
    return pfh_put_item(id, header, b.size(), b.data());
}

std::int16_t put32(std::uint16_t id, std::uint8_t* header, std::uint32_t value) {
    std::array<std::uint8_t, 4> b{};
    pfh_coding::encode32(b.data(), value);
    return pfh_put_item(id, header, b.size(), b.data());
}

// True when the stream's descriptor appends every write (O_APPEND): the
// header written back would land behind the body. A stream without a
// descriptor cannot be asked, and is taken as it comes.
bool appends(std::FILE* stream) {
    const int fd = fileno(stream);
    if (fd < 0) return false;
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_APPEND) != 0;
}

}  // namespace

std::int16_t pfh_finish::complete(std::uint8_t* h, std::uint32_t file_length, std::uint32_t now, std::uint16_t body_sum,
                                  std::size_t* length) {
    int total = put32(PFH_ITEM_FILE_SIZE, h, file_length);
    total += put32(PFH_ITEM_LAST_MODIFIED, h, now);
    *length = static_cast<std::size_t>(pfh_find_item(PFH_ITEM_END, h + 2) - h) + 1;
    total += put16(PFH_ITEM_BODY_OFFSET, h, static_cast<std::uint16_t>(*length));
    total += put16(PFH_ITEM_BODY_CHECKSUM, h, body_sum);
    total += put16(PFH_ITEM_HEADER_CHECKSUM, h, 0);
    total += put16(PFH_ITEM_HEADER_CHECKSUM, h, pfh_format::byte_sum(h, *length));
    return static_cast<std::int16_t>(total);
}

std::uint32_t pfh_finish::now() { return clock_seconds(static_cast<std::int64_t>(std::time(nullptr))); }

std::int16_t pfh_finish_header(std::FILE* stream) {
    if (appends(stream) || std::fseek(stream, 0, SEEK_SET) != 0) return -1;
    HeapBlock buffer(static_cast<std::uint8_t*>(pfh_heap::take(kBufferSize)));
    if (!buffer) return -1;
    HeapBlock header(pfh_read_header(stream, nullptr));
    if (!header) return -1;
    std::uint8_t* h = header.get();
    // The readers end the header only at three zero bytes, item access at the
    // first item with id 0: an id-0 item with data in front of the
    // terminator would give a body offset that no reader agrees with.
    if (pfh_format::stray_end_item(h, PFH_MAX_HEADER) != 0) return -1;

    if (fseeko(stream, 0, SEEK_END) != 0) return -1;
    const off_t file_length = ftello(stream);
    if (file_length < 0 || file_length > kLongestFile) return -1;  // item 4 is 32-bit signed
    // The time is taken before the body is read, the header's length H from
    // the terminator; the completion below finds the same H.
    const std::uint32_t now = pfh_finish::now();
    const std::size_t body_at = static_cast<std::size_t>(pfh_find_item(PFH_ITEM_END, h + 2) - h) + 1;

    if (std::fseek(stream, static_cast<long>(body_at), SEEK_SET) != 0) return -1;
    std::uint16_t body_sum = 0;
    for (;;) {
        const std::size_t n = std::fread(buffer.get(), 1, kChunk, stream);
        body_sum = pfh_format::byte_sum(buffer.get(), n, body_sum);
        if (std::feof(stream) != 0) break;
        if (n < kChunk) return -1;  // a read error: the sum would be wrong
    }
    buffer.reset();
    std::size_t length = 0;
    const std::int16_t total = pfh_finish::complete(h, static_cast<std::uint32_t>(file_length), now, body_sum, &length);
    if (total != 0) return total;

    // Write the header back; a failure here is reported, not hidden. The
    // stream's error state tells of a write that failed inside the stream.
    const bool had_error = std::ferror(stream) != 0;
    if (std::fseek(stream, 0, SEEK_SET) != 0 || std::fwrite(h, 1, length, stream) != length ||
        std::fflush(stream) != 0 || (!had_error && std::ferror(stream) != 0)) {
        return -1;
    }
    return 0;
}
