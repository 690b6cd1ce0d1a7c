// Property lookup through the object model, by member name as the model's routines take it:
// - `MemberGet`: `JS_GetValue` of an own member of a plain struct of 4 or 32 members;
// - `MemberPut`: `JS_Put` of a number into an existing own member (attributes kept);
// - `ChainGet`: `JS_GetValue` of a member that only the prototype 1, 2 or 4 levels up holds.
// Every lookup finds its member; names are looked up in an order unrelated to insertion. One item
// is one lookup.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "script/structs/object_model.h"

namespace {

std::vector<std::string> MemberNames(int64_t count) {
    std::vector<std::string> names;
    for (int64_t i = 0; i < count; ++i) names.push_back("member_" + std::to_string(i));
    return names;
}

CVObjectBase* StructWith(const std::vector<std::string>& names) {
    RValue value;
    CVObjectBase* object = JS_NewPlainObject(&value);
    for (size_t i = 0; i < names.size(); ++i) object->SetMemberReal(names[i].c_str(), static_cast<double>(i), 7);
    return object;
}

std::vector<const char*> LookupOrder(const std::vector<std::string>& names) {
    std::vector<const char*> order;
    for (size_t i = 0; i < 256; ++i) order.push_back(names[(i * 7 + i / names.size()) % names.size()].c_str());
    return order;
}

// Reads every name of the order from the object, as many times as the benchmark asks.
void TimeReads(benchmark::State& state, CVObjectBase* object, const std::vector<const char*>& order) {
    RValue out;
    for (auto _ : state) {
        for (const char* name : order) {
            JS_GetValue(object, &out, name);
            benchmark::DoNotOptimize(out.real);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(order.size()));
}

void MemberGet(benchmark::State& state) {
    MemoryManager_EnablePools();
    std::vector<std::string> names = MemberNames(state.range(0));
    CVObjectBase* object = StructWith(names);
    TimeReads(state, object, LookupOrder(names));
}

void MemberPut(benchmark::State& state) {
    MemoryManager_EnablePools();
    std::vector<std::string> names = MemberNames(state.range(0));
    CVObjectBase* object = StructWith(names);
    std::vector<const char*> order = LookupOrder(names);
    RValue number;
    number.flags = 0;
    number.kind = KIND_NUMBER;
    double counter = 0;
    for (auto _ : state) {
        for (const char* name : order) {
            number.real = ++counter;
            JS_Put(object, &number, name, false);
        }
    }
    benchmark::DoNotOptimize(object);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(order.size()));
}

void ChainGet(benchmark::State& state) {
    MemoryManager_EnablePools();
    std::vector<std::string> inherited = MemberNames(4);
    CVObjectBase* top = StructWith(inherited);
    std::vector<std::string> own = {"own_0", "own_1", "own_2", "own_3"};
    CVObjectBase* object = top;
    for (int64_t level = 0; level < state.range(0); ++level) {
        CVObjectBase* below = StructWith(own);
        below->m_prototype = object;
        object = below;
    }
    TimeReads(state, object, LookupOrder(inherited));
}

} // namespace

BENCHMARK(MemberGet)->Arg(4)->Arg(32);
BENCHMARK(MemberPut)->Arg(4)->Arg(32);
BENCHMARK(ChainGet)->Arg(1)->Arg(2)->Arg(4);

KESTLE_BENCHMARK_MAIN()
