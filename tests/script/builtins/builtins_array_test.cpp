#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_array.h"
#include "script/builtins/runtime_registrars.h"
#include "script/calls/access_state.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/script_fixture.h"
#include "script/structs/function_object.h"
#include "script/values/ref_array.h"
#include "script/values/value_nesting.h"
#include "script/vm/calls/vm_frame.h"
#include "support/gc_checks.h"

namespace {

using Held = TestValue;

// A new array of the items (each copied in).
Held Array(const std::vector<Held>& items) {
    RValue value{};
    CreateArrayOfReals(&value, 0);
    for (const Held& item : items) ArrayPushValue(&value, &item.value);
    return Held(value);
}

Held Numbers(const std::vector<double>& numbers) {
    std::vector<Held> items(numbers.begin(), numbers.end());
    return Array(items);
}

// "[1, 'x', [0, 7]]".
std::string Show(const RValue& value) { return ShowValue(value, '\''); }

// The routine the built-in table holds for the name, the math registrar's families registered
// first when they are not yet; null for a name the table does not hold.
BuiltinFn RegisteredRoutine(const char* name) {
    int32_t index = -1;
    if (!Function_Find("is_bool", &index)) RegisterMathFunctions();
    if (!Function_Find(name, &index)) return nullptr;
    return Function_GetRecord(index)->routine;
}

// Calls the array family's routine of that name; the result shown, or "error <message>".
std::string CallShown(const char* name, const std::vector<Held>& arguments, RValue* resultOut = nullptr) {
    BuiltinFn routine = RegisteredRoutine(name);
    EXPECT_NE(routine, nullptr) << name;
    if (routine == nullptr) return "(no routine)";
    std::vector<RValue> values(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
        RValue_InitUndefined(&values[i]);
        RValue_Assign(&values[i], &arguments[i].value);
    }
    Held result;
    std::string shown;
    {
        CurrentBuiltinScope scope(name);
        try {
            routine(&result.value, nullptr, nullptr, static_cast<int32_t>(values.size()), values.data());
            shown = Show(result.value);
        } catch (const CVVTLException& error) {
            shown = std::string("error ") + error.Message();
        }
    }
    if (resultOut != nullptr) RValue_Assign(resultOut, &result.value);
    for (RValue& v : values) RValue_SetUndefined(&v);
    return shown;
}

// One call on an array given as argument 0: what it answers and what the array holds after.
struct Case {
    const char* name;
    std::vector<double> array;
    std::vector<Held> more;
    std::string result;
    std::string after;
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Held array = Numbers(c.array);
        std::string before = Show(array.value);
        std::vector<Held> arguments{array};
        for (const Held& h : c.more) arguments.push_back(h);
        EXPECT_EQ(CallShown(c.name, arguments), c.result) << c.name << " on " << before;
        EXPECT_EQ(Show(array.value), c.after) << c.name << " on " << before;
    }
}

TEST(ArrayBuiltins, MeasuringGrowingAndShrinking) {
    RunCases({
        {"array_length", {}, {}, "0", "[]"},
        {"array_length_1d", {1, 2}, {}, "2", "[1, 2]"},
        {"array_height_2d", {1, 2, 3}, {}, "3", "[1, 2, 3]"},
        {"array_length_2d", {1, 2}, {0}, "0", "[1, 2]"},
        {"array_push", {}, {1, 2, 3}, "undefined", "[1, 2, 3]"},
        {"array_push", {7}, {}, "undefined", "[7]"},
        {"array_pop", {}, {}, "undefined", "[]"},
        {"array_pop", {1, 2}, {}, "2", "[1]"},
        {"array_insert", {1, 2, 3}, {1, 9}, "undefined", "[1, 9, 2, 3]"},
        {"array_insert", {1, 2}, {5, 9}, "undefined", "[1, 2, 0, 0, 0, 9]"},
        {"array_insert", {1, 2}, {0, 8, 9}, "undefined", "[8, 9, 1, 2]"},
        {"array_insert", {1, 2}, {1}, "undefined", "[1, 2]"},
        {"array_insert", {1}, {-1, 9}, "error array_insert :: base index cannot be negative", "[1]"},
        {"array_delete", {1, 2, 3}, {1, 10}, "undefined", "[1]"},
        {"array_delete", {1, 2, 3, 4}, {1, 2}, "undefined", "[1, 4]"},
        {"array_delete", {1, 2, 3}, {3, 1}, "undefined", "[1, 2, 3]"},
        {"array_delete", {1, 2, 3}, {4, 1}, "error array_delete :: index is not within the array bounds", "[1, 2, 3]"},
        {"array_delete", {1}, {-1, 1}, "error array_delete :: base index cannot be negative", "[1]"},
        {"array_delete", {1}, {0, -1}, "error array_delete :: count delete cannot be negative", "[1]"},
        {"array_resize", {1, 2}, {5}, "undefined", "[1, 2, 0, 0, 0]"},
        {"array_resize", {1, 2}, {1}, "undefined", "[1]"},
        {"array_resize", {1, 2}, {-1}, "error array_resize :: size cannot be negative", "[1, 2]"},
    });
    // Not an array.
    const struct {
        const char* name;
        std::vector<Held> arguments;
        std::string result;
    } others[] = {
        {"array_length", {5}, "undefined"},
        {"array_length_2d", {5, 0}, "0"},
        {"array_push", {5, 1}, "error array_push :: argument 0 is not an array"},
        {"array_pop", {"x"}, "error array_pop :: argument 0 is not an array"},
        {"array_insert", {5, 0, 1}, "error array_insert :: argument 0 is not an array"},
        {"array_delete", {5, 0, 1}, "error array_delete :: argument 0 is not an array"},
        {"array_resize", {5, 1}, "error array_resize :: argument 0 is not an array"},
        {"array_sort", {5, true}, "error array_sort :: argument 0 is not an array"},
        {"array_delete", {5, 0}, "error array_delete :: takes 3 arguments"},
        {"array_resize", {5}, "error array_resize :: takes 2 arguments"},
    };
    for (const auto& o : others) EXPECT_EQ(CallShown(o.name, o.arguments), o.result) << o.name;
}

