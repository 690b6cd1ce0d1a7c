// The saved-state checksum (Fletcher-32 as rollback peers compute it) against zlib's adler32 over
// the same buffers of random bytes: 4 KiB (a small game's state), 64 KiB and 1 MiB.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include <zlib.h>

#include "bench_main.h"
#include "rollback/core/fletcher32.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t length) {
    std::mt19937 random(130);
    std::vector<uint8_t> data(length);
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    return data;
}

void Fletcher(benchmark::State& state) {
    const auto length = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> data = RandomBytes(length);
    for (auto _ : state) benchmark::DoNotOptimize(Fletcher32(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}

void Adler(benchmark::State& state) {
    const auto length = static_cast<uInt>(state.range(0));
    const std::vector<uint8_t> data = RandomBytes(length);
    for (auto _ : state) benchmark::DoNotOptimize(adler32(1L, data.data(), length));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}

BENCHMARK(Fletcher)->Name("checksum/fletcher32")->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(Adler)->Name("checksum/adler32")->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);

} // namespace

KESTLE_BENCHMARK_MAIN()
