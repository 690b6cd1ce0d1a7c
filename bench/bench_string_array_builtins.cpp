// The string and array built-ins as the interpreter calls them, each through the routine the
// registrar puts in the table: searching, copying, replacing and case mapping on moderate texts
// (a kilobyte, mixed ASCII and two-byte characters), array_push and array_get one element per
// call, and array_sort of 10,000 numbers in the plain order and through a comparison function.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/runtime_registrars.h"
#include "script/structs/function_object.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/scratch_arena.h"

namespace {

RValue Text(const std::string& text) {
    RValue v;
    RValue_InitString(&v, text.c_str());
    return v;
}

// The pools are switched on once, as start-up does, before the first block of a run.
void EnablePoolsOnce() {
    static bool enabled = false;
    if (!enabled) MemoryManager_EnablePools();
    enabled = true;
}

// The routine the registrar puts in the table under the name.
BuiltinFn Routine(const char* name) {
    EnablePoolsOnce();
    int32_t index = -1;
    if (!Function_Find("is_bool", &index)) RegisterMathFunctions();
    Function_Find(name, &index);
    return Function_GetRecord(index)->routine;
}

// One call with the result released, as the interpreter does after each call.
void CallOnce(BuiltinFn routine, RValue* arguments, int32_t count) {
    RValue result;
    RValue_InitUndefined(&result);
    routine(&result, nullptr, nullptr, count, arguments);
    benchmark::DoNotOptimize(result.i64); // the bits: a pointer read as a double may not survive the round trip
    RValue_SetUndefined(&result);
    Scratch_Reset();
}

// About a kilobyte of words, one in five with an accented letter.
std::string ModerateText() {
    std::string text;
    for (int i = 0; text.size() < 1000; ++i) text += (i % 5 == 0) ? "café " : "word ";
    return text;
}

void StringPos(benchmark::State& state) {
    BuiltinFn routine = Routine("string_pos");
    RValue arguments[2] = {Text("end!"), Text(ModerateText() + "end!")};
    for (auto _ : state) CallOnce(routine, arguments, 2);
    for (RValue& a : arguments) RValue_SetUndefined(&a);
}
BENCHMARK(StringPos);

void StringCopy(benchmark::State& state) {
    BuiltinFn routine = Routine("string_copy");
    RValue arguments[3] = {Text(ModerateText()), RValue_Number(500), RValue_Number(100)};
    for (auto _ : state) CallOnce(routine, arguments, 3);
    RValue_SetUndefined(&arguments[0]);
}
BENCHMARK(StringCopy);

void StringReplaceAll(benchmark::State& state) {
    BuiltinFn routine = Routine("string_replace_all");
    RValue arguments[3] = {Text(ModerateText()), Text("or"), Text("ord")};
    for (auto _ : state) CallOnce(routine, arguments, 3);
    for (RValue& a : arguments) RValue_SetUndefined(&a);
}
BENCHMARK(StringReplaceAll);

void StringUpper(benchmark::State& state) {
    BuiltinFn routine = Routine("string_upper");
    RValue text = Text(ModerateText());
    for (auto _ : state) CallOnce(routine, &text, 1);
    RValue_SetUndefined(&text);
}
BENCHMARK(StringUpper);

void ArrayPushThenGet(benchmark::State& state) {
    BuiltinFn push = Routine("array_push");
    BuiltinFn get = Routine("array_get");
    BuiltinFn resize = Routine("array_resize");
    RValue array;
    CreateArrayOfReals(&array, 0);
    RValue arguments[2] = {array, RValue_Number(0)};
    RValue empty[2] = {array, RValue_Number(0)};
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            arguments[1].real = i;
            CallOnce(push, arguments, 2);
        }
        for (int i = 0; i < 1000; ++i) {
            arguments[1].real = i;
            CallOnce(get, arguments, 2);
        }
        CallOnce(resize, empty, 2);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
    RValue_SetUndefined(&array);
}
BENCHMARK(ArrayPushThenGet);

void ByValue(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue* arguments) {
    RValue_SetReal(result, arguments[0].real - arguments[1].real);
}

void ArraySort(benchmark::State& state) {
    BuiltinFn sort = Routine("array_sort");
    RValue order;
    if (state.range(0) != 0) {
        order.obj = CreateNativeFunctionObject(ByValue, 2, false);
        order.flags = 0;
        order.kind = KIND_OBJECT;
    } else {
        order = RValue_Number(0);
        order.kind = KIND_BOOL;
        order.real = 1;
    }
    std::vector<double> numbers;
    for (int i = 0; i < 10000; ++i) numbers.push_back(static_cast<double>((i * 7919) % 10007));
    for (auto _ : state) {
        state.PauseTiming();
        RValue array;
        CreateArrayOfReals(&array, 0);
        RefDynamicArray_Resize(array.arr, 10000);
        for (int i = 0; i < 10000; ++i) array.arr->m_items[i].real = numbers[static_cast<size_t>(i)];
        RValue arguments[2] = {array, order};
        state.ResumeTiming();
        CallOnce(sort, arguments, 2);
        state.PauseTiming();
        RValue_SetUndefined(&array);
        state.ResumeTiming();
    }
}
BENCHMARK(ArraySort)->Arg(0)->Arg(1)->ArgName("function")->Unit(benchmark::kMillisecond);

} // namespace

KESTLE_BENCHMARK_MAIN()