// Calls of the array built-ins with a size or an index no array can hold, and the error of each.
std::vector<Case> PastWhatAnArrayHolds() {
    const std::string size = " is more than an array can hold (2147483647 elements)";
    const std::string index = " is outside what an array can hold (0 to 2147483646)";
    const Held wide(RawValue(KIND_INT64, int64_t{1} << 32));
    return {
        {"array_resize", {1, 2, 3}, {4294967296.0}, "error array_resize :: size 4294967296" + size, "[1, 2, 3]"},
        {"array_resize", {1, 2, 3}, {wide}, "error array_resize :: size 4294967296" + size, "[1, 2, 3]"},
        {"array_resize", {1, 2}, {2147483648.0}, "error array_resize :: size 2147483648" + size, "[1, 2]"},
        {"array_delete", {1, 2, 3}, {0, 4294967296.0}, "error array_delete :: count 4294967296" + size, "[1, 2, 3]"},
        {"array_delete", {1, 2, 3}, {-4294967295.0, 1}, "error array_delete :: index -4294967295" + index, "[1, 2, 3]"},
        {"array_insert", {1, 2}, {4294967296.0, 9}, "error array_insert :: index 4294967296" + index, "[1, 2]"},
        {"array_get", {1, 2, 3}, {4294967296.0}, "error array_get :: index 4294967296" + index, "[1, 2, 3]"},
        {"array_set", {1, 2, 3}, {4294967297.0, 9}, "error array_set :: index 4294967297" + index, "[1, 2, 3]"},
        {"array_set", {1, 2, 3}, {1e10, 9}, "error array_set :: index 10000000000" + index, "[1, 2, 3]"},
        {"array_set", {1, 2, 3}, {2147483647.0, 9}, "error array_set :: variable Index [2147483647] out of range [3]",
         "[1, 2, 3]"},
        {"array_set_pre", {1}, {2147483647.0, 9}, "error array_set_pre :: variable Index [2147483647] out of range [1]",
         "[1]"},
        {"array_set_2D", {}, {4294967296.0, 0, 7}, "error array_set_2D :: index 4294967296" + index, "[]"},
        {"array_set_2D", {}, {0, 4294967296.0, 7}, "error array_set_2D :: index 4294967296" + index, "[]"},
        {"array_length_2d", {1}, {4294967296.0}, "0", "[1]"},
    };
}

// A size or an index no array can hold is the built-in's error naming the value. The 32-bit
// reading kept only the low 32 bits: a size of 2^32 emptied the array, an index of 2^32 + 1 wrote
// element 1, 1e10 asked for 22 GB, and the last 32-bit index was silently not written.
TEST(ArrayBuiltins, SizesAndIndexesPastWhatAnArrayHoldsAreErrors) {
    const std::string size = " is more than an array can hold (2147483647 elements)";
    const Held wide(RawValue(KIND_INT64, int64_t{1} << 32));
    RunCases(PastWhatAnArrayHolds());
    Held source = Numbers({1, 2});
    Held destination = Numbers({7});
    EXPECT_EQ(CallShown("array_copy", {destination, 0, source, 0, 4294967297.0}),
              "error array_copy :: length 4294967297" + size);
    EXPECT_EQ(Show(destination.value), "[7]");
    const struct {
        std::vector<Held> arguments;
        std::string value;
    } creates[] = {{{4294967296.0}, "4294967296"}, {{wide}, "4294967296"}, {{1e10, 5}, "10000000000"}};
    for (const auto& c : creates)
        EXPECT_EQ(CallShown("array_create", c.arguments), "error array_create :: size " + c.value + size);
    // A row past every array reads as any missing row does.
    Held rows = Array({Numbers({1, 2, 3})});
    EXPECT_EQ(CallShown("array_length_2d", {rows, 4294967296.0}), "0");
    EXPECT_EQ(CallShown("array_length_2d", {rows, 0}), "3");
}

