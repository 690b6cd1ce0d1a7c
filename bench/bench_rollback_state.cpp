// A rollback save and load beside a plain memcpy of the state's bytes. The room: managed instances
// of 20 variables each (16 numbers, two strings, an array of eight numbers and a struct of two
// members). The save is what the synchroniser does for a frame: the game's listener saves the whole
// state (frame, instances, input block, random generator) and the blob is checksummed, then freed
// when the ring lets it go. The load puts a saved state back over live instances that have moved on
// since: each round moves every instance a frame (two of its numbers changed and, in every tenth,
// an element of its array and a member of its struct), saves, moves on a frame and loads the
// state saved (only the load is timed). Rooms of 100 and of 1,000 instances (the first argument); one
// item is one instance, the bytes are the blob's. The second argument, the variables each instance
// holds (20, or 0 for the record alone), lets the instructions of a variable be told apart.
//
// Each round calls one of SaveRound, LoadRound and CopyRound, so that callgrind can count one
// round of each (bench/rollback_figures.sh, KESTLE_BENCH_COUNT=instructions).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_package.h"
#include "foundation/random_well512.h"
#include "objects/instances/instance.h"
#include "rollback/core/fletcher32.h"
#include "rollback/input_blocks.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/session_listener.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

constexpr int32_t kVariables = 20;

std::vector<int32_t> VariableIds() {
    std::vector<int32_t> ids;
    for (int32_t v = 0; v < kVariables; ++v) ids.push_back(Variable_FindOrAdd(("var" + std::to_string(v)).c_str()));
    return ids;
}

// The package and a running room of `count` managed instances of `variables` variables (20 or 0),
// made anew for each size, with two players' input blocks.
void MakeRoom(int32_t count, int32_t variables) {
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        Bench_LoadPackage("gen8 {\n rooms 1\n}\nobject obj_a {\n managed 1\n}\nroom \"rm\" {\n}\n", "bench_rollback_state");
        Rollback_InstallDefaultInputs();
        Rollback_SizeInputBlocks(2);
        // Past the first frame, whose state a save also prints.
        Rollback_Globals().currentFrame = 5;
    }
    static CRoom* room = nullptr;
    static int32_t made = -1;
    static int32_t madeVariables = -1;
    if (made == count && madeVariables == variables) return;
    if (room != nullptr) {
        while (room->m_active.first != nullptr) room->RemoveInstance(room->m_active.first, true);
        GC_CollectFull();
    }
    made = count;
    madeVariables = variables;
    const std::vector<int32_t> ids = VariableIds();
    room = new CRoom();
    g_Rooms.running.rooms.assign(1, room);
    Room_SetCurrent(room);
    for (int32_t i = 0; i < count; ++i) {
        auto* instance = new CInstance(static_cast<float>(i % 640), static_cast<float>(i / 640), 100001 + i, 0, true);
        instance->m_instanceFlags |= INSTANCE_MANAGED;
        room->AddInstance(instance);
        if (variables == 0) continue;
        for (int32_t v = 0; v < kVariables - 4; ++v)
            RValue_SetReal(instance->GetSlot(ids[static_cast<size_t>(v)]), i + v * 0.5);
        RValue_SetString(instance->GetSlot(ids[16]), "player");
        RValue_SetString(instance->GetSlot(ids[17]), "a longer text a game might keep");
        RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
        for (int32_t k = 0; k < 8; ++k) {
            RValue item = RValue_Number(k);
            RefDynamicArray_Push(array, &item);
        }
        RValue_SetArray(instance->GetSlot(ids[18]), array);
        RValue* slot = instance->GetSlot(ids[19]);
        RValue_SetUndefined(slot);
        CVObjectBase* s = RValue_NewStruct(slot);
        slot->flags = 0;
        InitPlainObject(&s);
        s->SetMemberReal("hp", 10.0, ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
        s->SetMemberString("name", "struct", ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
    }
}

// One frame of the game: every instance moves and changes two numbers; every tenth also an element
// of its array and a member of its struct.
void MoveOneFrame(int32_t variables) {
    static const std::vector<int32_t> ids = VariableIds();
    int32_t n = 0;
    for (CInstance* instance = Room_Current()->m_active.first; instance != nullptr; instance = instance->m_roomNext, ++n) {
        instance->i_x += 1.0f;
        instance->i_y += 0.5f;
        if (variables == 0) continue;
        RValue_SetReal(instance->GetSlot(ids[0]), instance->GetSlot(ids[0])->real + 1.0);
        RValue_SetReal(instance->GetSlot(ids[1]), instance->GetSlot(ids[0])->real * 2.0);
        if (n % 10 != 0) continue;
        RValue_SetReal(&instance->GetSlot(ids[18])->arr->m_items[3], n);
        CVObjectBase* s = instance->GetSlot(ids[19])->obj;
        s->SetMemberReal("hp", 9.0, ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
    }
}

struct Blob {
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    int32_t* ids = nullptr;
    int32_t idsBytes = 0;
};

void Free(Blob& blob) {
    SessionListener* listener = Rollback_GetSessionListener();
    if (blob.bytes != nullptr) listener->FreeState(blob.bytes);
    if (blob.ids != nullptr) listener->FreeState(blob.ids);
    blob = Blob{};
}

// What the synchroniser does to save a frame: the state from the game's listener, its checksum, and
// the oldest state of the ring freed.
uint32_t Save(Blob& ringSlot) {
    Free(ringSlot);
    Rollback_GetSessionListener()->SaveState(&ringSlot.bytes, &ringSlot.size, &ringSlot.ids, &ringSlot.idsBytes);
    return Fletcher32(ringSlot.bytes, static_cast<size_t>(ringSlot.size));
}

// The rounds the benchmarks time, apart from the preparations.
[[gnu::noinline]] uint32_t SaveRound(Blob& ringSlot) { return Save(ringSlot); }

bool Load(const Blob& blob) {
    return Rollback_GetSessionListener()->LoadState(blob.bytes, blob.size, blob.ids);
}

[[gnu::noinline]] bool LoadRound(const Blob& blob) { return Load(blob); }

[[gnu::noinline]] void CopyRound(uint8_t* to, const uint8_t* from, size_t size) {
    std::memcpy(to, from, size);
    benchmark::ClobberMemory();
}

// A ring of ten states, as the synchroniser keeps.
struct Ring {
    Blob slots[10];
    int next = 0;
    ~Ring() {
        for (Blob& slot : slots) Free(slot);
    }
};

void SaveWithChecksum(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    MakeRoom(count, static_cast<int32_t>(state.range(1)));
    Ring ring;
    // The ring full first: a save then takes the place of the oldest, as in a running session.
    for (Blob& slot : ring.slots) Save(slot);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveRound(ring.slots[ring.next]));
        ring.next = (ring.next + 1) % 10;
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ring.slots[0].size));
}

