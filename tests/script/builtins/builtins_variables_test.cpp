/*
 * Checks the script built-ins that read, write, count, list and remove variables by name on
 * structs, instances and the global object. A test builds its targets, passes a built-in's name
 * and arguments through Call, and compares the described result, such as "number 2" or
 * "undefined", so kind and value are checked together. Names does the same for listings. Steps
 * within a test build on each other: later checks read what earlier writes left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "objects/instances/instance.h"
#include "script/errors/runtime_error.h"
#include "script/gc/global_object.h"
#include "script/gc/object_creation.h"
#include "script/gc/value_slot_pool.h"
#include "script/script_fixture.h"
#include "script/structs/object_model.h"
#include "script/values/ref_array.h"
#include "support/call_builtin.h"
#include "support/instance_fixture.h"
#include "support/vm_fixture.h"

namespace {

// A loaded package (the global object, the test built-in variables) and a room with instances.
class VariableBuiltins : public ::testing::Test {
protected:
    VariableBuiltins() : m_package(WithTestVariables("code vtl_Script_none {\n exit\n}\n")) {}
    // Fatal assertions do not work in a constructor, so the load is checked here; on failure
    // GoogleTest skips the test body.
    void SetUp() override { ASSERT_TRUE(m_package.Loaded()) << m_package.Errors(); }

    static CVObjectBase* NewStruct() {
        RValue value{};
        return JS_NewPlainObject(&value);
    }

    // The call's result described; the result and the arguments are released after, also when the
    // call raises an error.
    static std::string Call(const char* name, std::vector<RValue> arguments, CVObjectBase* self = nullptr) {
        struct Release {
            std::vector<RValue>& values;
            ~Release() {
                for (RValue& value : values) RValue_SetUndefined(&value);
            }
        } release{arguments};
        RValue result = CallBuiltin(name, arguments, self);
        // The text is taken while the result still holds its value; after the release it would
        // describe an undefined value.
        std::string text = Describe(result);
        RValue_SetUndefined(&result);
        return text;
    }

    // The copies are sorted, so the tests do not depend on the order in which the built-in lists
    // the names. The texts are copied before the array is released, and an empty array gives an
    // empty vector.
    static std::vector<std::string> Names(RValue target) {
        RValue result = CallBuiltin("variable_struct_get_names", {target});
        std::vector<std::string> names;
        EXPECT_EQ(RValue_Kind(&result), KIND_ARRAY);
        for (int32_t i = 0; i < result.arr->m_length; ++i) names.push_back(result.arr->m_items[i].str->text);
        RValue_SetUndefined(&result);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are constructed in this order and destroyed in reverse, so the package is there for
    // the whole life of m_world.
    LoadedPackage m_package;
    InstanceFixture m_world;
};

TEST_F(VariableBuiltins, StructMembersAreWrittenReadListedAndRemoved) {
    RValue point = ObjectValue(NewStruct());
    RValue one = Number(1), two = Number(2), three = Number(3);
    Call("variable_struct_set", {point, String("vb_a"), one});
    Call("variable_struct_set", {point, String("vb_b"), two});
    // The instance writer gets a struct here; the member must land among those the struct
    // built-ins see, hence the count of 3 below.
    Call("variable_instance_set", {point, String("vb_c"), three});
    EXPECT_EQ(Call("variable_struct_get", {point, String("vb_b")}), "number 2");
    EXPECT_EQ(Call("variable_struct_exists", {point, String("vb_c")}), "bool 1");
    EXPECT_EQ(Call("variable_struct_names_count", {point}), "number 3");
    EXPECT_EQ(Names(point), (std::vector<std::string>{"vb_a", "vb_b", "vb_c"}));

    // The removed member's slot goes back to the pool.
    const int32_t returned = RValueSlot_Pool()->ReturnedCount();
    Call("variable_struct_remove", {point, String("vb_b")});
    // Measured against the count taken just before the removal, so slots returned by earlier work
    // do not matter.
    EXPECT_EQ(RValueSlot_Pool()->ReturnedCount(), returned + 1);
    EXPECT_EQ(Call("variable_struct_exists", {point, String("vb_b")}), "bool 0");
    EXPECT_EQ(Call("variable_struct_get", {point, String("vb_b")}), "undefined");
    EXPECT_EQ(Call("variable_struct_names_count", {point}), "number 2");
    EXPECT_EQ(Names(point), (std::vector<std::string>{"vb_a", "vb_c"}));
    EXPECT_EQ(Call("variable_struct_get", {point, String("vb_c")}), "number 3") << "the run after it moved back";

    // Removing what is not there, or a name never used, changes nothing.
    Call("variable_struct_remove", {point, String("vb_b")});
    Call("variable_struct_remove", {point, String("vb_never_used_anywhere")});
    EXPECT_EQ(Call("variable_struct_names_count", {point}), "number 2");
    EXPECT_EQ(Call("variable_struct_get", {point, String("vb_never_used_anywhere")}), "undefined");
}

TEST_F(VariableBuiltins, RemovingManyMembersKeepsTheRestReachable) {
    CVObjectBase* object = NewStruct();
    RValue value = ObjectValue(object);
    constexpr int32_t kCount = 40;
    for (int32_t i = 0; i < kCount; ++i) {
        const std::string name = "vb_m" + std::to_string(i);
        Call("variable_struct_set", {value, String(name.c_str()), Number(i)});
    }
    for (int32_t i = 0; i < kCount; i += 3) {
        const std::string name = "vb_m" + std::to_string(i);
        Call("variable_struct_remove", {value, String(name.c_str())});
    }
    // Looks up each name, removed or kept, so an entry lost or mixed up by the removals shows
    // under its own name: vb_m3 gives "undefined", vb_m4 gives "number 4".
    for (int32_t i = 0; i < kCount; ++i) {
        const std::string name = "vb_m" + std::to_string(i);
        const std::string expected = i % 3 == 0 ? "undefined" : "number " + std::to_string(i);
        EXPECT_EQ(Call("variable_struct_get", {value, String(name.c_str())}), expected) << name;
    }
    // The removed indexes are 0, 3, 6 up to 39. Rounding 40 / 3 up counts them: (40 + 2) / 3 = 14,
    // so 26 members remain.
    EXPECT_EQ(object->m_propertyMap->Count(), kCount - (kCount + 2) / 3);
}

TEST_F(VariableBuiltins, WritersRefuseInternalNamesAndReadersFindNone) {
    RValue point = ObjectValue(NewStruct());
    for (const char* writer :
         {"variable_struct_set", "variable_instance_set", "variable_struct_set_pre", "variable_struct_set_post"}) {
        EXPECT_EQ(RaisedMessage([&] { Call(writer, {point, String("@@hidden"), Number(1)}); }),
                  "illegal to use internal names (names that start with @@)")
            << writer;
    }
    // Readers raise nothing for such a name and treat it as an absent member. A separate name
    // keeps these checks independent of the writes above.
    EXPECT_EQ(Call("variable_struct_get", {point, String("@@hidden_read")}), "undefined");
    EXPECT_EQ(Call("variable_struct_exists", {point, String("@@hidden_read")}), "bool 0");
    {
        // A captured report lets the write go on.
        ErrorCaptureScope capture;
        Call("variable_struct_set", {point, String("@@kept"), Number(5)});
        EXPECT_TRUE(capture.Failed());
    }
    // Read after the capture has ended: the value was stored although the writer reported an
    // error, and reading an @@ name needs no capture.
    EXPECT_EQ(Call("variable_struct_get", {point, String("@@kept")}), "number 5");
}

TEST_F(VariableBuiltins, SetPreAnswersTheNewValueAndSetPostTheOldOne) {
    RValue point = ObjectValue(NewStruct());
    // The member goes from undefined to 1, "two", 3 and 4. Each set_post gives back the value it
    // replaced, or undefined when there was none.
    EXPECT_EQ(Call("variable_struct_set_post", {point, String("vb_n"), Number(1)}), "undefined");
    EXPECT_EQ(Call("variable_struct_set_post", {point, String("vb_n"), String("two")}), "number 1");
    EXPECT_EQ(Call("variable_struct_set_pre", {point, String("vb_n"), Number(3)}), "number 3");
    // The old value here is the 3 from the line above, which shows that set_pre stored it and did
    // not merely echo its argument.
    EXPECT_EQ(Call("variable_struct_set_post", {point, String("vb_n"), Number(4)}), "number 3");
    EXPECT_EQ(Call("variable_struct_get", {point, String("vb_n")}), "number 4");
}

TEST_F(VariableBuiltins, PrototypeMembersAreReadButWritesStayOwn) {
    CVObjectBase* base = NewStruct();
    CVObjectBase* derived = NewStruct();
    derived->m_prototype = base;
    Call("variable_struct_set", {ObjectValue(base), String("vb_shared"), Number(8)});
    EXPECT_EQ(Call("variable_struct_get", {ObjectValue(derived), String("vb_shared")}), "number 8");
    EXPECT_EQ(Call("variable_struct_exists", {ObjectValue(derived), String("vb_shared")}), "bool 1");
    // Only own members are counted, so an inherited name exists and still leaves the count at 0.
    EXPECT_EQ(Call("variable_struct_names_count", {ObjectValue(derived)}), "number 0");
    // The write gives derived a member of its own that hides the inherited one; base must keep its
    // 8.
    Call("variable_struct_set", {ObjectValue(derived), String("vb_shared"), Number(9)});
    EXPECT_EQ(Call("variable_struct_get", {ObjectValue(base), String("vb_shared")}), "number 8");
    EXPECT_EQ(Call("variable_struct_get", {ObjectValue(derived), String("vb_shared")}), "number 9");
}

TEST_F(VariableBuiltins, InstancesAreNamedByIdSelectorOrObjectAndBuiltinsUseTheirGetters) {
    const int32_t objA = m_world.AddObject("obj_a");
    CInstance* first = m_world.AddInstance(objA, 100001);
    CInstance* second = m_world.AddInstance(objA, 100002);
    // Set in the native field, so the read below has to go through the built-in variable. 7.5 is
    // exact in a float and prints without rounding digits.
    first->i_x = 7.5f;

    EXPECT_EQ(Call("variable_instance_get", {Number(100001), String("x")}), "number 7.5");
    Call("variable_instance_set", {Number(100002), String("x"), Number(12)});
    EXPECT_EQ(second->i_x, 12.0f) << "written through the setter";
    EXPECT_EQ(RaisedMessage([&] { Call("variable_instance_set", {Number(100001), String("id"), Number(3)}); }),
              "unable to set built in variable id\n");

    // Self (-1) names the calling instance; an object index its first live instance.
    Call("variable_instance_set", {Number(-1), String("vb_hp"), Number(30)}, second);
    EXPECT_EQ(Call("variable_instance_get", {ObjectValue(second), String("vb_hp")}), "number 30");
    // The object index stands for first, which has no vb_hp; that second has one does not help a
    // read.
    EXPECT_EQ(Call("variable_instance_get", {Number(objA), String("vb_hp")}), "undefined");
    // Counts vb_hp alone: the built-in x, also written on this instance, is not among the names.
    EXPECT_EQ(Call("variable_instance_names_count", {Number(100002)}), "number 1");

    // exists walks every live instance of the object; a destroyed one is passed over.
    EXPECT_EQ(Call("variable_instance_exists", {Number(objA), String("vb_hp")}), "bool 1");
    // With second passed over, only first is left to search and it has no vb_hp, so the answer
    // turns to 0. The flag is cleared again afterwards.
    second->m_instanceFlags |= INSTANCE_DESTROYED;
    EXPECT_EQ(Call("variable_instance_exists", {Number(objA), String("vb_hp")}), "bool 0");
    second->m_instanceFlags &= ~INSTANCE_DESTROYED;
    EXPECT_EQ(Call("variable_instance_exists", {Number(objA), String("x")}), "bool 1");

    // A target that names nothing.
    EXPECT_EQ(Call("variable_instance_get", {Number(100099), String("vb_hp")}), "undefined");
    EXPECT_EQ(Call("variable_instance_exists", {Number(100099), String("vb_hp")}), "bool 0");
    // -1 keeps a missing target apart from an instance without variables, which gives 0 as in the
    // last check below.
    EXPECT_EQ(Call("variable_instance_names_count", {Number(100099)}), "number -1");
    EXPECT_TRUE(Names(Number(100099)).empty());
    // A write to a missing target raises nothing and is dropped; the count below shows that it did
    // not land on first.
    Call("variable_instance_set", {Number(100099), String("vb_hp"), Number(1)});
    EXPECT_EQ(Call("variable_instance_names_count", {Number(100001)}), "number 0");
}

TEST_F(VariableBuiltins, GlobalsByName) {
    EXPECT_EQ(Call("variable_global_exists", {String("vb_score")}), "bool 0");
    Call("variable_global_set", {String("vb_score"), Number(250)});
    EXPECT_EQ(Call("variable_global_exists", {String("vb_score")}), "bool 1");
    EXPECT_EQ(Call("variable_global_get", {String("vb_score")}), "number 250");
    EXPECT_EQ(Call("variable_instance_get", {Number(-5), String("vb_score")}), "number 250") << "-5 is global";
    EXPECT_EQ(Call("variable_global_get", {String("vb_no_such_global")}), "undefined");

    // Instance built-in variables are not globals: reading gives undefined, writing is ignored.
    EXPECT_EQ(Call("variable_global_get", {String("x")}), "undefined");
    Call("variable_global_set", {String("x"), Number(4)});
    // The ignored write must leave no global called x behind, which a plain store by name would
    // do.
    EXPECT_EQ(Call("variable_global_exists", {String("x")}), "bool 0");
}

} // namespace
