// Benchmarks of the library's hot paths: reading headers back to back (from
// a file and from memory), finding items, and the text form of items.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "pfh/format.h"
#include "pfh/pfh.h"
#include "tests/pfh_bytes.h"

namespace {

// pfh_next_header over 8 MB of headers of one length, as pfhsplit reads them.
void BM_NextHeader(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    const std::string h = pfh_bytes::header_of_length(length);
    std::string all;
    while (all.size() < (8u << 20)) all += h;
    std::FILE* f = std::tmpfile();
    std::fwrite(all.data(), 1, all.size(), f);
    for (auto _ : state) {
        std::rewind(f);
        std::int16_t len = 0;
        while (std::uint8_t* b = pfh_next_header(f, &len)) std::free(b);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
    std::fclose(f);
}
BENCHMARK(BM_NextHeader)->Arg(100)->Arg(300)->Arg(30000);

// pfh_next_header over 8 MB of 300-byte headers in a stream over memory: the
// reader's own cost, without the system calls of a file stream (each read,
// and each tell or seek that reaches the system). Bytes and headers per
// second; pfhsplit needs 200 MB within 1.3 times the time of plain reads and
// writes of the same bytes.
void BM_NextHeaderMemoryStream(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    const std::string h = pfh_bytes::header_of_length(length);
    std::string all;
    while (all.size() < (8u << 20)) all += h;
    std::FILE* f = fmemopen(all.data(), all.size(), "rb");
    if (f == nullptr) {
        state.SkipWithError("fmemopen failed");
        return;
    }
    for (auto _ : state) {
        std::rewind(f);
        std::int16_t len = 0;
        while (std::uint8_t* b = pfh_next_header(f, &len)) std::free(b);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (all.size() / length)));
    std::fclose(f);
}
BENCHMARK(BM_NextHeaderMemoryStream)->Arg(300);

// Finding the last item of a header of 30 items.
void BM_FindItem(benchmark::State& state) {
    std::string h(pfh_format::kMagic.begin(), pfh_format::kMagic.end());
    for (int id = 1; id <= 30; ++id) h += std::string{static_cast<char>(id), 0, 4, 1, 2, 3, 4};
    h += std::string(3, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(h.data());
    for (auto _ : state) benchmark::DoNotOptimize(pfh_find_item(30, p + 2));
}
BENCHMARK(BM_FindItem);

void BM_ItemText(benchmark::State& state) {
    const std::uint16_t id = static_cast<std::uint16_t>(state.range(0));
    const std::uint8_t data[85] = {0x00, 0xA6, 0xCE, 0x12};
    char out[PFH_TEXT_SIZE];
    for (auto _ : state) {
        pfh_item_text(id, id == 0x30 ? 85 : 4, data, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ItemText)->Arg(1)->Arg(5)->Arg(0x30);  // hex number, time, dump

}  // namespace

BENCHMARK_MAIN();
