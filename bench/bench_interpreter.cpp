// The interpreter's dispatch and its calls, on code written in the engine's assembly and loaded
// from a built package the way a game's code is.
//
// - Loop: a loop of 12 instructions per iteration (constants pushed, converted and dropped, then
//   a built-in call that counts the iterations down and a conditional branch back).
// - ScriptCalls: a loop that calls a script with three arguments (which returns a value) and a
//   built-in that counts the iterations down: one script call and one built-in call per iteration.
//
// Each reports instructions (Loop) or script calls (ScriptCalls) per second as its items.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_main.h"
#include "bench_package.h"

namespace {

const char kSource[] = R"(
code vtl_Script_loop {
loop:
    push.d 1.5
    conv.d.v
    popz.v
    push.i.e 7
    conv.i.v
    popz.v
    push.i.e 1
    conv.i.v
    popz.v
    call bench_next 0
    conv.v.b
    bt loop
    exit
}

code vtl_Script_callee arguments=3 {
    push.i.e 0
    conv.i.v
    ret.v
}

code vtl_Script_caller {
loop:
    push.i.e 3
    conv.i.v
    push.i.e 2
    conv.i.v
    push.i.e 1
    conv.i.v
    call callee 3
    popz.v
    call bench_next 0
    conv.v.b
    bt loop
    exit
}

scripts {
    loop vtl_Script_loop
    callee vtl_Script_callee
    caller vtl_Script_caller
}
)";

void Run(benchmark::State& state, const char* script, int64_t itemsPerIteration) {
    Bench_LoadPackage(kSource, "bench_interpreter");
    Bench_RunScript(state, script, nullptr, itemsPerIteration);
}

void BM_Loop(benchmark::State& state) { Run(state, "loop", 12); }
void BM_ScriptCalls(benchmark::State& state) { Run(state, "caller", 1); }

} // namespace

BENCHMARK(BM_Loop)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptCalls)->Arg(1000000)->Unit(benchmark::kMillisecond);

KESTLE_BENCHMARK_MAIN()
