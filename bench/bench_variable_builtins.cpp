// The variable built-ins as the interpreter calls them, through the routines the built-in table
// holds: variable_struct_get and variable_struct_set on a struct of 16 members, and
// variable_instance_get of an instance's own variable and of a built-in one (x, through its
// getter). Each is one call per iteration with the result released; the name is a string value
// made once, as a constant of compiled code is.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_main.h"
#include "bench_package.h"
#include "objects/instances/instance.h"
#include "script/gc/object_container.h"
#include "script/gc/object_creation.h"
#include "script/structs/object_model.h"
#include "script/values/ref_string.h"

namespace {

BuiltinFn Routine(const char* name) {
    Bench_LoadPackage("code vtl_Script_none {\n exit\n}\nscripts {\n none vtl_Script_none\n}\n",
                      "bench_variable_builtins");
    int32_t index = -1;
    const char* found = nullptr;
    BuiltinFn routine = nullptr;
    int32_t count = 0;
    if (!Function_Find(name, &index)) {
        std::fprintf(stderr, "bench_variable_builtins: %s is not registered\n", name);
        std::abort();
    }
    Function_GetInfo(index, &found, &routine, &count);
    return routine;
}

RValue Value(CVObjectBase* object) {
    RValue v;
    v.obj = object;
    v.flags = 0;
    v.kind = KIND_OBJECT;
    return v;
}

void CallOnce(BuiltinFn routine, CVObjectBase* self, RValue* arguments, int32_t count) {
    RValue result;
    RValue_InitUndefined(&result);
    routine(&result, self, self, count, arguments);
    benchmark::DoNotOptimize(result.real);
    RValue_SetUndefined(&result);
}

// A struct with members m0 to m15, kept alive by the global roots.
CVObjectBase* MemberStruct() {
    BuiltinFn set = Routine("variable_struct_set");
    RValue holder;
    CVObjectBase* object = JS_NewPlainObject(&holder);
    GC_AddGlobalRoot(object);
    for (int32_t i = 0; i < 16; ++i) {
        RValue arguments[3] = {Value(object), {}, RValue_Number(i)};
        RValue_InitString(&arguments[1], ("m" + std::to_string(i)).c_str());
        CallOnce(set, nullptr, arguments, 3);
        RValue_SetUndefined(&arguments[1]);
    }
    return object;
}

void StructGet(benchmark::State& state) {
    BuiltinFn get = Routine("variable_struct_get");
    RValue arguments[2] = {Value(MemberStruct()), {}};
    RValue_InitString(&arguments[1], "m7");
    for (auto _ : state) CallOnce(get, nullptr, arguments, 2);
    RValue_SetUndefined(&arguments[1]);
}
BENCHMARK(StructGet);

void StructSet(benchmark::State& state) {
    BuiltinFn set = Routine("variable_struct_set");
    RValue arguments[3] = {Value(MemberStruct()), {}, RValue_Number(0)};
    RValue_InitString(&arguments[1], "m7");
    for (auto _ : state) {
        arguments[2].real += 1.0;
        CallOnce(set, nullptr, arguments, 3);
    }
    RValue_SetUndefined(&arguments[1]);
}
BENCHMARK(StructSet);

void InstanceGet(benchmark::State& state) {
    BuiltinFn set = Routine("variable_instance_set");
    BuiltinFn get = Routine("variable_instance_get");
    auto* instance = new CInstance(3.0f, 4.0f, 100001, -1, false);
    GC_AddGlobalRoot(instance);
    const char* name = state.range(0) != 0 ? "x" : "hp";
    RValue arguments[3] = {Value(instance), {}, RValue_Number(42)};
    RValue_InitString(&arguments[1], name);
    CallOnce(set, nullptr, arguments, 3);
    for (auto _ : state) CallOnce(get, nullptr, arguments, 2);
    RValue_SetUndefined(&arguments[1]);
}
BENCHMARK(InstanceGet)->ArgName("builtin")->Arg(0)->Arg(1);

} // namespace

KESTLE_BENCHMARK_MAIN()
