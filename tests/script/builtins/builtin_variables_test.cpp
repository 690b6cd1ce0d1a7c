#include <gtest/gtest.h>

#include <span>
#include <string>

#include "foundation/containers/key_hash.h"
#include "platform/dialogs/message_box.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/variable_names.h"
#include "script/values/ref_array.h"
#include "support/captured_output.h"
#include "support/scope_end.h"

namespace {

int32_t g_lastIndex = 0;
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

// A registrar's table: two variables that can be set, a read-only one between them and after them.
constexpr BuiltinVariableRow kTestVariableRows[] = {
    {"x", GetStored, SetStored},
    {"score", GetStored},
    {"y", GetStored, SetStored},
    {"lives", GetNothing},
};

// The table outlives every package: each test starts with an empty table and leaves it empty.
class BuiltinVariables : public testing::Test {
protected:
    void SetUp() override { BuiltinVariable_FreeTable(); }
    void TearDown() override { BuiltinVariable_FreeTable(); }
};

// A table's rows take the next ids in their order, each record with the row's accessors; a row
// without a setter is read-only.
TEST_F(BuiltinVariables, ATableTakesTheNextIdsInItsOrder) {
    BuiltinVariable_Add("first", GetNothing, nullptr);
    BuiltinVariable_AddTable(kTestVariableRows);
    ASSERT_EQ(BuiltinVariable_GetCount(), 5);
    for (int32_t i = 0; i < 4; ++i) {
        const BuiltinVariableRow& row = kTestVariableRows[i];
        EXPECT_EQ(BuiltinVariable_Find(row.name), i + 1) << row.name;
        const BuiltinVariable* record = BuiltinVariable_GetRecord(i + 1);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->name, row.name);
        EXPECT_EQ(record->getter, row.getter) << row.name;
        EXPECT_EQ(record->setter, row.setter) << row.name;
        EXPECT_EQ(record->canSet, row.setter != nullptr) << row.name;
    }
}

// Clearing forgets every record and the first global id: the next registration numbers from 0
// again, as a second start of the program does.
TEST_F(BuiltinVariables, ClearingNumbersTheNextRegistrationFromZero) {
    BuiltinVariable_AddTable(kTestVariableRows);
    BuiltinVariable_FirstGlobalId = 2;
    BuiltinVariable_ClearTable();
    EXPECT_EQ(BuiltinVariable_GetCount(), 0);
    EXPECT_EQ(BuiltinVariable_FirstGlobalId, 0);
    EXPECT_EQ(BuiltinVariable_GetRecord(0), nullptr);
    EXPECT_EQ(BuiltinVariable_Find("x"), -1);

    BuiltinVariable_AddTable(std::span(kTestVariableRows).subspan(2));
    EXPECT_EQ(BuiltinVariable_GetCount(), 2);
    EXPECT_EQ(BuiltinVariable_Find("y"), 0);
    EXPECT_EQ(BuiltinVariable_Find("lives"), 1);
    EXPECT_EQ(BuiltinVariable_Find("score"), -1);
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
    out.kind = KIND_NUMBER;
    EXPECT_FALSE(BuiltinVariable_Get(nullptr, 7, 0, &out));
    EXPECT_EQ(out.kind, KIND_UNSET) << "out becomes unset first";
    BuiltinVariable_Add("broken", GetNothing, nullptr);
    EXPECT_FALSE(BuiltinVariable_Get(nullptr, 2, 0, &out)) << "the getter's own answer";

    EXPECT_STREQ(BuiltinVariable_GetName(1), "score");
    EXPECT_STREQ(BuiltinVariable_GetName(3), "<unknown built-in variable>");
    EXPECT_STREQ(BuiltinVariable_GetName(500), "<unknown built-in variable>");
    EXPECT_STREQ(BuiltinVariable_GetName(-1), "<unknown built-in variable>");
    EXPECT_EQ(BuiltinVariable_Find("nothing"), -1);
}

// A name whose 31-bit hash equals a built-in variable's is not that variable: lookups compare the
// names, so the name gets a user id of its own.
TEST_F(BuiltinVariables, CollidingNameIsNotTheBuiltin) {
    ASSERT_EQ(StringKeyHash("var_7687") & 0x7FFFFFFF, StringKeyHash("var_31047") & 0x7FFFFFFF);
    Variable_InitTables(0, 0);
    BuiltinVariable_Add("var_7687", GetStored, nullptr);
    EXPECT_EQ(BuiltinVariable_Find("var_7687"), 0);
    EXPECT_EQ(BuiltinVariable_Find("var_31047"), -1);
    EXPECT_EQ(Variable_FindOrAdd("var_31047"), 100000);
    EXPECT_EQ(Variable_FindInstanceId("var_31047"), 100000);
    EXPECT_EQ(Variable_FindOrAddName("var_7687"), 0);
}

TEST_F(BuiltinVariables, FiveHundredAtMost) {
    for (int i = 0; i < 500; ++i) BuiltinVariable_Add(("v" + std::to_string(i)).c_str(), GetStored, nullptr);
    EXPECT_EQ(BuiltinVariable_GetCount(), 500);
    const bool headless = Dialogs_IsHeadless();
    AtScopeEnd putBack([=] { Dialogs_SetHeadless(headless); });
    Dialogs_SetHeadless(true);
    CapturedOutput errors(stderr);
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