// While errors are captured (a debugger's watch or condition) the report of such a size or index
// returns to the built-in, which then ends, its array as it was, and makes no array. (It went on
// with 0: array_resize emptied the array, array_insert and array_set wrote at index 0, array_copy
// copied to it, array_set_2D made row 0.)
TEST(ArrayBuiltins, WhileErrorsAreCapturedASizeOrIndexPastWhatAnArrayHoldsChangesNothing) {
    std::vector<Case> cases = PastWhatAnArrayHolds();
    const Held source = Numbers({1, 2});
    for (const std::vector<Held>& copy : std::vector<std::vector<Held>>{
             {0, source, 0, 4294967297.0}, {4294967296.0, source, 0, 2}, {0, source, 4294967296.0, 2}})
        cases.push_back({"array_copy", {7}, copy, "error", "[7]"});
    for (const Case& c : cases) {
        Held array = Numbers(c.array);
        std::vector<Held> arguments{array};
        for (const Held& h : c.more) arguments.push_back(h);
        ErrorCaptureScope capture;
        CallShown(c.name, arguments);
        EXPECT_EQ(Show(array.value), Show(Numbers(c.array).value)) << c.name;
        EXPECT_EQ(capture.Failed(), c.result.rfind("error", 0) == 0) << c.name;
    }
    ErrorCaptureScope capture;
    Held made;
    CallShown("array_create", {4294967296.0}, &made.value);
    EXPECT_TRUE(capture.Failed());
    EXPECT_NE(RValue_Kind(&made.value), KIND_ARRAY) << "no array made";
}

// A large array made by array_create reads as the number 0 (or its fill) whatever the block its
// items take held: the block the memory manager kept after a free is handed out dirty, and the
// routine asks for it zeroed.
TEST(ArrayBuiltins, CreatingALargeArrayReadsZerosWhateverItsBlockHeld) {
    constexpr int32_t kCount = 1 << 19; // 8 MiB of items, a block the memory manager keeps
    MemoryManager_ReleaseKeptBlocks();
    auto* dirty = static_cast<uint8_t*>(MemoryManager_Alloc(sizeof(RValue) * kCount, __FILE__, __LINE__, false));
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, sizeof(RValue) * kCount);
    MemoryManager_Free(dirty);
    for (const bool filled : {false, true}) {
        Held made;
        std::vector<Held> arguments = {kCount};
        if (filled) arguments.push_back(7);
        CallShown("array_create", arguments, &made.value);
        ASSERT_EQ(made.value.arr->m_length, kCount);
        int32_t wrong = 0;
        for (int32_t i = 0; i < kCount; ++i) {
            const RValue& item = made.value.arr->m_items[i];
            wrong += item.kind == KIND_NUMBER && item.flags == 0 && item.real == (filled ? 7.0 : 0.0) ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0) << (filled ? "filled" : "zeros");
    }
    MemoryManager_ReleaseKeptBlocks();
}

TEST(ArrayBuiltins, CreatingFillsEveryElement) {
    const struct {
        std::vector<Held> arguments;
        std::string result;
    } cases[] = {
        {{3}, "[0, 0, 0]"}, {{0}, "[]"}, {{-2}, "[]"}, {{}, "[]"}, {{2, "x"}, "['x', 'x']"}, {{1, 5, 6}, "[5]"},
    };
    for (const auto& c : cases) EXPECT_EQ(CallShown("array_create", c.arguments), c.result);
    // An array as the value is shared by every element, not cloned.
    Held inner = Numbers({1});
    Held made;
    CallShown("array_create", {2, inner}, &made.value);
    ASSERT_EQ(made.value.arr->m_length, 2);
    EXPECT_EQ(made.value.arr->m_items[0].arr, inner.value.arr);
    EXPECT_EQ(made.value.arr->m_items[1].arr, inner.value.arr);
}

TEST(ArrayBuiltins, ImmutableArraysRefuseLengthChanges) {
    for (const char* name : {"array_insert", "array_delete", "array_resize", "array_sort"}) {
        Held array = Numbers({3, 1, 2});
        array.value.arr->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
        std::vector<Held> arguments{array};
        if (std::string(name) == "array_sort") {
            arguments.emplace_back(true);
        } else {
            arguments.emplace_back(0);
            if (std::string(name) != "array_resize") arguments.emplace_back(1);
        }
        EXPECT_EQ(CallShown(name, arguments), "error Unable to resize an immutable array") << name;
        EXPECT_EQ(Show(array.value), "[3, 1, 2]") << name;
        array.value.arr->m_arrayFlags = 0;
    }
}

