#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/containers/key_hash.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/variable_names.h"
#include "script/gc/object_base.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"

namespace {

bool ReadNothing(CVObjectBase*, int32_t, RValue*) { return true; }

// Every test starts from empty tables, so the ids it expects are exact. The built-in variables'
// table outlives the package, so it is emptied again after the body.
void WithFreshTables(const std::function<void()>& body) {
    BuiltinVariable_FreeTable();
    Variable_InitTables(0, 0);
    body();
    BuiltinVariable_FreeTable();
}

TEST(VariableNames, IdsInOrderOfFirstUse) {
    WithFreshTables([] {
        EXPECT_EQ(Variable_FindId("hp"), -1) << "a name never seen";
        EXPECT_EQ(Variable_FindOrAdd("hp"), 100000);
        EXPECT_EQ(Variable_FindOrAddName("toString"), 100001);
        EXPECT_EQ(Variable_FindOrAdd("toString"), 100001);
        EXPECT_EQ(Variable_FindOrAddName("hp"), 100000);
        EXPECT_EQ(Variable_FindId("toString"), 100001) << "a name native code looked up";
        EXPECT_EQ(Variable_GetUserCount(), 2);
        EXPECT_STREQ(Variable_GetName(-1, 100001), "toString");
        EXPECT_STREQ(Variable_GetName(-1, 100002), "<unknown variable>");
        EXPECT_STREQ(Variable_GetName(-1, 99999), "<unknown built-in variable>");
        EXPECT_STREQ(Variable_GetName(-1, -5), "<unknown built-in variable>");
        EXPECT_EQ(Variable_FindName(100002), nullptr);
    });
}

TEST(VariableNames, BuiltinNamesKeepTheirIds) {
    WithFreshTables([] {
        BuiltinVariable_Add("x", ReadNothing, nullptr);
        BuiltinVariable_Add("y", ReadNothing, nullptr);
        EXPECT_EQ(Variable_FindOrAddName("y"), 1) << "a member named like a built-in variable";
        EXPECT_EQ(Variable_FindOrAdd("x"), 0);
        EXPECT_EQ(Variable_FindInstanceId("y"), 1);
        EXPECT_EQ(Variable_GetUserCount(), 0);
        EXPECT_STREQ(Variable_GetName(0, 1), "y");
        EXPECT_EQ(Variable_FindByKind("x", 7), 0);
        Variable_FindOrAdd("score");
        for (int32_t kind : {0, 1, 2, 4}) EXPECT_EQ(Variable_FindByKind("score", kind), 100000) << kind;
        EXPECT_EQ(Variable_FindByKind("score", 3), -1);
        EXPECT_EQ(Variable_FindByKind("never", 0), -1);
    });
}

// A struct member named like a built-in variable is written under the built-in's id, the one name
// table never holds: finding it again by name takes that id too, and asking adds no name.
TEST(VariableNames, MembersNamedLikeBuiltinsAreFoundWhereTheyWereWritten) {
    WithFreshTables([] {
        BuiltinVariable_Add("x", ReadNothing, nullptr);
        Variable_FindOrAdd("score");
        EXPECT_EQ(Variable_FindExistingId("x"), 0);
        EXPECT_EQ(Variable_FindExistingId("score"), 100000);
        EXPECT_EQ(Variable_FindExistingId("never"), -1);
        EXPECT_EQ(Variable_GetUserCount(), 1) << "asking adds no name";
        CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        InitPlainObject(&object);
        object->SetMemberReal("x", 3.0, 7);
        object->SetMemberReal("score", 4.0, 7);
        EXPECT_TRUE(object->HasMember("x"));
        EXPECT_TRUE(object->HasMember("score"));
        EXPECT_FALSE(object->HasMember("never"));
        ASSERT_NE(object->FindMemberByName("x"), nullptr);
        EXPECT_EQ(object->FindMemberByName("x")->real, 3.0);
    });
}

// Two names whose 31-bit hashes are equal get two ids and keep their own names.
TEST(VariableNames, CollidingNamesStayApart) {
    ASSERT_EQ(StringKeyHash("var_120") & 0x7FFFFFFF, StringKeyHash("var_22307") & 0x7FFFFFFF);
    WithFreshTables([] {
        int32_t first = Variable_FindOrAdd("var_120");
        EXPECT_EQ(Variable_FindId("var_22307"), -1);
        int32_t second = Variable_FindOrAddName("var_22307");
        EXPECT_NE(first, second);
        EXPECT_EQ(Variable_FindId("var_120"), first);
        EXPECT_EQ(Variable_FindId("var_22307"), second);
        EXPECT_STREQ(Variable_GetName(0, first), "var_120");
        EXPECT_STREQ(Variable_GetName(0, second), "var_22307");
    });
}

// Packages of the older bytecode name their instance variables by comparing names; those ids and
// the member names of native code come from one list and never coincide.
TEST(VariableNames, OlderInstanceVariablesShareTheList) {
    WithFreshTables([] {
        EXPECT_EQ(Variable_FindInstanceId("hp"), 100000);
        EXPECT_EQ(Variable_FindInstanceId("mp"), 100001);
        EXPECT_EQ(Variable_FindInstanceId("hp"), 100000);
        int32_t member = Variable_FindOrAddName("toString");
        EXPECT_EQ(member, 100002) << "a member name does not take an instance variable's id";
        EXPECT_EQ(Variable_FindInstanceId("toString"), member);
        EXPECT_STREQ(Variable_GetName(0, 100000), "hp");
        EXPECT_STREQ(Variable_GetName(0, member), "toString");
        EXPECT_EQ(Variable_FindId("hp"), -1) << "older instance variables are not in the name map";
    });
}

TEST(VariableNames, InitTablesEmptiesAndAddNameEnters) {
    WithFreshTables([] {
        Variable_FindOrAdd("a");
        Variable_FindOrAdd("b");
        Variable_InitTables(5, 100);
        EXPECT_EQ(Variable_GetUserCount(), 0);
        EXPECT_EQ(Variable_FindId("a"), -1);
        EXPECT_EQ(Variable_FindOrAdd("b"), 100000);
        Variable_AddName("alias", 100000);
        EXPECT_EQ(Variable_FindId("alias"), 100000);
        Variable_AddName("alias", 123);
        EXPECT_EQ(Variable_FindId("alias"), 123) << "a second entry of one name replaces the first";
        for (int i = 0; i < 1000; ++i) Variable_FindOrAdd(("grow_" + std::to_string(i)).c_str());
        EXPECT_STREQ(Variable_GetName(0, 100000 + 1 + 999), "grow_999");
    });
}

// The id of "length" is kept once found, and forgotten whenever the names are numbered anew: a
// kept id from the last package would name another variable in the next.
TEST(VariableNames, TheLengthIdFollowsTheNameTables) {
    WithFreshTables([] {
        EXPECT_EQ(Variable_LengthId(), -1) << "no such name yet";
        EXPECT_EQ(Variable_FindId("length"), -1) << "asking adds nothing";
        Variable_FindOrAdd("a");
        EXPECT_EQ(Variable_FindOrAddName("length"), 100001);
        EXPECT_EQ(Variable_LengthId(), 100001) << "found once it exists";

        Variable_FreeTables(); // the package goes
        Variable_FindOrAdd("b");
        Variable_FindOrAdd("c");
        EXPECT_EQ(Variable_FindOrAdd("length"), 100002);
        EXPECT_EQ(Variable_LengthId(), 100002);

        Variable_InitTables(0, 8); // the next package's variable chunk
        EXPECT_EQ(Variable_FindOrAdd("length"), 100000);
        EXPECT_EQ(Variable_LengthId(), 100000);
        Variable_AddName("length", 100007);
        EXPECT_EQ(Variable_LengthId(), 100007) << "an entry that replaces the name's id";
    });
}

// When the package goes every name, user id and declared-global flag goes with it, and the kept
// id of "length" too: the next package numbers its names from the start.
TEST(VariableNames, AllForgottenWhenThePackageGoes) {
    WithFreshTables([] {
        Variable_FindOrAdd("hp");
        Variable_FindOrAdd("length");
        ASSERT_EQ(Variable_LengthId(), 100001);
        Variable_ResetGlobalFlags();
        Variable_DeclareGlobal(100000);
        VariableNames_Reset();
        EXPECT_EQ(Variable_GetUserCount(), 0);
        EXPECT_EQ(Variable_FindId("hp"), -1);
        EXPECT_EQ(Variable_FindName(100000), nullptr);
        EXPECT_EQ(Variable_GetGlobalFlagCount(), 0);
        EXPECT_FALSE(Variable_IsDeclaredGlobal(100000));
        EXPECT_EQ(Variable_LengthId(), -1);
        EXPECT_EQ(Variable_FindOrAdd("length"), 100000);
        EXPECT_EQ(Variable_LengthId(), 100000);
    });
}

TEST(VariableNames, DeclaredGlobalFlags) {
    WithFreshTables([] {
        Variable_ResetGlobalFlags();
        EXPECT_FALSE(Variable_IsDeclaredGlobal(100005));
        Variable_DeclareGlobal(99999);
        EXPECT_FALSE(Variable_IsDeclaredGlobal(99999)) << "built-in ids are ignored";
        Variable_DeclareGlobal(100005);
        EXPECT_TRUE(Variable_IsDeclaredGlobal(100005));
        EXPECT_FALSE(Variable_IsDeclaredGlobal(100006));
        EXPECT_FALSE(Variable_IsDeclaredGlobal(100000 + 12345)) << "past the table";
        Variable_DeclareGlobal(100000 + 12345);
        EXPECT_TRUE(Variable_IsDeclaredGlobal(100000 + 12345));
        EXPECT_FALSE(Variable_IsDeclaredGlobal(100000 + 12344));
        EXPECT_TRUE(Variable_IsDeclaredGlobal(100005)) << "growing keeps the flags set before";
        BuiltinVariable_FreeTable();
        EXPECT_FALSE(Variable_IsDeclaredGlobal(100005)) << "freed with the built-in variable table";
        Variable_DeclareGlobal(100000);
        EXPECT_TRUE(Variable_IsDeclaredGlobal(100000)) << "an empty table grows too";
    });
}

} // namespace
