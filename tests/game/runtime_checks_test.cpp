#include <gtest/gtest.h>

#include "data/ds/ds_state.h"
#include "data/ds/register_ds_functions.h"
#include "data/ds/runtime_checks.h"
#include "game/lifecycle.h"
#include "script/builtins/builtin_functions.h"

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
    EXPECT_TRUE(g_DsState.runtimeChecks);
    BuiltinFn checkedSet = RoutineOf("ds_grid_set");
    BuiltinFn checkedGet = RoutineOf("ds_grid_get");
    SetRuntimeChecks(false);
    EXPECT_FALSE(g_DsState.runtimeChecks);
    EXPECT_NE(RoutineOf("ds_grid_set"), checkedSet);
    EXPECT_NE(RoutineOf("ds_grid_get"), checkedGet);
    SetRuntimeChecks(true);
    EXPECT_EQ(RoutineOf("ds_grid_set"), checkedSet);
    EXPECT_EQ(RoutineOf("ds_grid_get"), checkedGet);
}

// The built-in table goes with the package and the next one registers the checked accessors, so
// the flag that the grid warnings read is on again with them.
TEST(RuntimeChecks, TheNextPackageStartsWithThemOnAndTheCheckedAccessors) {
    RegisterDataStructureFunctions();
    BuiltinFn checkedSet = RoutineOf("ds_grid_set");
    SetRuntimeChecks(false);
    Lifecycle_PackageGone();
    RegisterDataStructureFunctions();
    EXPECT_TRUE(g_DsState.runtimeChecks);
    EXPECT_EQ(RoutineOf("ds_grid_set"), checkedSet);
}

} // namespace
