// A rollback save: the instance part of a state blob written from a running room of managed
// instances, each with 20 variables (numbers, strings, an array and a struct among them), and its
// Fletcher-32, beside a plain memcpy of as many bytes; and the load of that blob back over the
// live instances. Rooms of 100 and of 1,000 instances (the argument); one item is one instance,
// the bytes are the blob's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_package.h"
#include "objects/instances/instance.h"
#include "rollback/core/fletcher32.h"
#include "rollback/state/state_bytes.h"
#include "rollback/state/state_load.h"
#include "rollback/state/state_writer.h"
#include "script/gc/collector.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/calls/variable_names.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

constexpr int32_t kVariables = 20;

// The package and a running room of `count` managed instances, made anew for each size.
void MakeRoom(int32_t count) {
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        Bench_LoadPackage("gen8 {\n rooms 1\n}\nobject obj_a {\n}\nroom \"rm\" {\n}\n", "bench_rollback_state");
    }
    static CRoom* room = nullptr;
    static int32_t made = -1;
    if (made == count) return;
    if (room != nullptr) {
        while (room->m_active.first != nullptr) room->RemoveInstance(room->m_active.first, true);
    }
    made = count;
    std::vector<int32_t> ids;
    for (int32_t v = 0; v < kVariables; ++v) ids.push_back(Variable_FindOrAdd(("var" + std::to_string(v)).c_str()));
    room = new CRoom();
    g_Rooms.running.rooms.assign(1, room);
    Room_SetCurrent(room);
    for (int32_t i = 0; i < count; ++i) {
        auto* instance = new CInstance(static_cast<float>(i % 640), static_cast<float>(i / 640), 100001 + i, 0, true);
        instance->m_instanceFlags |= INSTANCE_MANAGED;
        room->AddInstance(instance);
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

// The writer's storage, kept from save to save as a session's listener keeps it.
RollbackWriteScratch g_scratch;

size_t Save(std::vector<uint8_t>& blob) {
    blob.clear();
    int32_t* ids = nullptr;
    int32_t idsBytes = 0;
    Rollback_WriteInstances(blob, &ids, &idsBytes, &g_scratch);
    delete[] ids;
    return blob.size();
}

void SaveWithChecksum(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    MakeRoom(count);
    std::vector<uint8_t> blob;
    for (auto _ : state) {
        Save(blob);
        benchmark::DoNotOptimize(Fletcher32(blob.data(), blob.size()));
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blob.size()));
}

void LoadOverTheLiveInstances(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    MakeRoom(count);
    std::vector<uint8_t> blob;
    int32_t* ids = nullptr;
    int32_t idsBytes = 0;
    Rollback_WriteInstances(blob, &ids, &idsBytes);
    int64_t loads = 0;
    for (auto _ : state) {
        ByteReader in(blob.data(), blob.size());
        benchmark::DoNotOptimize(Rollback_ReadInstances(in, ids, idsBytes));
        // The replaced strings, arrays and structs are garbage; a game's frame collects them.
        if (++loads % 64 == 0) {
            state.PauseTiming();
            GC_CollectFull();
            state.ResumeTiming();
        }
    }
    delete[] ids;
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blob.size()));
}

void CopyOfTheSameBytes(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    MakeRoom(count);
    std::vector<uint8_t> blob;
    const size_t size = Save(blob);
    std::vector<uint8_t> copy(size);
    for (auto _ : state) {
        std::memcpy(copy.data(), blob.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

} // namespace

BENCHMARK(SaveWithChecksum)->Arg(100)->Arg(1000);
BENCHMARK(LoadOverTheLiveInstances)->Arg(100)->Arg(1000);
BENCHMARK(CopyOfTheSameBytes)->Arg(100)->Arg(1000);
BENCHMARK_MAIN();
