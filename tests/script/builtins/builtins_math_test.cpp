/*
 * Checks the math built-ins by looking them up by name in the function table and comparing the
 * described result. Call runs a routine and turns either its result or its raised error into text,
 * so a single table of cases can hold values and failures side by side. The tests share the
 * function table, the VM's math epsilon, the random generator's state and the read-only flag of
 * the seed. Tests that change the epsilon or the random state save it first and put it back at the
 * end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/random_well512.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_math.h"
#include "script/builtins/runtime_registrars.h"
#include "script/calls/code_execute.h"
#include "script/script_fixture.h"
#include "script/vm/calls/vm_frame.h"
#include "support/vm_fixture.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Looks for "is_bool" as a sign that the table is filled and registers the math functions only
// when it is absent, so a test can run alone or after others. An unknown name is recorded as a
// failure without stopping the test.
const BuiltinFunction* FunctionRecord(const char* name) {
    int32_t index = -1;
    if (!Function_Find("is_bool", &index)) RegisterMathFunctions();
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    return Function_GetRecord(index);
}

// Calls a built-in found in the table by name; answers its result described ("number 5"), or the
// runtime error it raised.
std::string Call(const char* name, std::vector<RValue> arguments) {
    const BuiltinFunction* record = FunctionRecord(name);
    if (record == nullptr) return "(not registered)";
    RValue result{};
    RValue_InitUndefined(&result);
    // Declared outside the try block, so the current built-in's name stays set until Call returns,
    // on the error path too.
    CurrentBuiltinScope scope(record->name);
    try {
        record->routine(&result, nullptr, nullptr, static_cast<int32_t>(arguments.size()), arguments.data());
    } catch (const CVVTLException& error) {
        return std::string("error: ") + error.Message();
    }
    std::string text = Describe(result);
    RValue_SetUndefined(&result);
    return text;
}

std::vector<RValue> Numbers(std::initializer_list<double> numbers) {
    std::vector<RValue> values;
    for (double n : numbers) values.push_back(Number(n));
    return values;
}

// The expected text is the whole answer of Call, kind word included, so a case can expect "number
// 0" or "error: ..." alike.
struct MathCase {
    const char* name;
    std::vector<double> arguments;
    const char* expected;
};

// Uses EXPECT, so one wrong case is reported by name and the remaining ones still run.
void RunMathCases(const std::vector<MathCase>& cases) {
    for (const MathCase& c : cases) {
        std::vector<RValue> arguments;
        for (double n : c.arguments) arguments.push_back(Number(n));
        EXPECT_EQ(Call(c.name, arguments), c.expected) << c.name;
    }
}

// The registrar's order and argument counts are checked with every family's against the golden
// order file (tests/game/builtin_order_test.cpp); here every name it adds has a routine of its own.
TEST(RegisterMathFunctions, EveryNameHasARoutineOfItsOwn) {
    // Emptying the table first means that the loop at the end sees only the names
    // RegisterMathFunctions adds.
    Function_FreeTable();
    RegisterMathFunctions();
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GT(Function_GetCount(), 0);
    auto routine = [](const char* name) {
        int32_t index = -1;
        Function_Find(name, &index);
        return Function_GetRecord(index)->routine;
    };
    // Two names of one routine.
    const char* pairs[][2] = {{"array_length", "array_length_1d"},
                              {"randomize", "randomise"},
                              {"dot_product_normalised", "dot_product_normalized"},
                              {"dot_product_3d_normalised", "dot_product_3d_normalized"}};
    for (const auto& pair : pairs) EXPECT_EQ(routine(pair[0]), routine(pair[1])) << pair[0];
    // Every name of the four families has a routine of its own, never the not-available one.
    for (int32_t i = 0; i < Function_GetCount(); ++i) {
        const BuiltinFunction* record = Function_GetRecord(i);
        EXPECT_NE(record->routine, nullptr) << record->name;
        EXPECT_NE(record->routine, &Function_NotAvailable) << record->name;
    }
}

// Results close to zero come out as exactly 0: the double nearest to pi has a sine of about
// 1.2e-16, yet "number 0" is expected. degtorad does not snap and keeps 1.745e-09. The inverse
// functions accept a slight overshoot of 1: 1.000005 passes and 1.00002 fails. The degree form
// darccos reports its error under the name arccos.
TEST(MathBuiltins, TrigonometrySnapsAndChecksItsDomain) {
    RunMathCases({
        {"dcos", {90}, "number 0"},
        {"dsin", {180}, "number 0"},
        {"dtan", {180}, "number 0"},
        {"sin", {3.141592653589793}, "number 0"},
        {"cos", {0}, "number 1"},
        {"tan", {0.5}, "number 0.54630248984379"},
        // cos runs in single precision: the argument is rounded first.
        {"cos", {1}, "number 0.540302276611328"},
        {"arcsin", {1.000001}, "number 1.5707963267949"},
        {"arccos", {-1.000005}, "number 3.14159265358979"},
        {"arccos", {1.5}, "error: Error in function arccos()."},
        {"arcsin", {-2}, "error: Error in function arcsin()."},
        {"darcsin", {0.5}, "number 30"},
        {"darccos", {1.00002}, "error: Error in function arccos()."},
        {"darccos", {0}, "number 90"},
        {"darctan", {1}, "number 45"},
        {"darctan2", {1, -1}, "number 135"},
        {"arctan2", {0, -1}, "number 3.14159265358979"},
        {"arctan", {1e-6}, "number 0"},
        {"degtorad", {180}, "number 3.14159265358979"},
        {"radtodeg", {3.141592653589793}, "number 180"},
        {"degtorad", {1e-7}, "number 1.74532925199433e-09"},
    });
}

// Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while NaN, infinity and
// 1e300 round to 0. The sign of NaN is -1. An even count makes median take the upper middle value:
// 1, 2, 4, 5 gives 4.
TEST(MathBuiltins, RoundingSignsRootsAndLogarithms) {
    // With its bounds reversed, clamp(5, 10, 0) gives 0, so the upper bound wins. lerp does not
    // limit its amount: 10 + (20 - 10) * 1.5 is 25. logn takes the base first, so logn(2, 8) is 3.
    RunMathCases({
        {"round", {2.5}, "number 2"},
        {"round", {3.5}, "number 4"},
        {"round", {-2.5}, "number -2"},
        {"round", {-0.4}, "number 0"},
        {"round", {kNaN}, "number 0"},
        {"round", {1e300}, "number 0"},
        {"round", {std::numeric_limits<double>::infinity()}, "number 0"},
        {"sign", {kNaN}, "number -1"},
        {"sign", {-0.0}, "number 0"},
        {"sign", {-7}, "number -1"},
        {"sign", {0.1}, "number 1"},
        {"frac", {-3.75}, "number -0.75"},
        {"frac", {5}, "number 0"},
        {"frac", {-2}, "number -0"},
        {"abs", {-0.0}, "number 0"},
        {"abs", {-3}, "number 3"},
        {"floor", {-1.5}, "number -2"},
        {"ceil", {-1.5}, "number -1"},
        {"sqrt", {-1}, "error: Cannot apply sqrt to negative number."},
        {"sqrt", {kNaN}, "error: Cannot apply sqrt to NaN"},
        {"sqrt", {-0.0}, "number -0"},
        {"sqrt", {9}, "number 3"},
        {"sqr", {-3}, "number 9"},
        {"exp", {0}, "number 1"},
        {"ln", {0}, "number -inf"},
        {"ln", {1}, "number 0"},
        {"log2", {8}, "number 3"},
        {"log10", {1000}, "number 3"},
        {"logn", {2, 8}, "number 3"},
        {"power", {2, 10}, "number 1024"},
        {"clamp", {5, 10, 0}, "number 0"},
        {"clamp", {5, 0, 10}, "number 5"},
        {"clamp", {-5, 0, 10}, "number 0"},
        {"lerp", {10, 20, 1.5}, "number 25"},
        {"mean", {}, "number 0"},
        {"mean", {1, 2, 4, 5}, "number 3"},
        {"median", {5, 1, 4, 2}, "number 4"},
        {"median", {3}, "number 3"},
        {"median", {}, "number 0"},
        {"min", {}, "number 0"},
        {"max", {}, "number 0"},
        {"min", {3, -1, 2}, "number -1"},
    });
    // Out of their domains they give NaN, not errors.
    EXPECT_NE(Call("ln", Numbers({-1})).find("nan"), std::string::npos);
    EXPECT_EQ(Call("logn", Numbers({1, 5})), "number inf"); // ln(5) / ln(1)
}

// The y axis points down, so a target at y = 10 lies at 270 degrees and lengthdir_y(10, 90) is
// -10. Some cases expect "-0": the sign of a zero shows in the text, and a change in the order of
// negation would alter it.
TEST(MathBuiltins, GeometryRunsInSinglePrecision) {
    // angle_difference wraps into -180 up to but not including 180: 10 - 350 is -340, and adding
    // 360 gives 20. Exactly half a turn is -180 in both directions.
    RunMathCases({
        {"point_direction", {0, 0, 0, 10}, "number 270"},
        {"point_direction", {0, 0, 0, -10}, "number 90"},
        {"point_direction", {0, 0, 0, 0}, "number 0"},
        {"point_direction", {0, 0, 10, 0}, "number -0"},
        {"point_direction", {0, 0, -10, 0}, "number 180"},
        {"point_direction", {0, 0, 10, -10}, "number 45"},
        {"lengthdir_x", {10, 90}, "number -0"},
        {"lengthdir_x", {10, 0}, "number 10"},
        {"lengthdir_y", {10, 90}, "number -10"},
        // The single-precision rounding shows in the widened result.
        {"lengthdir_x", {10, 45}, "number 7.07106781005859"},
        {"point_distance", {0, 0, 1, 1}, "number 1.41421353816986"},
        {"point_distance", {1, 1, 4, 5}, "number 5"},
        {"point_distance_3d", {0, 0, 0, 2, 3, 6}, "number 7"},
        {"angle_difference", {10, 350}, "number 20"},
        {"angle_difference", {350, 10}, "number -20"},
        {"angle_difference", {180, 0}, "number -180"},
        {"angle_difference", {0, 180}, "number -180"},
        {"dot_product", {1, 2, 3, 4}, "number 11"},
        {"dot_product_3d", {1, 2, 3, 4, 5, 6}, "number 32"},
        {"dot_product_normalised", {2, 0, 0, 3}, "number 0"},
        {"dot_product_normalized", {1, 1, 1, 0}, "number 0.70710676908493"},
        {"dot_product_3d_normalised", {0, 0, 2, 0, 0, -5}, "number -1"},
    });
    // A zero vector gives NaN rather than an error.
    EXPECT_NE(Call("dot_product_normalised", Numbers({0, 0, 1, 0})).find("nan"), std::string::npos);
    // The native forms answer as the built-ins do.
    EXPECT_EQ(Math_PointDirection(0, 0, 0, 10), 270.0f);
    // Comparing with 0 could not tell -0 from 0, so the sign bit is tested instead.
    EXPECT_TRUE(std::signbit(Math_LengthDirX(10, 90)));
    EXPECT_EQ(Math_LengthDirY(10, 90), -10.0f);
}

// Numeric strings are compared by value, but the winner is returned unconverted, so "3" beats 1
// and 2 and stays a string. On a tie between 5 and "5" the earlier argument is kept, whichever
// kind it has.
TEST(MathBuiltins, MinAndMaxGiveTheArgumentItselfAndTheFirstOfEqualExtremes) {
    RValue three = String("3");
    RValue five = String("5");
    EXPECT_EQ(Call("max", {Number(1), three, Number(2)}), "string 3");
    EXPECT_EQ(Call("max", {Number(5), five}), "number 5");
    EXPECT_EQ(Call("min", {five, Number(5)}), "string 5");
    // Text that is not a number raises an error naming the argument's position counted from 1,
    // here the third.
    RValue word = String("abc");
    EXPECT_EQ(Call("min", {Number(1), Number(2), word}), "error: min argument 3 incorrect type (string) expecting a Number (CVQR)");
    RValue_SetUndefined(&three);
    RValue_SetUndefined(&five);
    RValue_SetUndefined(&word);
}

// real parses text and widens integers to a number. int64 cuts towards zero, so -3.9 becomes -3,
// where floor would give -4.
TEST(MathBuiltins, ConversionsGiveTheirKinds) {
    RValue text = String("12.5");
    EXPECT_EQ(Call("real", {text}), "number 12.5");
    EXPECT_EQ(Call("real", {RawValue(KIND_INT32, -4)}), "number -4");
    EXPECT_EQ(Call("bool", {Number(0.7)}), "bool 1");
    EXPECT_EQ(Call("bool", {Number(0.2)}), "bool 0");
    EXPECT_EQ(Call("int64", {Number(-3.9)}), "int64 -3");
    RValue_SetUndefined(&text);
    // Calls the routine directly so that the kind and the raw bits can be compared instead of a
    // description.
    const BuiltinFunction* ptr = FunctionRecord("ptr");
    RValue argument = RawValue(KIND_PTR, 0x1234);
    RValue result{};
    RValue_InitUndefined(&result);
    ptr->routine(&result, nullptr, nullptr, 1, &argument);
    EXPECT_EQ(result.kind, static_cast<uint32_t>(KIND_PTR));
    EXPECT_EQ(result.i64, 0x1234);
}

// The count has to be checked before any argument is read, because an empty vector's data pointer
// may be null and a short one ends too early.
TEST(MathBuiltins, ACallShortOfArgumentsRaisesAnErrorInsteadOfReadingPastThem) {
    EXPECT_EQ(Call("sin", {}), "error: sin :: takes 1 argument");
    EXPECT_EQ(Call("point_direction", Numbers({1, 2, 3})), "error: point_direction :: takes 4 arguments");
    // Registered with one argument, it reads two.
    EXPECT_EQ(Call("angle_difference", Numbers({10})), "error: angle_difference :: takes 2 arguments");
    EXPECT_EQ(Call("real", {}), "error: real :: takes 1 argument");
}

TEST(MathBuiltins, EpsilonChangesOnlyWithinItsRange) {
    // Kept because the epsilon is shared VM state that decides how results snap in other tests.
    const double saved = g_VM.MathEpsilon;
    // After setting 0 the epsilon reads 1e-11, not 0. The values 1, -0.5 and NaN are then refused
    // silently: the call still answers undefined and the 1e-11 stays.
    EXPECT_EQ(Call("math_set_epsilon", Numbers({0})), "undefined");
    EXPECT_EQ(Call("math_get_epsilon", {}), "number 1e-11");
    EXPECT_EQ(Call("math_set_epsilon", Numbers({1})), "undefined");
    EXPECT_EQ(Call("math_set_epsilon", Numbers({-0.5})), "undefined");
    EXPECT_EQ(Call("math_set_epsilon", Numbers({kNaN})), "undefined");
    EXPECT_EQ(Call("math_get_epsilon", {}), "number 1e-11");
    // The snapping follows it.
    EXPECT_EQ(Call("sin", Numbers({1e-10})), "number 1e-10");
    // With 0.1, sin(0.05) is about 0.04998 and snaps to 0. The 0.05 by which 1.05 exceeds 1 is
    // also within the tolerance, so arccos treats it as 1.
    EXPECT_EQ(Call("math_set_epsilon", Numbers({0.1})), "undefined");
    EXPECT_EQ(Call("sin", Numbers({0.05})), "number 0");
    EXPECT_EQ(Call("arccos", Numbers({1.05})), "number 0");
    g_VM.MathEpsilon = saved;
}

// Replays of a seed; the draws each built-in makes.
TEST(MathBuiltins, RandomDrawsRepeatFromASeedAndStayInTheirRanges) {
    RandomState saved;
    Random_GetState(&saved);
    // Seeds the generator anew on every call, so two calls must give the same twenty results.
    // Mixing four built-ins also catches one that draws a varying number of times.
    auto sequence = [] {
        std::vector<std::string> results;
        Call("random_set_seed", Numbers({12345}));
        for (int i = 0; i < 5; ++i) {
            results.push_back(Call("random", Numbers({10})));
            results.push_back(Call("irandom", Numbers({6})));
            results.push_back(Call("choose", Numbers({1, 2, 3})));
            results.push_back(Call("random_range", Numbers({-2, 2})));
        }
        return results;
    };
    EXPECT_EQ(sequence(), sequence());

    Call("random_set_seed", Numbers({7}));
    EXPECT_EQ(Call("random_get_seed", {}), "number 7");
    // The seed is kept in 32 bits, so -1 wraps to 4294967295, which is 2^32 - 1.
    EXPECT_EQ(Call("random_set_seed", Numbers({-1})), "number 0");
    EXPECT_EQ(Call("random_get_seed", {}), "number 4294967295");

    // irandom(0) is always 0 and draws twice; choose() draws nothing.
    Random_SetSeed(99);
    // Records the fourth draw after seed 99. On the replay, two draws by irandom(0), none by
    // choose() and one made directly must leave that same draw as the next.
    Random_Next();
    Random_Next();
    Random_Next();
    const uint32_t fourth = Random_Next();
    Random_SetSeed(99);
    EXPECT_EQ(Call("irandom", Numbers({0})), "number 0");
    EXPECT_EQ(Call("choose", {}), "number 0");
    Random_Next();
    EXPECT_EQ(Random_Next(), fourth);

    // Row 0 notes whether irandom(-3) reached -3 and 0, row 1 whether irandom_range reached 2 and
    // 5. The generator starts from a fixed seed, so the 400 rounds repeat exactly from run to run.
    bool ends[2][2] = {};
    for (int i = 0; i < 400; ++i) {
        RValue a = Number(-3);
        RValue result{};
        RValue_InitUndefined(&result);
        FunctionRecord("irandom")->routine(&result, nullptr, nullptr, 1, &a);
        ASSERT_GE(result.real, -3);
        ASSERT_LE(result.real, 0);
        ends[0][0] |= result.real == -3;
        ends[0][1] |= result.real == 0;
        // The bounds are given high to low on purpose: both range functions must still answer
        // between 2 and 5.
        std::vector<RValue> range = Numbers({5, 2});
        FunctionRecord("irandom_range")->routine(&result, nullptr, nullptr, 2, range.data());
        ASSERT_GE(result.real, 2);
        ASSERT_LE(result.real, 5);
        ends[1][0] |= result.real == 2;
        ends[1][1] |= result.real == 5;
        // Unlike the integer form, random_range never reaches its upper bound. random(-4) likewise
        // can give 0 but not -4.
        FunctionRecord("random_range")->routine(&result, nullptr, nullptr, 2, range.data());
        ASSERT_GE(result.real, 2);
        ASSERT_LT(result.real, 5);
        std::vector<RValue> negative = Numbers({-4});
        FunctionRecord("random")->routine(&result, nullptr, nullptr, 1, negative.data());
        ASSERT_GT(result.real, -4);
        ASSERT_LE(result.real, 0);
    }
    EXPECT_TRUE(ends[0][0] && ends[0][1] && ends[1][0] && ends[1][1]);
    // The extreme bounds neither overflow nor leave the range.
    for (int64_t n : {INT64_MAX, INT64_MIN}) {
        int64_t v = Math_IRandom(n);
        EXPECT_TRUE(n > 0 ? v >= 0 : v <= 0) << v;
    }
    // The distance between these bounds is 2^64 - 1, which does not fit in a signed 64-bit
    // integer, so computing it that way would overflow.
    int64_t wide = Math_IRandomRange(INT64_MIN, INT64_MAX);
    EXPECT_GE(wide, INT64_MIN);
    Random_SetState(&saved);
}

// Packages name the built-ins; the loader resolves them through the table.
TEST(MathBuiltins, CompiledCodeCallsThemByName) {
    // Arguments are pushed last to first. The pushes of -10, 0, 0, 0 make point_direction(0, 0, 0,
    // -10), which is 90. That result stays on the stack under max(-7, 2), so test_record receives
    // 2 first and 90 second.
    auto push = [](int value) { return " push.i.e " + std::to_string(value) + "\n conv.i.v\n"; };
    LoadedPackage package("code vtl_Script_main {\n" + push(-10) + push(0) + push(0) + push(0) +
                          " call point_direction 4\n" + push(2) + push(-7) + " call max 2\n"
                          " call test_record 2\n popz.v\n exit\n}\n"
                          "scripts {\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    // The list of recorded calls is shared between tests, so old entries must go before the size
    // is checked.
    g_records.clear();
    RValue result{};
    RValue_InitUndefined(&result);
    Code_Execute(nullptr, nullptr, package.ScriptCode("main"), &result, false);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, (std::vector<std::string>{"number 2", "number 90"}));
}

TEST(MathBuiltins, TheSeedCannotBeChangedWhileReadOnly) {
    RandomState saved;
    Random_GetState(&saved);
    // The flag blocks an explicit seed and both spellings of randomise. It is global, so it must
    // be cleared again before the seed can be set below and in other tests.
    SeedReadOnly = true;
    const char* readOnly = "error: The random number seed is set to be read-only";
    EXPECT_EQ(Call("random_set_seed", Numbers({1})), readOnly);
    EXPECT_EQ(Call("randomise", {}), readOnly);
    EXPECT_EQ(Call("randomize", {}), readOnly);
    SeedReadOnly = false;
    EXPECT_EQ(Call("random_set_seed", Numbers({1})), "number 0");
    // randomize answers the seed it chose, which must be the one that random_get_seed then
    // reports.
    const std::string seed = Call("randomize", {});
    EXPECT_EQ(Call("random_get_seed", {}), seed);
    Random_SetState(&saved);
}

} // namespace