// Under the array's own owner copy-on-write never clones: every holder of a shared array sees
// what array_push added.
TEST(ArrayBuiltins, PushChangesASharedArrayInPlace) {
    intptr_t savedOwner = g_Access.CurrentArrayOwner;
    bool savedCopyOnWrite = g_Access.ArrayCopyOnWrite;
    Array_SetCopyOnWrite(true);
    Held array = Numbers({1});
    array.value.arr->m_owner = 1234;
    Held other(array);
    g_Access.CurrentArrayOwner = 99;
    EXPECT_EQ(CallShown("array_push", {array, 2, 3}), "undefined");
    EXPECT_EQ(Show(other.value), "[1, 2, 3]");
    EXPECT_EQ(other.value.arr, array.value.arr);
    EXPECT_EQ(g_Access.CurrentArrayOwner, 99) << "the owner is put back";
    CallShown("@@array_set_owner@@", {4321});
    EXPECT_EQ(g_Access.CurrentArrayOwner, 4321);
    g_Access.CurrentArrayOwner = savedOwner;
    Array_SetCopyOnWrite(savedCopyOnWrite);
}

TEST(ArrayBuiltins, CopyWritesOnlyWhatTheSourceHolds) {
    const struct {
        std::vector<double> destination;
        std::vector<double> source;
        double destinationIndex, sourceIndex, length;
        std::string after;
    } cases[] = {
        {{7, 8, 9}, {1, 2, 3}, 0, 2, 3, "[3, 8, 9]"},
        {{}, {1, 2, 3}, 2, 0, 3, "[0, 0, 1, 2, 3]"},
        {{7}, {1, 2, 3}, 0, -1, 3, "[7, 1, 2]"},
        {{7}, {1, 2, 3}, 0, 1, 2147483647.0, "[2, 3]"},
        {{7, 8}, {1, 2}, 0, 0, 0, "[7, 8]"},
    };
    for (const auto& c : cases) {
        Held destination = Numbers(c.destination);
        Held source = Numbers(c.source);
        EXPECT_EQ(CallShown("array_copy", {destination, c.destinationIndex, source, c.sourceIndex, c.length}),
                  "undefined");
        EXPECT_EQ(Show(destination.value), c.after);
        EXPECT_EQ(Show(source.value), Show(Numbers(c.source).value)) << "the source is left as it was";
    }
    // Within one array: to a higher index and to a lower one, each element read before it is
    // overwritten (copying from the last element down alone would smear the first copied value
    // over a copy to a lower index).
    Held up = Numbers({1, 2, 3, 4});
    CallShown("array_copy", {up, 1, up, 0, 3});
    EXPECT_EQ(Show(up.value), "[1, 1, 2, 3]");
    Held down = Numbers({1, 2, 3, 4});
    CallShown("array_copy", {down, 0, down, 1, 3});
    EXPECT_EQ(Show(down.value), "[2, 3, 4, 4]");
    Held grow = Numbers({1, 2});
    CallShown("array_copy", {grow, 3, grow, 0, 4});
    EXPECT_EQ(Show(grow.value), "[1, 2, 0, 1, 2]");

    Held a = Numbers({1});
    EXPECT_EQ(CallShown("array_copy", {a, 0, a, 0}), "error array_copy :: takes 5 arguments");
    EXPECT_EQ(CallShown("array_copy", {a, 0, 5, 0, 1}), "error array_copy :: argument 2 is not an array");
    EXPECT_EQ(CallShown("array_copy", {5, 0, a, 0, 1}), "error array_copy :: argument 0 is not an array");
}

