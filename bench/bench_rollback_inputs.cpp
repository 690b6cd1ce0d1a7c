// The rollback input blocks, each beside the plainest code doing the same work in the same run:
// - `CollectLocalInput`: this machine's block packed from the twelve default definitions, beside
//   `PlainKeyLoop`, which reads the same twelve keys with `IO_KeyDown` and sets the same bits;
// - `SplitAndBuild`: four players' blocks split and each player's struct of 36 members built from
//   them, beside `PlainStructs`, four new structs each given the same 36 numbers by
//   `CVObjectBase::SetMemberReal`. One item is one player.
// The struct benchmarks run a fixed number of iterations: the structs they make are not collected.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "rollback/input_blocks.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "script/gc/object_base.h"
#include "script/structs/struct_builders.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"

namespace {

constexpr int32_t kDefaultKeys[12] = {87, 65, 83, 68, 90, 88, 67, 32, 38, 37, 40, 39};
constexpr int32_t kPlayers = 4;
constexpr int64_t kStructIterations = 20000;

// The defaults, with three of their keys held.
void HoldSomeKeys() {
    Rollback_ResetGlobals();
    Rollback_InstallDefaultInputs();
    for (int32_t key : {87, 32, 39}) IO_OnKeyDown(key, false);
    IO_Update();
}

void CollectLocalInput(benchmark::State& state) {
    HoldSomeKeys();
    Rollback_SizeInputBlocks(1);
    for (auto _ : state) {
        const InputBuffer& block = Rollback_CollectLocalInput();
        benchmark::DoNotOptimize(block.data()[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void PlainKeyLoop(benchmark::State& state) {
    HoldSomeKeys();
    uint8_t block[2];
    for (auto _ : state) {
        std::memset(block, 0, sizeof block);
        for (int32_t bit = 0; bit < 12; ++bit)
            if (IO_KeyDown(kDefaultKeys[bit])) block[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7));
        benchmark::DoNotOptimize(block[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void SplitAndBuild(benchmark::State& state) {
    MemoryManager_EnablePools();
    HoldSomeKeys();
    Rollback_SizeInputBlocks(kPlayers);
    InputBuffer& frame = Rollback_GetFrameInputs();
    for (int32_t i = 0; i < frame.size; ++i) frame.data()[i] = static_cast<uint8_t>(0x5A ^ (i * 37));
    RValue result;
    for (auto _ : state) {
        Rollback_SplitFrameInputs();
        for (int32_t player = 0; player < kPlayers; ++player) {
            Rollback_BuildInputStruct(&result, player, false);
            benchmark::DoNotOptimize(result.obj);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPlayers);
}

void PlainStructs(benchmark::State& state) {
    MemoryManager_EnablePools();
    HoldSomeKeys();
    std::vector<std::string> names;
    for (const InputDefinition& definition : Rollback_Globals().definitions.list) {
        names.push_back(definition.label);
        names.push_back(definition.pressed);
        names.push_back(definition.released);
    }
    RValue result;
    for (auto _ : state) {
        for (int32_t player = 0; player < kPlayers; ++player) {
            CVObjectBase* object = PlainStruct_New(&result);
            for (size_t i = 0; i < names.size(); ++i)
                object->SetMemberReal(names[i].c_str(), static_cast<double>(i & 1), kStructMemberAttributes);
            benchmark::DoNotOptimize(result.obj);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPlayers);
}

} // namespace

BENCHMARK(CollectLocalInput);
BENCHMARK(PlainKeyLoop);
BENCHMARK(SplitAndBuild)->Iterations(BenchIterations(kStructIterations));
BENCHMARK(PlainStructs)->Iterations(BenchIterations(kStructIterations));
KESTLE_BENCHMARK_MAIN()
