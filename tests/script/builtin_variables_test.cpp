/*
 * Checks the table of built-in variables: how rows get their ids, how values are read and written
 * by id, and how names are looked up. Rows arrive through registrars that InitBuiltinVariables
 * runs or straight from BuiltinVariable_Add, and an id is the row's position in the table. The
 * accessors leave what they were given in two globals, which the tests then inspect. Table and
 * registrar lists are process-wide, so the fixture clears them around each test and the expected
 * ids count from 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/key_hash.h"
#include "platform/dialogs/message_box.h"
#include "script/ref_array.h"
#include "script/builtin_variables.h"
#include "script/variable_names.h"
#include "support/captured_output.h"
#include "support/scope_end.h"

namespace {

// Array index of the latest accessor call, so a test can see that the index given to
// BuiltinVariable_Set or BuiltinVariable_Get reaches the accessor unchanged.
int32_t g_lastIndex = 0;
// One value behind all rows that use GetStored or SetStored: a write through the id of x is read
// back through the id of score.
double g_stored = 0;

bool GetStored(CVObjectBase*, int32_t arrayIndex, RValue* out) {
    g_lastIndex = arrayIndex;
    out->real = g_stored;
    out->flags = 0;
    out->kind = KIND_NUMBER;
    return true;
}

bool SetStored(CVObjectBase*, int32_t arrayIndex, RValue* value) {
    g_lastIndex = arrayIndex;
    g_stored = value->real;
    return true;
}

bool GetNothing(CVObjectBase*, int32_t, RValue*) { return false; }

void RegisterInstanceRows() {
    BuiltinVariable_Add("x", GetStored, SetStored);
    BuiltinVariable_Add("y", GetStored, SetStored);
}
void RegisterGlobalRows() { BuiltinVariable_Add("score", GetStored, nullptr); }
void RegisterMoreGlobalRows() { BuiltinVariable_Add("lives", GetStored, SetStored); }

// The table and the registrar lists outlive every package: each test starts with an empty table
// and leaves the table empty and the lists as it found them.
class BuiltinVariables : public testing::Test {
protected:
    void SetUp() override { BuiltinVariable_FreeTable(); }
    // Removing a registrar that a test never added must do no harm, since all three are removed
    // whatever the test registered. A new registrar function needs its own line here, or it would
    // still run in later tests.
    void TearDown() override {
        BuiltinVariable_RemoveRegistrar(BuiltinVariableGroup::Instance, RegisterInstanceRows);
        BuiltinVariable_RemoveRegistrar(BuiltinVariableGroup::Global, RegisterGlobalRows);
        BuiltinVariable_RemoveRegistrar(BuiltinVariableGroup::Global, RegisterMoreGlobalRows);
        BuiltinVariable_FreeTable();
    }
};

TEST_F(BuiltinVariables, RegistrarsFillInstanceRowsFirst) {
    // Added in any order; the instance group always runs first.
    EXPECT_TRUE(BuiltinVariable_AddRegistrar(BuiltinVariableGroup::Global, RegisterGlobalRows));
    EXPECT_TRUE(BuiltinVariable_AddRegistrar(BuiltinVariableGroup::Instance, RegisterInstanceRows));
    EXPECT_TRUE(BuiltinVariable_AddRegistrar(BuiltinVariableGroup::Global, RegisterMoreGlobalRows));
    // The answer is true for a repeat as well, so true does not mean that an entry was added.
    EXPECT_TRUE(BuiltinVariable_AddRegistrar(BuiltinVariableGroup::Global, RegisterGlobalRows)) << "kept once";
    InitBuiltinVariables();
    EXPECT_EQ(BuiltinVariable_GetCount(), 4);
    // The instance rows x and y take ids 0 and 1, so the first global id equals their count, 2.
    EXPECT_EQ(BuiltinVariable_FirstGlobalId, 2);
    EXPECT_EQ(BuiltinVariable_Find("x"), 0);
    EXPECT_EQ(BuiltinVariable_Find("y"), 1);
    EXPECT_EQ(BuiltinVariable_Find("score"), 2);
    EXPECT_EQ(BuiltinVariable_Find("lives"), 3);
    EXPECT_TRUE(BuiltinVariable_GetRecord(0)->canSet);
    EXPECT_FALSE(BuiltinVariable_GetRecord(2)->canSet);

    InitBuiltinVariables();
    EXPECT_EQ(BuiltinVariable_GetCount(), 4) << "a second start registers everything anew";
    EXPECT_EQ(BuiltinVariable_Find("lives"), 3);
}

TEST_F(BuiltinVariables, ARemovedRegistrarNoLongerRuns) {
    BuiltinVariable_AddRegistrar(BuiltinVariableGroup::Global, RegisterGlobalRows);
    BuiltinVariable_AddRegistrar(BuiltinVariableGroup::Global, RegisterMoreGlobalRows);
    BuiltinVariable_AddRegistrar(BuiltinVariableGroup::Instance, RegisterInstanceRows);
    BuiltinVariable_RemoveRegistrar(BuiltinVariableGroup::Global, RegisterGlobalRows);
    // The group is part of the match: this registrar stays on the Global list, which is why lives
    // is still found below.
    BuiltinVariable_RemoveRegistrar(BuiltinVariableGroup::Instance, RegisterMoreGlobalRows); // not on that list
    InitBuiltinVariables();
    EXPECT_EQ(BuiltinVariable_GetCount(), 3);
    EXPECT_EQ(BuiltinVariable_FirstGlobalId, 2);
    EXPECT_EQ(BuiltinVariable_Find("score"), -1);
    EXPECT_EQ(BuiltinVariable_Find("lives"), 2);

    BuiltinVariable_AddRegistrar(BuiltinVariableGroup::Global, RegisterGlobalRows);
    InitBuiltinVariables();
    EXPECT_EQ(BuiltinVariable_Find("lives"), 2);
    EXPECT_EQ(BuiltinVariable_Find("score"), 3) << "added again, it runs last";
}

TEST_F(BuiltinVariables, GetAndSetThroughTheRecords) {
    BuiltinVariable_Add("x", GetStored, SetStored);
    BuiltinVariable_Add("score", GetStored, nullptr);
    RValue value{};
    value.real = 12.5;
    value.flags = 0;
    value.kind = KIND_NUMBER;
    EXPECT_TRUE(BuiltinVariable_Set(nullptr, 0, 3, &value));
    EXPECT_EQ(g_stored, 12.5);
    EXPECT_EQ(g_lastIndex, 3);
    EXPECT_FALSE(BuiltinVariable_Set(nullptr, 1, ARRAY_INDEX_NONE, &value)) << "read-only";
    EXPECT_FALSE(BuiltinVariable_Set(nullptr, 2, ARRAY_INDEX_NONE, &value)) << "past the table";

    RValue out{};
    EXPECT_TRUE(BuiltinVariable_Get(nullptr, 1, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 12.5);
    EXPECT_EQ(g_lastIndex, ARRAY_INDEX_NONE);
    // Set to a known kind first, so that the unset kind below can only come from the failing call.
    out.kind = KIND_NUMBER;
    EXPECT_FALSE(BuiltinVariable_Get(nullptr, 7, 0, &out));
    EXPECT_EQ(out.kind, KIND_UNSET) << "out becomes unset first";
    BuiltinVariable_Add("broken", GetNothing, nullptr);
    EXPECT_FALSE(BuiltinVariable_Get(nullptr, 2, 0, &out)) << "the getter's own answer";

    EXPECT_STREQ(BuiltinVariable_GetName(1), "score");
    // Three rows exist by now, so 3 is the first id past them; a bad id gets a placeholder text
    // and not a null pointer.
    EXPECT_STREQ(BuiltinVariable_GetName(3), "<unknown built-in variable>");
    EXPECT_STREQ(BuiltinVariable_GetName(500), "<unknown built-in variable>");
    EXPECT_STREQ(BuiltinVariable_GetName(-1), "<unknown built-in variable>");
    EXPECT_EQ(BuiltinVariable_Find("nothing"), -1);
}

// A name whose 31-bit hash equals a built-in variable's is not that variable: lookups compare the
// names, so the name gets a user id of its own.
TEST_F(BuiltinVariables, CollidingNameIsNotTheBuiltin) {
    // An assertion, because without this collision the rest would pass even for a lookup that
    // compared hashes alone.
    ASSERT_EQ(StringKeyHash("var_7687") & 0x7FFFFFFF, StringKeyHash("var_31047") & 0x7FFFFFFF);
    Variable_InitTables(0, 0);
    BuiltinVariable_Add("var_7687", GetStored, nullptr);
    EXPECT_EQ(BuiltinVariable_Find("var_7687"), 0);
    EXPECT_EQ(BuiltinVariable_Find("var_31047"), -1);
    // 100000 is the first id given to a user variable here, far above the 500 possible built-in
    // ids.
    EXPECT_EQ(Variable_FindOrAdd("var_31047"), 100000);
    EXPECT_EQ(Variable_FindInstanceId("var_31047"), 100000);
    EXPECT_EQ(Variable_FindOrAddName("var_7687"), 0);
}

TEST_F(BuiltinVariables, FiveHundredAtMost) {
    // The string behind c_str() dies at the end of the statement, so the table must keep its own
    // copy of each name for the lookups below.
    for (int i = 0; i < 500; ++i) BuiltinVariable_Add(("v" + std::to_string(i)).c_str(), GetStored, nullptr);
    EXPECT_EQ(BuiltinVariable_GetCount(), 500);
    const bool headless = Dialogs_IsHeadless();
    AtScopeEnd putBack([=] { Dialogs_SetHeadless(headless); });
    Dialogs_SetHeadless(true);
    CapturedOutput errors(stderr);
    // The 501st row is refused with an error and the program goes on: the count and the earlier
    // rows stay as they were.
    BuiltinVariable_Add("one_too_many", GetStored, nullptr);
    EXPECT_NE(errors.Text().find("INTERNAL ERROR: Adding too many variables"), std::string::npos);
    EXPECT_EQ(BuiltinVariable_GetCount(), 500);
    EXPECT_EQ(BuiltinVariable_Find("one_too_many"), -1);
    EXPECT_EQ(BuiltinVariable_Find("v499"), 499);

    BuiltinVariable_FreeTable();
    EXPECT_EQ(BuiltinVariable_GetCount(), 0);
    EXPECT_EQ(BuiltinVariable_Find("v0"), -1);
    BuiltinVariable_Add("again", GetStored, nullptr);
    EXPECT_EQ(BuiltinVariable_Find("again"), 0);
}

} // namespace
