// The typed operators in compiled code, loaded from a built package the way a game's code is.
//
// Each loop iteration runs one operator four times on freshly pushed operands, then counts down
// through a built-in and branches back. Baseline pushes the two numbers of NumberVariables and
// drops them without an operator, which takes roughly the loop's own share off the others. Items
// are operator executions (four an iteration).
//
// - NumberVariables: add.v.v of two numbers in variables (the fast path);
// - NumberAndInt: set.i.v of a number against an int32 constant (the fast path);
// - Remainder: mod.i.v of whole numbers (integer division in place of the library's);
// - Int32Items: add.i.i of two int32 items (the general path, no variables);
// - Concatenation: add.s.s of two strings (a new string each time);
// - TextOrder: set.s.s of two strings.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_main.h"
#include "bench_package.h"

namespace {

std::string Source() {
    const std::string numbers = "    push.d 1.5\n    conv.d.v\n    push.d 2.5\n    conv.d.v\n";
    const std::string numberAndInt = "    push.d 1.5\n    conv.d.v\n    push.i.e 2\n";
    const std::string whole = "    push.d 1000\n    conv.d.v\n    push.i.e 7\n";
    const std::string ints = "    push.i.e 7\n    push.i.e 5\n";
    const std::string texts = "    push.s \"abc\"\n    push.s \"abd\"\n";
    return Bench_OperatorLoop("baseline", numbers, "    popz.v\n", "popz.v") +
           Bench_OperatorLoop("numbers", numbers, "    add.v.v\n", "popz.v") +
           Bench_OperatorLoop("numberint", numberAndInt, "    set.i.v lt\n", "popz.b") +
           Bench_OperatorLoop("remainder", whole, "    mod.i.v\n", "popz.v") + Bench_OperatorLoop("ints", ints, "    add.i.i\n", "popz.i") +
           Bench_OperatorLoop("concat", texts, "    add.s.s\n", "popz.s") + Bench_OperatorLoop("order", texts, "    set.s.s lt\n", "popz.b") +
           "scripts {\n"
           "    baseline vtl_Script_baseline\n    numbers vtl_Script_numbers\n    numberint vtl_Script_numberint\n"
           "    remainder vtl_Script_remainder\n    ints vtl_Script_ints\n    concat vtl_Script_concat\n"
           "    order vtl_Script_order\n"
           "}\n";
}

void Run(benchmark::State& state, const char* script) {
    Bench_LoadPackage(Source(), "bench_operators");
    Bench_RunScript(state, script, nullptr, 4);
}

void BM_Baseline(benchmark::State& state) { Run(state, "baseline"); }
void BM_NumberVariables(benchmark::State& state) { Run(state, "numbers"); }
void BM_NumberAndInt(benchmark::State& state) { Run(state, "numberint"); }
void BM_Remainder(benchmark::State& state) { Run(state, "remainder"); }
void BM_Int32Items(benchmark::State& state) { Run(state, "ints"); }
void BM_Concatenation(benchmark::State& state) { Run(state, "concat"); }
void BM_TextOrder(benchmark::State& state) { Run(state, "order"); }

} // namespace

BENCHMARK(BM_Baseline)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberVariables)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberAndInt)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remainder)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Int32Items)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Concatenation)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextOrder)->Arg(1000000)->Unit(benchmark::kMillisecond);

KESTLE_BENCHMARK_MAIN()
