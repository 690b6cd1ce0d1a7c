/*
 * Checks the table of built-in functions: adding and growing, lookup by name, reading records by
 * index, replacing a routine, and the name scope that errors use. Function_Add gives a record the
 * next index, and Function_Find answers with that index, or with FUNCTION_SCRIPT_BASE plus a
 * script's index when a script has the name. Both tables are global, so the fixture empties them
 * around each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/builtins/builtin_functions.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "support/console_capture.h"

namespace {

// Never called; the tests tell records apart by the addresses of these three routines.
void RoutineA(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {}
void RoutineB(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {}
void RoutineC(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {}

// Each test starts and ends with empty function and script tables.
class BuiltinFunctions : public testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    void Clear() {
        Function_FreeTable();
        Script_Init();
    }
    static int32_t Found(const char* name) {
        // A start value no test expects, so an index that Function_Find failed to write would show
        // up.
        int32_t index = 12345;
        bool found = Function_Find(name, &index);
        EXPECT_EQ(found, index != -1) << name;
        return index;
    }
    ConsoleCapture m_consoles;
};

// Scripts come before built-ins, and among built-ins the first of a name; indexes never depend
// on anything but the order of registration.
TEST_F(BuiltinFunctions, FindOrder) {
    Function_Add("show_message", RoutineA, 1);
    Function_Add("draw_self", RoutineB, 0);
    Function_Add("show_message", RoutineC, 2);
    EXPECT_EQ(Found("show_message"), 0);
    EXPECT_EQ(Found("draw_self"), 1);
    EXPECT_EQ(Found("nothing"), -1);
    EXPECT_EQ(Found(""), -1);
    int32_t index = 7;
    EXPECT_FALSE(Function_Find(nullptr, &index));
    EXPECT_EQ(index, -1);

    Script_MakeTable(4);
    Script_SetEntry(1, new CScript("draw_self"), "draw_self");
    Script_SetEntry(3, new CScript("draw_self"), "draw_self");
    Script_SetEntry(2, new CScript("scr_move"), "scr_move");
    EXPECT_EQ(Found("draw_self"), FUNCTION_SCRIPT_BASE + 3) << "the last script of the name, before the built-in";
    EXPECT_EQ(Found("scr_move"), FUNCTION_SCRIPT_BASE + 2);
    EXPECT_EQ(Found("show_message"), 0);
    Script_SetEntry(3, nullptr, "draw_self");
    EXPECT_EQ(Found("draw_self"), FUNCTION_SCRIPT_BASE + 1) << "an index without a script does not count";
    // Emptying a script table that still exists reports its size, 4, on the error console;
    // afterwards the built-in draw_self is found again at index 1.
    Script_Init();
    EXPECT_EQ(m_consoles.Take(&ErrorConsole), "Script_Init called with Script_Main_number 4\n");
    EXPECT_EQ(Found("draw_self"), 1);
}

// The table grows 500 records at a time; earlier records keep their indexes and stay found.
TEST_F(BuiltinFunctions, GrowthKeepsIndexes) {
    // 1200 records make the table grow past 500 and again past 1000. Argument counts run from -1
    // to 3, for example 7 % 5 - 1 = 1 for f7. The names come from temporary strings, so the table
    // must copy them.
    for (int32_t i = 0; i < 1200; ++i) Function_Add(("f" + std::to_string(i)).c_str(), RoutineA, i % 5 - 1);
    EXPECT_EQ(Function_GetCount(), 1200);
    // Steps of 7 land on both sides of each growth, at 497 and 504 and at 994 and 1001, and meet
    // all five argument counts.
    for (int32_t i = 0; i < 1200; i += 7) {
        std::string name = "f" + std::to_string(i);
        EXPECT_EQ(Found(name.c_str()), i);
        EXPECT_STREQ(Function_GetRecord(i)->name, name.c_str());
        EXPECT_EQ(Function_GetRecord(i)->reserved, -1);
        EXPECT_EQ(Function_GetArgCount(i), i % 5 - 1);
    }
    Function_FreeTable();
    EXPECT_EQ(Function_GetCount(), 0);
    EXPECT_EQ(Found("f0"), -1);
    EXPECT_EQ(Function_GetRecord(0), nullptr);
}

TEST_F(BuiltinFunctions, InfoArgCountsAndReplacement) {
    Function_Add("room_goto", RoutineA, 1);
    Function_Add("room_goto", RoutineB, 1);
    Function_Add("string", RoutineC, -1);
    const char* name = "unchanged";
    BuiltinFn routine = nullptr;
    int32_t count = 99;
    Function_GetInfo(2, &name, &routine, &count);
    EXPECT_STREQ(name, "string");
    EXPECT_EQ(routine, RoutineC);
    EXPECT_EQ(count, -1);
    // A bad index gives no other sign here than untouched outputs, so they need known values
    // beforehand.
    Function_GetInfo(3, &name, &routine, &count);
    Function_GetInfo(-1, &name, &routine, &count);
    EXPECT_STREQ(name, "string") << "an index outside the table changes nothing";

    EXPECT_EQ(Function_GetArgCount(FUNCTION_SCRIPT_BASE), -1);
    EXPECT_EQ(Function_GetArgCount(FUNCTION_SCRIPT_FROM_STACK), -1);
    // -100 marks an index without a function, apart from -1, which is a count that Function_Add
    // accepts and that script indexes answer too.
    EXPECT_EQ(Function_GetArgCount(-5), -100);
    EXPECT_EQ(Function_GetArgCount(3), -100);
    EXPECT_EQ(Function_GetArgCount(FUNCTION_EXTENSION_BASE), -100) << "no extension function is loaded";

    // Changes the record with the lowest index of that name, the one a lookup returns; a name that
    // is not in the table adds nothing.
    Function_Replace("room_goto", RoutineC);
    EXPECT_EQ(Function_GetRecord(0)->routine, RoutineC) << "the first record of the name";
    EXPECT_EQ(Function_GetRecord(1)->routine, RoutineB);
    Function_Replace("missing", RoutineA);
    EXPECT_EQ(Function_GetCount(), 3);

    // Names are kept to 63 characters, so the cut name is the one to search for.
    const std::string longName(80, 'n');
    Function_Add(longName.c_str(), RoutineA, 0);
    EXPECT_EQ(std::string(Function_GetRecord(3)->name), longName.substr(0, 63));
    EXPECT_EQ(Found(longName.substr(0, 63).c_str()), 3);
}

TEST_F(BuiltinFunctions, NotAvailableRaisesWithTheName) {
    Function_Add("gpu_set_fog", Function_NotAvailable, 4);
    RValue result{};
    RValue_InitUndefined(&result);
    // Function_NotAvailable gets no name as an argument; its message takes the one set by this
    // scope.
    CurrentBuiltinScope name(Function_GetRecord(0)->name);
    try {
        Function_GetRecord(0)->routine(&result, nullptr, nullptr, 0, nullptr);
        FAIL() << "no error raised";
    } catch (const CVVTLException& error) {
        EXPECT_STREQ(error.Message(), "gpu_set_fog is not available yet");
    }
    EXPECT_EQ(result.kind, KIND_UNDEFINED);
}

TEST_F(BuiltinFunctions, CurrentNameIsScoped) {
    EXPECT_STREQ(CurrentBuiltinName, "");
    {
        CurrentBuiltinScope outer("outer");
        {
            CurrentBuiltinScope inner("inner");
            EXPECT_STREQ(CurrentBuiltinName, "inner");
        }
        EXPECT_STREQ(CurrentBuiltinName, "outer");
    }
    EXPECT_STREQ(CurrentBuiltinName, "");
}

} // namespace
