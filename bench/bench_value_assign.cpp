// RValue assignment of each kind: a destination is assigned two different sources of one kind in
// turn, so that every assignment releases what the destination held and takes the new value (for
// strings a count decrement under the string lock and an increment; for arrays both counts and
// the owner check; for objects the write barrier). One item is one assignment.
#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "script/gc/object_creation.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"

namespace {

RValue Plain(uint32_t kind, int64_t bits) {
    RValue v;
    v.i64 = bits;
    v.flags = 0;
    v.kind = kind;
    return v;
}

RValue Make(uint32_t kind, int variant) {
    RValue v;
    switch (kind) {
    case KIND_STRING:
        RValue_InitString(&v, variant == 0 ? "first string" : "second string");
        return v;
    case KIND_ARRAY:
        CreateArrayOfReals(&v, 2, 1.0, 2.0);
        return v;
    case KIND_OBJECT:
        v.obj = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        v.flags = 0;
        v.kind = KIND_OBJECT;
        return v;
    case KIND_NUMBER:
    case KIND_BOOL: {
        v = Plain(kind, 0);
        v.real = variant == 0 ? 1.0 : 0.0;
        return v;
    }
    default:
        return Plain(kind, variant + 1);
    }
}

void Assign(benchmark::State& state, uint32_t kind) {
    MemoryManager_EnablePools();
    RValue a = Make(kind, 0);
    RValue b = Make(kind, 1);
    RValue destination;
    RValue_InitUndefined(&destination);
    for (auto _ : state) {
        RValue_Assign(&destination, &a);
        benchmark::DoNotOptimize(destination);
        RValue_Assign(&destination, &b);
        benchmark::DoNotOptimize(destination);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
    RValue_SetUndefined(&destination);
    RValue_SetUndefined(&a);
    RValue_SetUndefined(&b);
}

} // namespace

BENCHMARK_CAPTURE(Assign, number, uint32_t{KIND_NUMBER});
BENCHMARK_CAPTURE(Assign, int32, uint32_t{KIND_INT32});
BENCHMARK_CAPTURE(Assign, int64, uint32_t{KIND_INT64});
BENCHMARK_CAPTURE(Assign, bool, uint32_t{KIND_BOOL});
BENCHMARK_CAPTURE(Assign, undefined, uint32_t{KIND_UNDEFINED});
BENCHMARK_CAPTURE(Assign, ptr, uint32_t{KIND_PTR});
BENCHMARK_CAPTURE(Assign, string, uint32_t{KIND_STRING});
BENCHMARK_CAPTURE(Assign, array, uint32_t{KIND_ARRAY});
BENCHMARK_CAPTURE(Assign, object, uint32_t{KIND_OBJECT});

KESTLE_BENCHMARK_MAIN()
