// Typed buffer writes and reads: 10 million values of every type in every kind, through the
// buffer's own slots (`IBuffer::Write` and `IBuffer::Read`, one value at a time, as the built-ins
// call them), beside memcpy of the same number of bytes. Fast buffers take bytes only, so they are
// measured with type 1 alone. Wrap buffers are 1 MB, so the stream wraps many times; grow buffers
// start empty and grow as they go. A gigabyte fill of wrap buffers from 1 byte to 1 MB shows
// that a fill's work follows the buffer, not the laps it runs round it.
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>

#include "bench_main.h"
#include "data/buffer/buffer.h"
#include "foundation/memory/memory_manager.h"

namespace {

// 10 million values a pass (ten thousand in a check run, bench_main.h).
const int64_t kValues = BenchCount(10'000'000, 10'000);
constexpr int32_t kWrapBytes = 1 << 20;
const char* const kTypeNames[] = {"", "u8", "s8", "u16", "s16", "u32", "s32", "f16", "f32", "f64", "bool", "string", "u64", "text"};
const char* const kKindNames[] = {"fixed", "grow", "wrap", "fast", "vertex"};

// The bytes a value takes: texts are "abcdefg" (8 bytes with the NUL, 7 without).
int32_t StoredBytes(int32_t type) {
    if (type == BUFFER_STRING) return 8;
    if (type == BUFFER_TEXT) return 7;
    return Buffer_TypeSize(type);
}

BufferValue ValueFor(int32_t type, int64_t i) {
    switch (type) {
    case BUFFER_F16:
    case BUFFER_F32:
    case BUFFER_F64:
        return BufferValue_FromReal(type, static_cast<double>(i) * 0.25);
    case BUFFER_STRING:
    case BUFFER_TEXT:
        return BufferValue_FromText(type, "abcdefg");
    default:
        return BufferValue_FromInteger(type, i);
    }
}

IBuffer* MakeBuffer(int32_t kind, int32_t type) {
    int64_t bytes = kValues * StoredBytes(type);
    int32_t size = kind == BUFFER_WRAP ? kWrapBytes : kind == BUFFER_GROW ? 0 : static_cast<int32_t>(bytes);
    if (kind == BUFFER_FAST) return new Buffer_Fast(size, 1);
    return new Buffer_Standard(size, kind, 1);
}

void Write(benchmark::State& state) {
    int32_t kind = static_cast<int32_t>(state.range(0));
    int32_t type = static_cast<int32_t>(state.range(1));
    state.SetLabel(std::string(kKindNames[kind]) + " " + kTypeNames[type]);
    for (auto _ : state) {
        state.PauseTiming();
        IBuffer* buffer = MakeBuffer(kind, type);
        state.ResumeTiming();
        for (int64_t i = 0; i < kValues; ++i) {
            int32_t code = buffer->Write(type, ValueFor(type, i));
            benchmark::DoNotOptimize(code);
        }
        state.PauseTiming();
        delete buffer;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * kValues * StoredBytes(type));
}

void Read(benchmark::State& state) {
    int32_t kind = static_cast<int32_t>(state.range(0));
    int32_t type = static_cast<int32_t>(state.range(1));
    state.SetLabel(std::string(kKindNames[kind]) + " " + kTypeNames[type]);
    IBuffer* buffer = MakeBuffer(kind, type);
    // Texts of type 13 are read up to a NUL like type 11, so they are read back from type-11 data.
    int32_t written = type == BUFFER_TEXT ? BUFFER_STRING : type;
    for (int64_t i = 0; i < kValues; ++i) buffer->Write(written, ValueFor(written, i));
    RValue value;
    RValue_InitUndefined(&value);
    for (auto _ : state) {
        buffer->Seek(BUFFER_SEEK_START, 0);
        for (int64_t i = 0; i < kValues; ++i) {
            int32_t code = buffer->Read(type, &value);
            benchmark::DoNotOptimize(code);
            benchmark::DoNotOptimize(value.i64);
        }
    }
    RValue_SetUndefined(&value);
    delete buffer;
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * kValues * StoredBytes(written));
}

// The floor: one memcpy of the bytes that 10 million values of the size take.
void Memcpy(benchmark::State& state) {
    int32_t bytesPerValue = static_cast<int32_t>(state.range(0));
    size_t bytes = static_cast<size_t>(kValues) * static_cast<size_t>(bytesPerValue);
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    state.SetLabel(std::to_string(bytesPerValue) + " bytes a value");
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void WrapFill(benchmark::State& state) {
    static const auto kFillBytes = static_cast<int32_t>(BenchCount(1'000'000'000, 1'000'000));
    int32_t size = static_cast<int32_t>(state.range(0));
    int32_t type = static_cast<int32_t>(state.range(1));
    state.SetLabel(std::to_string(size) + " bytes, " + kTypeNames[type]);
    Buffer_Standard buffer(size, BUFFER_WRAP, 4);
    BufferValue value = ValueFor(type, 0x01020304);
    for (auto _ : state) {
        buffer.Fill(1, kFillBytes, type, value, 0, true);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kFillBytes});
}

void TypesAndKinds(benchmark::internal::Benchmark* bench) {
    for (int kind : {BUFFER_FIXED, BUFFER_GROW, BUFFER_WRAP, BUFFER_VERTEX}) {
        for (int type = BUFFER_U8; type <= BUFFER_TEXT; ++type) bench->Args({kind, type});
    }
    bench->Args({BUFFER_FAST, BUFFER_U8});
}

} // namespace

BENCHMARK(Write)->Apply(TypesAndKinds)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(Read)->Apply(TypesAndKinds)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(WrapFill)
    ->ArgsProduct({{1, 7, 4096, 1 << 20}, {BUFFER_U8, BUFFER_U32, BUFFER_STRING}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

int main(int argc, char** argv) {
    MemoryManager_EnablePools();
    return RunBenchmarks(argc, argv);
}
