// The variable-access hot path: a local, a global and an instance variable read and written in a
// loop of compiled code, loaded from a built package the way a game's code is.
//
// Each loop iteration reads a variable and writes it back four times (push.v and pop.v.v with the
// selector in the word), then counts down through a built-in and branches back. Locals and
// globals also run in their direct forms ("push.l" with the pre-decoder's store into a local, and
// "push.g"). Baseline runs the loop alone, so its time per iteration can be taken off the others.
// Items are variable accesses (4 reads and 4 writes an iteration).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_main.h"
#include "bench_package.h"
#include "objects/instances/instance.h"

namespace {

// A loop whose body is `access` four times, after `setup`.
std::string Loop(const char* name, const std::string& setup, const std::string& access) {
    std::string body;
    for (int i = 0; i < 4; ++i) body += access;
    return std::string("code vtl_Script_") + name + " {\n" + setup + "loop:\n" + body +
           "    call bench_next 0\n    conv.v.b\n    bt loop\n    exit\n}\n";
}

std::string Source() {
    const char* one = "    push.i.e 1\n    conv.i.v\n";
    return Loop("baseline", "", "") +
           Loop("local", std::string(one) + "    pop.v.v local.n\n", "    push.v local.n\n    pop.v.v local.n\n") +
           Loop("localdirect", std::string(one) + "    pop.v.v local.n\n", "    push.l.v n\n    pop.v.v local.n\n") +
           Loop("global", std::string(one) + "    pop.v.v global.g\n", "    push.v global.g\n    pop.v.v global.g\n") +
           Loop("globaldirect", std::string(one) + "    pop.v.v global.g\n", "    push.g.v g\n    pop.v.v global.g\n") +
           Loop("instance", std::string(one) + "    pop.v.v self.hp\n", "    push.v self.hp\n    pop.v.v self.hp\n") +
           "scripts {\n"
           "    baseline vtl_Script_baseline\n    local vtl_Script_local\n    localdirect vtl_Script_localdirect\n"
           "    global vtl_Script_global\n    globaldirect vtl_Script_globaldirect\n"
           "    instance vtl_Script_instance\n"
           "}\n";
}

CInstance* g_instance = nullptr;

void Run(benchmark::State& state, const char* script, int64_t accessesPerIteration) {
    Bench_LoadPackage(Source(), "bench_variables");
    if (g_instance == nullptr) g_instance = new CInstance(0.0f, 0.0f, 100001, -1, false);
    Bench_RunScript(state, script, g_instance, accessesPerIteration);
}

void BM_Baseline(benchmark::State& state) { Run(state, "baseline", 1); }
void BM_Local(benchmark::State& state) { Run(state, "local", 8); }
void BM_LocalDirect(benchmark::State& state) { Run(state, "localdirect", 8); }
void BM_Global(benchmark::State& state) { Run(state, "global", 8); }
void BM_GlobalDirect(benchmark::State& state) { Run(state, "globaldirect", 8); }
void BM_Instance(benchmark::State& state) { Run(state, "instance", 8); }

} // namespace

BENCHMARK(BM_Baseline)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Local)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalDirect)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Global)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobalDirect)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Instance)->Arg(1000000)->Unit(benchmark::kMillisecond);

KESTLE_BENCHMARK_MAIN()
