// A whole game saved into a buffer and loaded back from it: one running room holding 10,000
// instances of one object, each with 20 number variables, as game_save_buffer writes it and as the
// next frame's load reads it (the whole container read and checked first, then the room and its
// instances replaced). One item is one instance; the bytes are the container's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_package.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "objects/instances/instance.h"
#include "objects/saves/game_save.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"

namespace {

constexpr int32_t kInstances = 10000;
constexpr int32_t kVariables = 20;

// The package (one object, one room) and the running room with its instances, made once.
void MakeGame() {
    static bool made = false;
    if (made) return;
    made = true;
    Bench_LoadPackage("gen8 {\n rooms 1\n}\nobject obj_a {\n}\nroom \"rm\" {\n}\n", "bench_game_save");
    std::vector<int32_t> ids;
    for (int32_t v = 0; v < kVariables; ++v) ids.push_back(Variable_FindOrAdd(("var" + std::to_string(v)).c_str()));
    auto* room = new CRoom();
    g_Rooms.running.rooms.assign(1, room);
    Room_SetCurrent(room);
    for (int32_t i = 0; i < kInstances; ++i) {
        auto* instance = new CInstance(static_cast<float>(i % 640), static_cast<float>(i / 640), 100001 + i, 0, true);
        room->AddInstance(instance);
        for (int32_t v = 0; v < kVariables; ++v) RValue_SetReal(instance->GetSlot(ids[static_cast<size_t>(v)]), i + v * 0.5);
    }
}

void SaveToBuffer(benchmark::State& state) {
    MakeGame();
    IBuffer buffer(1 << 20, BUFFER_GROW, 1);
    for (auto _ : state) {
        buffer.Seek(BUFFER_SEEK_START, 0);
        if (!Game_WriteSave(&buffer)) state.SkipWithError("the save failed");
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
    state.SetBytesProcessed(state.iterations() * buffer.position);
}

void LoadFromBuffer(benchmark::State& state) {
    MakeGame();
    const int32_t index = Buffer_Create(1 << 20, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_Get(index);
    Game_WriteSave(buffer);
    const int64_t bytes = buffer->position;
    for (auto _ : state) {
        Game_QueueLoadBuffer(index);
        if (!Game_LoadQueued() || Room_Current() == nullptr || Room_Current()->m_active.count != kInstances)
            state.SkipWithError("the load failed");
        // The replaced instances go as the collector would take them, outside the timing.
        state.PauseTiming();
        GC_CollectFull();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
    state.SetBytesProcessed(state.iterations() * bytes);
}

} // namespace

BENCHMARK(SaveToBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFromBuffer)->Unit(benchmark::kMillisecond);

KESTLE_BENCHMARK_MAIN()