TEST(ArrayBuiltins, EqualityWithinTheEpsilonAndNested) {
    const struct {
        Held a, b;
        std::string result;
    } cases[] = {
        {Array({1, Numbers({2, 3})}), Array({1, Numbers({2, 3})}), "true"},
        {Array({1, Numbers({2, 3})}), Array({1, Numbers({2, 4})}), "false"},
        {Numbers({1}), Numbers({1.000001}), "true"},
        {Numbers({1}), Numbers({1.001}), "false"},
        {Numbers({1}), Numbers({1, 2}), "false"},
        {Numbers({}), Numbers({}), "true"},
        {Array({"a", 2}), Array({"a", "2"}), "true"},
        {Array({"a"}), Array({"b"}), "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallShown("array_equals", {c.a, c.b}), c.result) << Show(c.a.value) << " " << Show(c.b.value);
    EXPECT_EQ(CallShown("array_equals", {Numbers({1})}), "error array_equals :: takes 2 arguments");
    EXPECT_EQ(CallShown("array_equals", {Numbers({1}), 1}), "error array_equals :: argument 1 is not an array");
    EXPECT_EQ(CallShown("array_equals", {1, Numbers({1})}), "error array_equals :: argument 0 is not an array");
}

// Arrays that contain themselves compare without endless recursion.
TEST(ArrayBuiltins, EqualityOfArraysThatContainThemselves) {
    Held a = Numbers({1});
    Held b = Numbers({1});
    ArrayPushValue(&a.value, &a.value);
    ArrayPushValue(&b.value, &b.value);
    EXPECT_EQ(CallShown("array_equals", {a, b}), "true");
    EXPECT_EQ(CallShown("array_equals", {a, a}), "true");
    Held c = Numbers({2});
    ArrayPushValue(&c.value, &c.value);
    EXPECT_EQ(CallShown("array_equals", {a, c}), "false");
    EXPECT_NE(Array_CompareElements(a.value.arr, c.value.arr), 0);
    // Undo the cycles, so that the counts let the arrays go.
    for (Held* h : {&a, &b, &c}) RefDynamicArray_Resize(h->value.arr, 1);
}

// Arrays nested `depth` deep, `depth` arrays in all, the innermost holding `last`.
Held Nested(int32_t depth, double last) {
    return Held(NestedArrays(depth, last));
}

// The comparison keeps its own work list: the depth limit ends it, not the native stack, and the
// walk's time follows the depth rather than its square.
TEST(ArrayBuiltins, EqualityOfDeeplyNestedArrays) {
    Held a = Nested(VALUE_NESTING_LIMIT, 1);
    Held b = Nested(VALUE_NESTING_LIMIT, 1);
    Held c = Nested(VALUE_NESTING_LIMIT, 2);
    EXPECT_EQ(CallShown("array_equals", {a, b}), "true");
    EXPECT_EQ(CallShown("array_equals", {a, c}), "false");
    const std::string tooDeep = "error array_equals: values nested deeper than 10000 levels";
    Held deeper = Nested(VALUE_NESTING_LIMIT + 1, 1);
    EXPECT_EQ(CallShown("array_equals", {deeper, Nested(VALUE_NESTING_LIMIT + 1, 1)}), tooDeep);
    EXPECT_EQ(CallShown("array_equals", {deeper, deeper}), tooDeep) << "the same array is walked as well";
}

// Each pair of arrays is compared once: parts shared many times over (each level holding the
// level below twice, 2^60 paths in all) take time in the number of arrays, not of paths.
TEST(ArrayBuiltins, EqualityOfSharedPartsIsLinear) {
    auto doubling = [](double last) {
        Held level = Numbers({last});
        for (int i = 0; i < 60; ++i) {
            Held twice = Array({level, level});
            RValue_Assign(&level.value, &twice.value);
        }
        return level;
    };
    Held a = doubling(1);
    EXPECT_EQ(CallShown("array_equals", {a, doubling(1)}), "true");
    EXPECT_EQ(CallShown("array_equals", {a, doubling(3)}), "false");
}

TEST(ArrayBuiltins, ElementGetAndSet) {
    RunCases({
        {"array_get", {1, 2, 3}, {1}, "2", "[1, 2, 3]"},
        {"array_get", {1, 2, 3}, {5}, "error array_get :: Index [5] out of range [3]", "[1, 2, 3]"},
        {"array_set", {1, 2, 3}, {5, 1}, "undefined", "[1, 2, 3, 0, 0, 1]"},
        {"array_set", {1, 2, 3}, {-1, 1}, "error array_set :: variable Index [-1] out of range [3]", "[1, 2, 3]"},
        {"array_set", {1, 2, 3}, {1}, "error array_set :: takes 3 arguments", "[1, 2, 3]"},
        {"array_set_post", {1}, {0, 5}, "1", "[5]"},
        {"array_set_post", {1}, {3, 5}, "error array_set_post :: variable Index [3] out of range [1]", "[1]"},
        {"array_set_pre", {1}, {0, 5}, "5", "[5]"},
        {"array_set_pre", {1}, {-2, 5}, "error array_set_pre :: variable Index [-2] out of range [1]", "[1]"},
        {"array_set_pre", {1}, {0}, "error array_set_pre :: takes 3 arguments", "[1]"},
        {"array_set_2D", {}, {2, 1, 7}, "undefined", "[0, 0, [0, 7]]"},
        {"array_set_2D", {}, {0, -1, 7}, "error array_set_2d :: variable Index [-1] out of range [0]", "[[]]"},
        {"array_set_2D", {}, {-1, 0, 7}, "error array_set_2D :: first referenced entry is not an array", "[]"},
        {"array_set_2D", {}, {0, 0}, "error array_set_2d :: takes 4 arguments", "[]"},
        {"array_set_2D_pre", {}, {1, 0, 4}, "4", "[0, [4]]"},
        {"array_set_2D_pre", {}, {0, 0}, "error array_set_2d_pre :: takes 4 arguments", "[]"},
        {"array_set_2D_post", {}, {0, 1, 4}, "error array_set_2d_post :: variable Index [1] out of range [0]",
         "[[0, 4]]"},
        {"array_set_2D_post", {}, {0, 0}, "error array_set_2d_post :: takes 4 arguments", "[]"},
        {"array_get_2D", {1}, {0, 0}, "error array_get_2D :: first referenced entry is not an array", "[1]"},
        {"array_get_2D", {1}, {0}, "error array_get_2D :: takes 3 arguments", "[1]"},
    });
    const struct {
        const char* name;
        std::vector<Held> arguments;
        std::string result;
    } notArrays[] = {
        {"array_get", {"x", 0}, "error array_get :: argument 0 is not an array 1(00000001)"},
        {"array_set", {5, 0, 1}, "error array_set :: argument 0 is not an array"},
        {"array_set_pre", {5, 0, 1}, "error array_set_pre :: argument 0 is not an array"},
        {"array_get_2D", {5, 0, 0}, "error array_get_2D :: argument 0 is not an array"},
        {"array_set_2D", {5, 0, 0, 1}, "error array_set_2d :: argument 0 is not an array"},
        {"array_set_2D_pre", {5, 0, 0, 1}, "error array_set_2d_pre :: argument 0 is not an array"},
        {"array_set_2D_post", {5, 0, 0, 1}, "error array_set_2d_post :: argument 0 is not an array"},
        {"array_get", {Numbers({1})}, "error array_get :: takes 2 arguments"},
    };
    for (const auto& n : notArrays) EXPECT_EQ(CallShown(n.name, n.arguments), n.result) << n.name;

    // Two dimensions, and the pointer an element read for writing gives, followed by the setters.
    Held grid = Array({Numbers({1, 2}), Numbers({3, 4})});
    EXPECT_EQ(CallShown("array_get_2D", {grid, 1, 0}), "3");
    EXPECT_EQ(CallShown("array_get_2D", {grid, 0, 5}), "error array_get_2d :: variable Index [5] out of range [2]");
    EXPECT_EQ(CallShown("array_set_2D_post", {grid, 1, 1, 9}), "4");
    EXPECT_EQ(CallShown("array_length_2d", {grid, 1}), "2");
    EXPECT_EQ(Show(grid.value), "[[1, 2], [3, 9]]");

    Held outer = Numbers({5});
    Held slot;
    EXPECT_EQ(CallShown("array_get", {outer, 0, true}, &slot.value), "ptr");
    EXPECT_EQ(CallShown("array_set", {slot, 1, 7}), "undefined");
    EXPECT_EQ(CallShown("array_get", {slot, 1}), "7");
    EXPECT_EQ(Show(outer.value), "[[0, 7]]");
}

Held Pointer(void* address) {
    RValue value{};
    value.ptr = address;
    value.flags = 0;
    value.kind = KIND_PTR;
    return Held(value);
}

// A pointer argument is followed only to an element slot of a live array. A number made into a
// pointer, the address of an array record or of a value outside every array, and a slot the array
// has since given up all end in the missing-object error, with nothing read or written.
TEST(ArrayBuiltins, PointersThatNameNoElementSlotAreRefused) {
    Held outer = Numbers({5, 6});
    Held lent;
    ASSERT_EQ(CallShown("array_get", {outer, 1, true}, &lent.value), "ptr");
    RValue* slot = static_cast<RValue*>(lent.value.ptr);
    RValue outside{};
    RValue_InitUndefined(&outside);
    struct Refused {
        const char* what;
        void* address;
    };
    const Refused refused[] = {
        {"a number", reinterpret_cast<void*>(uintptr_t{4096})},
        {"a value outside every array", &outside},
        {"an array record", outer.value.arr},
        {"the middle of a slot", reinterpret_cast<char*>(slot) + 4},
    };
    const struct {
        const char* name;
        std::vector<Held> more;
    } calls[] = {
        {"array_get", {0}},          {"array_set", {0, 1}},          {"array_set_pre", {0, 1}},
        {"array_set_post", {0, 1}},  {"array_get_2D", {0, 0}},       {"array_set_2D", {0, 0, 1}},
        {"array_set_2D_pre", {0, 0, 1}}, {"array_set_2D_post", {0, 0, 1}},
    };
    for (const Refused& r : refused) {
        const auto low = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.address)));
        const std::string expected = "error Unable to get object for index " + std::to_string(low) + "\n";
        for (const auto& call : calls) {
            std::vector<Held> arguments{Pointer(r.address)};
            for (const Held& h : call.more) arguments.push_back(h);
            EXPECT_EQ(CallShown(call.name, arguments), expected) << call.name << " with " << r.what;
        }
    }
    EXPECT_EQ(Show(outer.value), "[5, []]");
    EXPECT_EQ(RValue_Kind(&outside), KIND_UNDEFINED);

    // The lent slot works until the array gives it up.
    EXPECT_EQ(CallShown("array_set", {lent, 0, 8}), "undefined");
    EXPECT_EQ(Show(outer.value), "[5, [8]]");
    EXPECT_EQ(CallShown("array_resize", {outer, 1}), "undefined");
    for (const auto& call : calls) {
        std::vector<Held> arguments{lent};
        for (const Held& h : call.more) arguments.push_back(h);
        EXPECT_EQ(CallShown(call.name, arguments).rfind("error Unable to get object for index ", 0), 0u) << call.name;
    }
    EXPECT_EQ(Show(outer.value), "[5]");
}

