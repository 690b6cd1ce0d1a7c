// The argument readers on every argument of every built-in call, and the text-to-number parsing
// under them. One item is one read. The C library's strtod and strtoll parse the same texts beside
// ours for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "script/builtins/argument_readers.h"
#include "script/values/ref_string.h"
#include "script/values/scratch_arena.h"
#include "script/values/text_to_number.h"

namespace {

// The payload goes in through i64 as raw bits, so this suits integer kinds alone; Arguments builds
// real numbers and strings through their own makers.
RValue Plain(uint32_t kind, int64_t bits) {
    RValue v;
    v.i64 = bits;
    v.flags = 0;
    v.kind = kind;
    return v;
}

// Eight arguments of one kind, read in turn.
std::vector<RValue> Arguments(uint32_t kind) {
    std::vector<RValue> arguments;
    for (int i = 0; i < 8; ++i) {
        // Numbers run 1, 4.25, 7.5 up to 23.75, so the integer reader meets fractions as well as
        // whole values. The default case gives 0, 7, 14 up to 49.
        switch (kind) {
        case KIND_NUMBER:
            arguments.push_back(RValue_Number(i * 3.25 + 1));
            break;
        case KIND_STRING: {
            RValue text;
            // Even places hold a whole number and odd places a fraction, so a pass over the eight
            // arguments parses four texts of each form.
            RValue_InitString(&text, i % 2 == 0 ? "12345" : "0.125");
            arguments.push_back(text);
            break;
        }
        default:
            arguments.push_back(Plain(kind, i * 7));
            break;
        }
    }
    return arguments;
}

// The reader is a template parameter because the readers differ in return type; each takes the
// argument array and an index.
template <typename Read>
void ReadEach(benchmark::State& state, uint32_t kind, Read read) {
    // Pools are switched on before the arguments are made, and both steps stay outside the timed
    // loop.
    MemoryManager_EnablePools();
    std::vector<RValue> arguments = Arguments(kind);
    for (auto _ : state) {
        for (int32_t i = 0; i < 8; ++i) benchmark::DoNotOptimize(read(arguments.data(), i));
        // Runs after all eight results have been consumed, so scratch memory cannot pile up from
        // pass to pass. It is timed for every reader, spread over eight reads.
        Scratch_Reset();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 8);
}

void BM_ArgGetInt32_Number(benchmark::State& state) { ReadEach(state, KIND_NUMBER, ArgGetInt32); }
void BM_ArgGetInt32_Int32(benchmark::State& state) { ReadEach(state, KIND_INT32, ArgGetInt32); }
void BM_ArgGetReal_Number(benchmark::State& state) { ReadEach(state, KIND_NUMBER, ArgGetReal); }
void BM_ArgGetReal_Int64(benchmark::State& state) { ReadEach(state, KIND_INT64, ArgGetReal); }
void BM_ArgGetBool_Number(benchmark::State& state) { ReadEach(state, KIND_NUMBER, ArgGetBool); }
void BM_ArgGetReal_NumericText(benchmark::State& state) { ReadEach(state, KIND_STRING, ArgGetReal); }
void BM_ArgGetString_String(benchmark::State& state) { ReadEach(state, KIND_STRING, ArgGetString); }
void BM_ArgGetString_Number(benchmark::State& state) { ReadEach(state, KIND_NUMBER, ArgGetString); }
BENCHMARK(BM_ArgGetInt32_Number);
BENCHMARK(BM_ArgGetInt32_Int32);
BENCHMARK(BM_ArgGetReal_Number);
BENCHMARK(BM_ArgGetReal_Int64);
BENCHMARK(BM_ArgGetBool_Number);
BENCHMARK(BM_ArgGetReal_NumericText);
BENCHMARK(BM_ArgGetString_String);
BENCHMARK(BM_ArgGetString_Number);

// A mix of signs, exponents, leading spaces, trailing letters, hex, a text with no number and the
// smallest normal double. The item counts below repeat the length, 10, by hand, so a change here
// must change them too.
const char* const kRealTexts[] = {"12",     "-3.75",  "1e10",         "0.1",   "  42abc",
                                  "123456.789", "6.02214076e23", "0x1F", "abc", "2.2250738585072014e-308"};
// Includes a value past 32 bits, the lowest int64 and a text with no digits. The length, 8, is
// likewise repeated in the item counts.
const char* const kIntegerTexts[] = {"12", "-375", "  9876543210", "0", "42abc", "-9223372036854775808", "x", "7"};

void BM_String_TryReal(benchmark::State& state) {
    for (auto _ : state)
        for (const char* text : kRealTexts) {
            double value;
            benchmark::DoNotOptimize(String_TryReal(text, &value));
            // The parsed value is consumed as well as the result, so the compiler cannot drop the
            // store through the pointer.
            benchmark::DoNotOptimize(value);
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10);
}

void BM_Strtod(benchmark::State& state) {
    for (auto _ : state)
        for (const char* text : kRealTexts) {
            char* end;
            benchmark::DoNotOptimize(std::strtod(text, &end));
            benchmark::DoNotOptimize(end);
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10);
}

void BM_String_TryInt64(benchmark::State& state) {
    for (auto _ : state)
        for (const char* text : kIntegerTexts) {
            int64_t value;
            benchmark::DoNotOptimize(String_TryInt64(text, &value));
            benchmark::DoNotOptimize(value);
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 8);
}

void BM_Strtoll(benchmark::State& state) {
    for (auto _ : state)
        for (const char* text : kIntegerTexts) {
            char* end;
            // Base 10 is fixed, so no prefix is looked for; "42abc" gives 42 and leaves end at the
            // "a".
            benchmark::DoNotOptimize(std::strtoll(text, &end, 10));
            benchmark::DoNotOptimize(end);
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 8);
}

BENCHMARK(BM_String_TryReal);
BENCHMARK(BM_Strtod);
BENCHMARK(BM_String_TryInt64);
BENCHMARK(BM_Strtoll);

} // namespace

KESTLE_BENCHMARK_MAIN()
