#include <gtest/gtest.h>

#include "data/ds/register_ds_functions.h"
#include "game/runtime_checks.h"
#include "script/builtin_functions.h"

namespace {

BuiltinFn RoutineOf(const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    const char* found = nullptr;
    BuiltinFn routine = nullptr;
    int32_t count = 0;
    Function_GetInfo(index, &found, &routine, &count);
    return routine;
}

TEST(RuntimeChecks, SwitchingThemSwapsTheGridAccessors) {
    RegisterDataStructureFunctions();
    EXPECT_TRUE(RuntimeChecks);
    BuiltinFn checkedSet = RoutineOf("ds_grid_set");
    BuiltinFn checkedGet = RoutineOf("ds_grid_get");
    SetRuntimeChecks(false);
    EXPECT_FALSE(RuntimeChecks);
    EXPECT_NE(RoutineOf("ds_grid_set"), checkedSet);
    EXPECT_NE(RoutineOf("ds_grid_get"), checkedGet);
    SetRuntimeChecks(true);
    EXPECT_EQ(RoutineOf("ds_grid_set"), checkedSet);
    EXPECT_EQ(RoutineOf("ds_grid_get"), checkedGet);
}

} // namespace