// The native forms do the work of the get and set built-ins on a value.
TEST(ArrayBuiltins, NativeFormsWorkOnValues) {
    Held array = Numbers({1, 2});
    Held seven = 7.0;
    Array_SetOnValue(&array.value, 3, &seven.value);
    Array_Set2DOnValue(&array.value, 0, 1, &seven.value);
    Held read;
    Array_GetOnValue(&read.value, &array.value, 3, false);
    EXPECT_EQ(Show(read.value), "7");
    EXPECT_EQ(Show(array.value), "[[0, 7], 2, 0, 7]");
    EXPECT_EQ(RaisedMessage([&] { Array_GetOnValue(&read.value, &array.value, 4, false); }),
              "array_get :: Index [4] out of range [4]");
}

// Sorting -----------------------------------------------------------------------------------------

// Comparison functions a sort calls; each sees copies of the two elements.
void Descending(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue* arguments) {
    RValue_SetReal(result, arguments[1].real - arguments[0].real);
}

int g_calls = 0;
void Erratic(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    // An answer that no order satisfies: it changes with every call.
    const double answers[] = {1, -1, 0, 5, -0.5, 2147483648.0, -1e300};
    RValue_SetReal(result, answers[g_calls++ % 7]);
}

RValue* g_sorted = nullptr; // the array a disruptive comparison function works on
void Shrinking(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue* arguments) {
    if (g_calls++ == 0) {
        RefDynamicArray_Resize(g_sorted->arr, 0);
        GC_Collect(0); // what the script dropped is collected unless the sort keeps it
    }
    RValue_SetReal(result, arguments[0].arr->m_items[0].real - arguments[1].arr->m_items[0].real);
}
void Growing(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue* arguments) {
    Held extra = 100.0;
    if (g_calls++ < 3) ArrayPushValue(g_sorted, &extra.value);
    RValue_SetReal(result, arguments[0].real - arguments[1].real);
}
void Failing(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    if (++g_calls == 5) ReportRuntimeError("comparison failed");
    RValue_SetReal(result, 1);
}
// Sorts another array with its own function inside each comparison: the outer sort's function
// must still be the one it was given.
void Nesting(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue* arguments) {
    Held inner = Numbers({1, 3, 2});
    Held function = ObjectValue(CreateNativeFunctionObject(Descending, 2, false));
    CallShown("array_sort", {inner, function});
    EXPECT_EQ(Show(inner.value), "[3, 2, 1]");
    RValue_SetReal(result, arguments[0].real - arguments[1].real);
}

