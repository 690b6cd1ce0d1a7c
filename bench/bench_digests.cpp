// Digest throughput over one 64 MB block: CRC-32, MD5 and SHA-1. The block is the file named by
// KESTLE_BENCH_FILE when it is set (digests_vs_coreutils.sh passes the file that md5sum and
// sha1sum read), else reproducible pseudo-random bytes.
//
// CRC-32 is measured twice: the engine's own table-driven form and zlib's crc32 beside it.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>
#include <zlib.h>

#include "bench_main.h"
#include "foundation/text/crc32.h"
#include "foundation/text/md5.h"
#include "foundation/text/sha1.h"

namespace {

const std::vector<uint8_t>& Block() {
    static const std::vector<uint8_t> block = [] {
        if (const char* path = std::getenv("KESTLE_BENCH_FILE")) {
            std::ifstream in(path, std::ios::binary);
            return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::vector<uint8_t> bytes(64u << 20);
        std::mt19937 engine(1);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(engine());
        return bytes;
    }();
    return block;
}

// Runs one whole-block digest per iteration and reports the bytes it read.
template <typename Digest>
void Throughput(benchmark::State& state, Digest digest) {
    const auto& block = Block();
    for (auto _ : state) digest(block);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}

void Crc32Zlib(benchmark::State& state) {
    Throughput(state, [](const std::vector<uint8_t>& block) {
        uLong crc = crc32(0L, block.data(), static_cast<uInt>(block.size()));
        benchmark::DoNotOptimize(crc);
    });
}

void Crc32Engine(benchmark::State& state) {
    Throughput(state, [](const std::vector<uint8_t>& block) {
        uint32_t crc = Crc32_Bytes(block.data(), static_cast<int32_t>(block.size()));
        benchmark::DoNotOptimize(crc);
    });
}

void Md5(benchmark::State& state) {
    Throughput(state, [](const std::vector<uint8_t>& block) {
        Md5Context context;
        Md5_Init(&context);
        Md5_Update(&context, block.data(), block.size());
        Md5_Final(&context);
        benchmark::DoNotOptimize(context.digest);
    });
}

void Sha1(benchmark::State& state) {
    Throughput(state, [](const std::vector<uint8_t>& block) {
        Sha1Context context;
        Sha1_Reset(&context);
        Sha1_Input(&context, block.data(), block.size());
        Sha1_Result(&context);
        benchmark::DoNotOptimize(context.intermediateHash);
    });
}

BENCHMARK(Crc32Engine)->Name("crc32/kestle")->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));
BENCHMARK(Crc32Zlib)->Name("crc32/zlib")->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));
BENCHMARK(Md5)->Name("md5/kestle")->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));
BENCHMARK(Sha1)->Name("sha1/kestle")->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

} // namespace

KESTLE_BENCHMARK_MAIN()
