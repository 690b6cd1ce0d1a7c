// CRC-32 throughput of the engine's table-driven register against zlib's crc32, over the same
// buffers: a 1 MB block (buffer checksums) and 16-byte keys (data-structure map keys).
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include <zlib.h>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/crc32.h"

namespace {

// The fixed seed gives both benchmarks identical bytes for a given length; only the low 8 bits of
// each 32-bit draw are kept.
std::vector<uint8_t> RandomBytes(size_t length) {
    std::mt19937 random(1);
    std::vector<uint8_t> data(length);
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    return data;
}

void Engine(benchmark::State& state) {
    MemoryManager_EnablePools();
    // Runs before the timed loop, so building the table is not counted in the throughput.
    Crc32_InitTable();
    auto length = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> data = RandomBytes(static_cast<size_t>(length) * 64);
    size_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Crc32_Bytes(data.data() + offset, length));
        // Steps one block at a time and wraps at 63 blocks, so a read never passes the end: with
        // length 16 the offsets run 0, 16, up to 992, then 1008 % 1008 gives 0. A length of 0
        // would divide by zero.
        offset = (offset + static_cast<size_t>(length)) % (data.size() - static_cast<size_t>(length));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

void Zlib(benchmark::State& state) {
    auto length = static_cast<uInt>(state.range(0));
    std::vector<uint8_t> data = RandomBytes(static_cast<size_t>(length) * 64);
    size_t offset = 0;
    for (auto _ : state) {
        // Zero is zlib's starting value, so each block is a separate checksum, not a continuation.
        benchmark::DoNotOptimize(crc32(0L, data.data() + offset, length));
        offset = (offset + length) % (data.size() - length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

BENCHMARK(Engine)->Name("crc32/engine")->Arg(16)->Arg(1 << 20);
BENCHMARK(Zlib)->Name("crc32/zlib")->Arg(16)->Arg(1 << 20);

} // namespace

KESTLE_BENCHMARK_MAIN()