Held Function(BuiltinFn routine) {
    Held function = ObjectValue(CreateNativeFunctionObject(routine, 2, false));
    TestHoldValue(&function.value);
    return function;
}

TEST(ArrayBuiltins, SortAscendingDescendingAndByFunction) {
    RunCases({
        {"array_sort", {3, 1, 2}, {true}, "undefined", "[1, 2, 3]"},
        {"array_sort", {3, 1, 2}, {false}, "undefined", "[3, 2, 1]"},
        {"array_sort", {1, 3, 2}, {"true"}, "undefined", "[1, 2, 3]"},
        {"array_sort", {1, 3, 2}, {Held()}, "undefined", "[3, 2, 1]"},
        // Equal within the epsilon: the two keep their order.
        {"array_sort", {2, 1.000001, 1}, {true}, "undefined", "[1.000001, 1, 2]"},
        {"array_sort", {}, {true}, "undefined", "[]"},
        {"array_sort", {1}, {}, "error array_sort :: takes 2 arguments", "[1]"},
    });
    Held texts = Array({"pear", "apple", "fig"});
    CallShown("array_sort", {texts, true});
    EXPECT_EQ(Show(texts.value), "['apple', 'fig', 'pear']");

    Held descending = Function(Descending);
    Held numbers = Numbers({3, 1, 2, 5, 4});
    EXPECT_EQ(CallShown("array_sort", {numbers, descending}), "undefined");
    EXPECT_EQ(Show(numbers.value), "[5, 4, 3, 2, 1]");

    // A function named by its index in the built-in table.
    Function_Add("test_sort_descending", Descending, 2);
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("test_sort_descending", &index));
    Held byIndex = Numbers({1, 3, 2});
    CallShown("array_sort", {byIndex, static_cast<double>(index)});
    EXPECT_EQ(Show(byIndex.value), "[3, 2, 1]");

    Held nesting = Function(Nesting);
    Held outer = Numbers({2, 3, 1});
    CallShown("array_sort", {outer, nesting});
    EXPECT_EQ(Show(outer.value), "[1, 2, 3]");
    TestReleaseValue(&descending.value);
    TestReleaseValue(&nesting.value);
}

