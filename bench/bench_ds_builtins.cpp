// The data-structure built-ins as the interpreter calls them: ds_grid_get and ds_grid_set in
// their validating and fast forms (the run-time checks switch), ds_list_find_value, and
// ds_map_find_value with its "DsMutex" round trip, each one call per iteration through the
// routine the built-in table holds.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_main.h"
#include "data/ds/ds_builtin_tables.h"
#include "data/ds/ds_free_all.h"
#include "data/ds/register_ds_functions.h"
#include "foundation/memory/memory_manager.h"
#include "script/builtins/builtin_functions.h"
#include "script/values/ref_string.h"
#include "script/values/scratch_arena.h"

namespace {

// The first call sets up the memory pools and registers the functions, once per process; each
// benchmark therefore goes through here before it makes any structure. Lookup by name takes two
// steps, name to index and index to routine, and callers do it ahead of their timed loops.
BuiltinFn Routine(const char* name) {
    static bool registered = false;
    if (!registered) {
        MemoryManager_EnablePools();
        RegisterDataStructureFunctions();
        registered = true;
    }
    int32_t index = -1;
    const char* found = nullptr;
    BuiltinFn routine = nullptr;
    int32_t count = 0;
    Function_Find(name, &index);
    Function_GetInfo(index, &found, &routine, &count);
    return routine;
}

// One call with the result released, as the interpreter does after each call.
double CallOnce(BuiltinFn routine, RValue* args, int32_t argc) {
    RValue result;
    RValue_InitUndefined(&result);
    routine(&result, nullptr, nullptr, argc, args);
    // Read before the release below resets the result. The create calls use this number as the
    // handle of the new structure.
    double real = result.real;
    RValue_SetUndefined(&result);
    return real;
}

// 64 cells a side matches the masks of 63 in the grid loops, so every coordinate they form is
// inside the grid.
int32_t MakeGrid() {
    RValue size[2] = {RValue_Number(64), RValue_Number(64)};
    return static_cast<int32_t>(CallOnce(Routine("ds_grid_create"), size, 2));
}

void GridGet(benchmark::State& state) {
    DS_SelectGridAccessors(state.range(0) != 0);
    BuiltinFn get = Routine("ds_grid_get");
    RValue args[3] = {RValue_Number(MakeGrid()), RValue_Number(0), RValue_Number(0)};
    int32_t i = 0;
    for (auto _ : state) {
        // The low six bits give x and the next six y: i = 100 reads cell (36, 1), and i = 4096 is
        // back at (0, 0). Only the number is rewritten; the arguments stay the reals they were
        // built as.
        args[1].real = i & 63;
        args[2].real = (i >> 6) & 63;
        benchmark::DoNotOptimize(CallOnce(get, args, 3));
        ++i;
    }
    // The switch is global, so the checks go back on for whatever runs next. Freeing everything
    // matters because the library may call this function several times while it settles the
    // iteration count, and each call makes a grid.
    DS_SelectGridAccessors(true);
    DS_FreeAll();
}
// Two runs: argument 1 with the validating form, 0 with the fast one.
BENCHMARK(GridGet)->ArgName("checks")->Arg(1)->Arg(0);

void GridSet(benchmark::State& state) {
    DS_SelectGridAccessors(state.range(0) != 0);
    BuiltinFn set = Routine("ds_grid_set");
    RValue args[4] = {RValue_Number(MakeGrid()), RValue_Number(0), RValue_Number(0), RValue_Number(1)};
    int32_t i = 0;
    for (auto _ : state) {
        args[1].real = i & 63;
        args[2].real = (i >> 6) & 63;
        // The stored value changes with each call, so a cell is rewritten with a different number
        // on each pass over the grid.
        args[3].real = i;
        CallOnce(set, args, 4);
        ++i;
    }
    DS_SelectGridAccessors(true);
    DS_FreeAll();
}
BENCHMARK(GridSet)->ArgName("checks")->Arg(1)->Arg(0);

void ListFindValue(benchmark::State& state) {
    // Gives the call a valid argument pointer although the count passed is 0.
    RValue none[1];
    RValue list = RValue_Number(CallOnce(Routine("ds_list_create"), none, 0));
    BuiltinFn add = Routine("ds_list_add");
    // 1,024 entries, each equal to its position; the power of two lets the loop below wrap with a
    // mask, so 1,024 reads entry 0 again.
    for (int32_t i = 0; i < 1024; ++i) {
        RValue args[2] = {list, RValue_Number(i)};
        CallOnce(add, args, 2);
    }
    BuiltinFn find = Routine("ds_list_find_value");
    RValue args[2] = {list, RValue_Number(0)};
    int32_t i = 0;
    for (auto _ : state) {
        args[1].real = i++ & 1023;
        benchmark::DoNotOptimize(CallOnce(find, args, 2));
    }
    DS_FreeAll();
}
BENCHMARK(ListFindValue);

void MapFindValue(benchmark::State& state) {
    RValue none[1];
    RValue map = RValue_Number(CallOnce(Routine("ds_map_create"), none, 0));
    BuiltinFn add = Routine("ds_map_add");
    RValue keys[256];
    for (int32_t i = 0; i < 256; ++i) {
        // Keys run "key_0", "key_7919", "key_15838" and so on. They are built ahead of the loop,
        // so lookups time no string formatting.
        RValue_InitString(&keys[i], ("key_" + std::to_string(i * 7919)).c_str());
        RValue args[3] = {map, keys[i], RValue_Number(i)};
        CallOnce(add, args, 3);
    }
    BuiltinFn find = Routine("ds_map_find_value");
    int32_t i = 0;
    for (auto _ : state) {
        RValue args[2] = {map, keys[i++ & 255]};
        benchmark::DoNotOptimize(CallOnce(find, args, 2));
    }
    // The key strings are released only here, since every lookup above still uses them.
    for (RValue& key : keys) RValue_SetUndefined(&key);
    DS_FreeAll();
}
BENCHMARK(MapFindValue);

} // namespace

KESTLE_BENCHMARK_MAIN()
