// The script-style conversions: ToString of doubles and whole numbers (shortest digits through
// std::to_chars), ToNumber of texts, and the script-style add and compare instructions in compiled
// code. Items are conversions, or operator executions (four a loop iteration).
//
// - ToStringDouble: random doubles of every magnitude; ToStringInt: whole numbers up to 2^31;
// - ToNumberText: decimal, exponent, hexadecimal and padded texts;
// - ScriptAddNumbers / ScriptAddText / ScriptLess / ScriptEquals: add.v.v 1 on two numbers and on
//   a number and a string, set.v.v js_lt and js_eq on two numbers; Baseline pushes and drops the
//   operands alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_package.h"
#include "script/values/conversions.h"
#include "script/values/ref_string.h"

namespace {

std::vector<double> Doubles(bool whole) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_int_distribution<int32_t> integer(0, INT32_MAX);
    std::vector<double> numbers(4096);
    for (double& number : numbers)
        number = whole ? integer(random) : mantissa(random) * std::pow(10.0, exponent(random));
    return numbers;
}

void ToStringOf(benchmark::State& state, bool whole) {
    const std::vector<double> numbers = Doubles(whole);
    size_t i = 0;
    for (auto _ : state) {
        RValue value;
        value.real = numbers[i++ & 4095];
        value.kind = KIND_NUMBER;
        RValue text;
        JS_ToString(&text, &value);
        benchmark::DoNotOptimize(text.str->text);
        RValue_SetUndefined(&text);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ToStringDouble(benchmark::State& state) { ToStringOf(state, false); }
void BM_ToStringInt(benchmark::State& state) { ToStringOf(state, true); }

void BM_ToNumberText(benchmark::State& state) {
    std::vector<RValue> texts;
    for (const char* text : {"12", "  3.25  ", "-1.5e-7", "0x1F", "123456789", "Infinity", "0.1", "12px"}) {
        RValue value;
        RValue_InitString(&value, text);
        texts.push_back(value);
    }
    size_t i = 0;
    for (auto _ : state) {
        RValue number;
        JS_ToNumber(&number, &texts[i++ & 7], false);
        benchmark::DoNotOptimize(number.real);
    }
    for (RValue& value : texts) RValue_SetUndefined(&value);
    state.SetItemsProcessed(state.iterations());
}

std::string Source() {
    const std::string numbers = "    push.d 1.5\n    conv.d.v\n    push.d 2.5\n    conv.d.v\n";
    const std::string numberAndText = "    push.d 1.5\n    conv.d.v\n    push.s \"px\"\n    conv.s.v\n";
    return Bench_OperatorLoop("baseline", numbers, "    popz.v\n", "popz.v") +
           Bench_OperatorLoop("addnumbers", numbers, "    add.v.v 1\n", "popz.v") +
           Bench_OperatorLoop("addtext", numberAndText, "    add.v.v 1\n", "popz.v") +
           Bench_OperatorLoop("less", numbers, "    set.v.v js_lt\n", "popz.b") +
           Bench_OperatorLoop("equals", numbers, "    set.v.v js_eq\n", "popz.b") +
           "scripts {\n"
           "    baseline vtl_Script_baseline\n    addnumbers vtl_Script_addnumbers\n"
           "    addtext vtl_Script_addtext\n    less vtl_Script_less\n    equals vtl_Script_equals\n"
           "}\n";
}

void Run(benchmark::State& state, const char* script) {
    Bench_LoadPackage(Source(), "bench_conversions");
    Bench_RunScript(state, script, nullptr, 4);
}

void BM_Baseline(benchmark::State& state) { Run(state, "baseline"); }
void BM_ScriptAddNumbers(benchmark::State& state) { Run(state, "addnumbers"); }
void BM_ScriptAddText(benchmark::State& state) { Run(state, "addtext"); }
void BM_ScriptLess(benchmark::State& state) { Run(state, "less"); }
void BM_ScriptEquals(benchmark::State& state) { Run(state, "equals"); }

} // namespace

BENCHMARK(BM_ToStringDouble);
BENCHMARK(BM_ToStringInt);
BENCHMARK(BM_ToNumberText);
BENCHMARK(BM_Baseline)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptAddNumbers)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptAddText)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLess)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEquals)->Arg(1000000)->Unit(benchmark::kMillisecond);

KESTLE_BENCHMARK_MAIN()