// Whatever a comparison function answers, the sort stays inside the array and ends with the same
// elements it started with.
TEST(ArrayBuiltins, SortSurvivesAnInconsistentFunction) {
    Held erratic = Function(Erratic);
    std::vector<double> numbers;
    for (int i = 0; i < 1000; ++i) numbers.push_back((i * 7919) % 1000);
    Held array = Numbers(numbers);
    g_calls = 0;
    EXPECT_EQ(CallShown("array_sort", {array, erratic}), "undefined");
    EXPECT_GT(g_calls, 999);
    std::vector<double> after;
    for (int32_t i = 0; i < array.value.arr->m_length; ++i) after.push_back(array.value.arr->m_items[i].real);
    std::sort(after.begin(), after.end());
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(after, numbers);
    TestReleaseValue(&erratic.value);
}

// A function that empties the array mid-sort (and lets the collector run) or pushes onto it:
// the sort orders what the array held when it began, and what was pushed stays after it.
TEST(ArrayBuiltins, SortSurvivesAFunctionThatResizesTheArray) {
    TestGameRoots();
    Held shrinking = Function(Shrinking);
    Held rows = Array({Numbers({3}), Numbers({1}), Numbers({2})});
    TestHoldValue(&rows.value);
    ObjectWatch watch(rows.value.arr->m_items[0].arr);
    g_sorted = &rows.value;
    g_calls = 0;
    EXPECT_EQ(CallShown("array_sort", {rows, shrinking}), "undefined");
    EXPECT_TRUE(watch.Alive());
    EXPECT_EQ(Show(rows.value), "[[1], [2], [3]]");
    TestReleaseValue(&rows.value);

    Held growing = Function(Growing);
    Held numbers = Numbers({3, 1, 2});
    g_sorted = &numbers.value;
    g_calls = 0;
    CallShown("array_sort", {numbers, growing});
    EXPECT_EQ(Show(numbers.value), "[1, 2, 3, 100, 100, 100]");
    g_sorted = nullptr;
    TestReleaseValue(&shrinking.value);
    TestReleaseValue(&growing.value);
}

// An error raised by a comparison leaves the array as it was.
TEST(ArrayBuiltins, SortEndedByAnErrorMovesNothing) {
    Held failing = Function(Failing);
    Held numbers = Numbers({5, 4, 3, 2, 1});
    g_calls = 0;
    EXPECT_EQ(CallShown("array_sort", {numbers, failing}), "error comparison failed");
    EXPECT_EQ(Show(numbers.value), "[5, 4, 3, 2, 1]");
    TestReleaseValue(&failing.value);
}

// The math registrar adds the family's names each with a routine of its own, but for the two names
// of the length.
TEST(ArrayBuiltins, EveryNameHasItsRoutine) {
    std::set<BuiltinFn> routines;
    for (const char* name :
         {"array_length", "array_length_2d", "array_height_2d", "array_get", "array_set", "array_set_pre",
          "array_set_post", "array_get_2D", "array_set_2D", "array_set_2D_pre", "array_set_2D_post", "array_equals",
          "array_create", "array_copy", "array_resize", "array_push", "array_pop", "array_insert", "array_delete",
          "array_sort", "@@array_set_owner@@"}) {
        BuiltinFn routine = RegisteredRoutine(name);
        EXPECT_NE(routine, nullptr) << name;
        EXPECT_NE(routine, &Function_NotAvailable) << name;
        EXPECT_TRUE(routines.insert(routine).second) << name << " shares a routine";
    }
    EXPECT_EQ(RegisteredRoutine("array_length"), RegisteredRoutine("array_length_1d")) << "one routine for both";
}

} // namespace
