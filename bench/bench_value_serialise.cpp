// Saved values: one nested value (an array of 100 records, each an array of a number, a string,
// an int64, a struct and an inner array of a bool and a number) written into a buffer and read
// back. One item is one value record (every array and element counts).
#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "data/buffer/buffer.h"
#include "data/buffer/value_serialise.h"
#include "foundation/memory/memory_manager.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

constexpr int32_t kRecords = 100;
constexpr int64_t kValuesPerRecord = 8; // the record's array, 5 elements, the inner pair

RValue Array() {
    RValue v;
    v.arr = RefDynamicArray_Create();
    v.flags = 0;
    v.kind = KIND_ARRAY;
    return v;
}

void Push(RValue* array, RValue item) {
    ArrayPushValue(array, &item);
    RValue_SetUndefined(&item);
}

// A fresh value of a kind that carries its payload bits.
RValue Bits(uint32_t kind, int64_t bits) {
    RValue v;
    RValue_InitUndefined(&v);
    v.i64 = bits;
    v.kind = kind;
    return v;
}

RValue Nested() {
    RValue top = Array();
    for (int32_t i = 0; i < kRecords; ++i) {
        RValue record = Array();
        RValue item;
        RValue_InitUndefined(&item);
        RValue_SetReal(&item, i * 1.5);
        Push(&record, item);
        RValue_InitString(&item, "a player's name");
        Push(&record, item);
        Push(&record, Bits(KIND_INT64, int64_t{i} << 40));
        item.obj = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        item.kind = KIND_OBJECT;
        Push(&record, item);
        RValue inner = Array();
        RValue_SetBool(&item, false);
        Push(&inner, item);
        RValue_SetReal(&item, -i);
        Push(&inner, item);
        Push(&record, inner);
        Push(&top, record);
    }
    return top;
}

// No collector runs in the benchmark: what a read made is freed by hand, children first.
void FreeTree(RValue* value) {
    if (RValue_Kind(value) == KIND_ARRAY && value->arr != nullptr) {
        RefDynamicArrayOfRValue* array = value->arr;
        for (int32_t i = 0; i < array->m_length; ++i) FreeTree(&array->m_items[i]);
        RValue_InitUndefined(value);
        GC_FreeObject(array, false);
        return;
    }
    RValue_SetUndefined(value);
}

void Write(benchmark::State& state) {
    MemoryManager_EnablePools();
    RValue value = Nested();
    Buffer_Standard buffer(1 << 16, BUFFER_GROW, 1);
    for (auto _ : state) {
        buffer.Seek(BUFFER_SEEK_START, 0);
        benchmark::DoNotOptimize(RValue_WriteToBuffer(&value, &buffer));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (1 + kRecords * kValuesPerRecord));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.position);
}

void Read(benchmark::State& state) {
    MemoryManager_EnablePools();
    RValue value = Nested();
    Buffer_Standard buffer(1 << 16, BUFFER_GROW, 1);
    RValue_WriteToBuffer(&value, &buffer);
    const int32_t bytes = buffer.position;
    for (auto _ : state) {
        buffer.Seek(BUFFER_SEEK_START, 0);
        RValue back;
        RValue_InitUndefined(&back);
        benchmark::DoNotOptimize(RValue_ReadFromBuffer(&back, &buffer));
        FreeTree(&back);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (1 + kRecords * kValuesPerRecord));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

} // namespace

BENCHMARK(Write);
BENCHMARK(Read); // includes freeing what the read made

KESTLE_BENCHMARK_MAIN()