// A rollback's load: a state saved a frame ago is put back over instances that have moved on, as
// the synchroniser does after a late input, the state saved after the load before (so that what
// that load made is what the state names).
void LoadOverTheLiveInstances(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    const auto variables = static_cast<int32_t>(state.range(1));
    MakeRoom(count, variables);
    Blob saved;
    auto round = [&](bool timed) {
        MoveOneFrame(variables);
        Save(saved);
        MoveOneFrame(variables);
        if (!timed) return Load(saved);
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = LoadRound(saved);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return loaded;
    };
    // Two rounds first: the room's arrays and structs are then those loads made.
    round(false);
    round(false);
    int64_t loads = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(round(true));
        // What a load replaces is garbage; a game's frame collects it.
        if (++loads % 64 == 0) GC_CollectFull();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(saved.size));
    Free(saved);
}

void CopyOfTheSameBytes(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    MakeRoom(count, static_cast<int32_t>(state.range(1)));
    Blob blob;
    Save(blob);
    const auto size = static_cast<size_t>(blob.size);
    std::vector<uint8_t> copy(size);
    for (auto _ : state) CopyRound(copy.data(), blob.bytes, size);
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    Free(blob);
}

} // namespace

BENCHMARK(SaveWithChecksum)->Args({100, 20})->Args({1000, 20})->Args({100, 0});
BENCHMARK(LoadOverTheLiveInstances)->Args({100, 20})->Args({1000, 20})->Args({100, 0})->UseManualTime();
BENCHMARK(CopyOfTheSameBytes)->Args({100, 20})->Args({1000, 20})->Args({100, 0});
KESTLE_BENCHMARK_MAIN()
