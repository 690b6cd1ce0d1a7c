/*
 * Checks how variables are read and written on instances, structs, the global object, the scope
 * chain and numeric targets. A read returns whether it found the variable and leaves the value in
 * an RValue; a write that cannot be done either raises a message, caught by RaisedMessage, or
 * returns false. Misses also leave marks in the shared g_Access, and g_Run switches the
 * managed-object checks, so the tests set or clear such fields around the calls they check. The
 * last test compares member lookups that take a hint with the plain lookup.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "foundation/run/run_state.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/calls/access_state.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/gc/global_object.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/structs/object_model.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_array.h"
#include "support/instance_fixture.h"
#include "support/vm_fixture.h"

namespace {

constexpr int32_t kX = 0;  // the test table's instance variable "x"
constexpr int32_t kId = 1; // "id", read only

// A loaded package (the global object, its roots) and a room to put instances in.
class VariableAccess : public ::testing::Test {
protected:
    VariableAccess() : m_package(WithTestVariables("code vtl_Script_none {\n exit\n}\n")) {}
    void SetUp() override { ASSERT_TRUE(m_package.Loaded()) << m_package.Errors(); }

    static CVObjectBase* NewStruct() { return CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); }
    static int32_t Id(const char* name) { return Variable_FindOrAddName(name); }

    // Declared before m_world, so the package is constructed first and destroyed last, after the
    // instances' world is gone.
    LoadedPackage m_package;
    InstanceFixture m_world;
};

// Turns a read into text, so that one comparison covers both the result and the value. A miss
// gives "not found, " followed by whatever the read left in out. As out starts undefined, an
// "unset" in the text was put there by the read itself.
std::string Read(CVObjectBase* object, int32_t id, int32_t index = ARRAY_INDEX_NONE) {
    RValue out{};
    RValue_InitUndefined(&out);
    const bool found = Variable_GetOnObject(object, id, index, &out, false, false);
    std::string text = (found ? "" : "not found, ") + Describe(out);
    // Released only after Describe has made its text, because out may hold the last reference to
    // its value.
    RValue_SetUndefined(&out);
    return text;
}

TEST_F(VariableAccess, BuiltinIdsOfInstancesGoToTheirGetterAndMembersOfStructsToTheirSlot) {
    CInstance* instance = m_world.AddInstance(m_world.AddObject("obj_a"), 100001);
    // Set directly in the field, so reading 7.5 through the variable id proves that the getter was
    // used. The value is exact as a float and survives the widening to double.
    instance->i_x = 7.5f;
    CVObjectBase* point = NewStruct();
    RValue three = Number(3);
    // The same id that reached the getter on an instance is an ordinary member id here.
    point->SetVariable(kX, ARRAY_INDEX_NONE, &three);
    EXPECT_EQ(Read(instance, kX), "number 7.5");
    EXPECT_EQ(Read(point, kX), "number 3");
    EXPECT_EQ(point->FindSlot(kX)->real, 3.0) << "a struct keeps x as a member";

    RValue four = Number(4);
    EXPECT_TRUE(instance->SetVariable(kX, ARRAY_INDEX_NONE, &four));
    EXPECT_EQ(instance->i_x, 4.0f) << "written through the setter";
    // The id is known but has no setter, so the write raises a message and does not create a
    // member that would hide the built-in variable.
    EXPECT_EQ(RaisedMessage([&] { instance->SetVariable(kId, ARRAY_INDEX_NONE, &four); }),
              "unable to set built in variable id\n");
    EXPECT_EQ(Read(instance, Id("never_set")), "not found, unset");
}

TEST_F(VariableAccess, WritingAnElementOfAMissingVariableMakesTheArray) {
    CVObjectBase* object = NewStruct();
    RValue nine = Number(9);
    // Writing index 3 of a variable that does not exist makes an array just long enough, 4
    // elements, with the places before it set to 0.
    ASSERT_TRUE(object->SetVariable(Id("list"), 3, &nine));
    EXPECT_EQ(Read(object, Id("list"), 0), "number 0");
    EXPECT_EQ(Read(object, Id("list"), 3), "number 9");
    EXPECT_EQ(object->FindSlot(Id("list"))->arr->m_length, 4);
    // Clears any earlier mark before a read one past the end. That read reports a miss and gives
    // 0, not unset, and records index 4 against length 4.
    g_Access.ArrayIndexError.set = 0;
    EXPECT_EQ(Read(object, Id("list"), 4), "not found, number 0");
    EXPECT_EQ(g_Access.ArrayIndexError.index, 4);
    EXPECT_EQ(g_Access.ArrayIndexError.length, 4);

    // A read for writing makes the member an array and gives the element's slot.
    RValue out{};
    RValue_InitUnset(&out);
    // The two true arguments ask for access for writing. The result is then a pointer to a slot
    // instead of a value, and that slot itself holds an array. Asking for index 2 is enough to
    // give grid a length of 3.
    EXPECT_TRUE(Variable_GetOnObject(object, Id("grid"), 2, &out, true, true));
    EXPECT_EQ(RValue_Kind(&out), KIND_PTR);
    EXPECT_EQ(RValue_Kind(static_cast<RValue*>(out.ptr)), KIND_ARRAY);
    EXPECT_EQ(object->FindSlot(Id("grid"))->arr->m_length, 3);
}

TEST_F(VariableAccess, PrototypesLendTheirMembersAndNativePropertiesTheirSetters) {
    CVObjectBase* prototype = NewStruct();
    CVObjectBase* object = NewStruct();
    // Reads fall back to the prototype when the object has no such member of its own. Writes do
    // not: the second one below makes an own member that hides the shared one.
    object->m_prototype = prototype;
    RValue five = Number(5);
    prototype->SetVariable(Id("shared"), ARRAY_INDEX_NONE, &five);
    EXPECT_EQ(Read(object, Id("shared")), "number 5");
    RValue six = Number(6);
    object->SetVariable(Id("shared"), ARRAY_INDEX_NONE, &six);
    EXPECT_EQ(Read(object, Id("shared")), "number 6");
    EXPECT_EQ(Read(prototype, Id("shared")), "number 5") << "a plain write makes an own member";
}

TEST_F(VariableAccess, GlobalsGetSevenWhenNewAndKeepTheirFlagsAfterwards) {
    const int32_t id = Id("lives");
    RValue value = Number(3);
    // The caller's flags are ignored when the global is new: 1 is passed in, but the slot gets 7.
    value.flags = 1;
    Variable_SetGlobal(id, ARRAY_INDEX_NONE, &value);
    EXPECT_EQ(GlobalObject->FindSlot(id)->flags, 7u);
    // 5 differs from both the 7 of a new global and the 2 passed next, so the check below can tell
    // flags that were kept from flags that were reset or copied.
    GlobalObject->FindSlot(id)->flags = 5;
    value = Number(4);
    value.flags = 2;
    Variable_SetGlobal(id, ARRAY_INDEX_NONE, &value);
    EXPECT_EQ(GlobalObject->FindSlot(id)->flags, 5u);
    EXPECT_EQ(GlobalObject->FindSlot(id)->real, 4.0);

    // A global never set that names a built-in function reads as that function.
    RValue out{};
    RValue_InitUnset(&out);
    EXPECT_TRUE(Variable_GetGlobal(Id("test_record"), ARRAY_INDEX_NONE, &out, false, false));
    ASSERT_EQ(RValue_Kind(&out), KIND_OBJECT);
    ASSERT_EQ(out.obj->m_kind, OBJECT_KIND_METHOD);
    EXPECT_NE(static_cast<CScriptRef*>(out.obj)->m_builtin, nullptr);
    RValue_InitUnset(&out);
    // A global that was never set and names no function still counts as found. Only the unset
    // value shows that nothing is there, so callers cannot rely on the result alone.
    EXPECT_TRUE(Variable_GetGlobal(Id("plain_name"), ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(Describe(out), "unset");
}

TEST_F(VariableAccess, TargetsWithoutInstancesAreReportedOrSkipped) {
    const int32_t thing = m_world.AddObject("obj_thing");
    const int32_t id = Id("hp");
    RValue value = Number(1);
    // The message depends on the kind of target. -3 and an instance id are reported by number
    // alone, while an object index also gets the object's name, or (null) when there is no such
    // object, as for 77.
    EXPECT_EQ(RaisedMessage([&] { Variable_SetOnTarget(-3, id, ARRAY_INDEX_NONE, &value); }),
              "Unable to find any instance for object index '-3'");
    EXPECT_EQ(RaisedMessage([&] { Variable_SetOnTarget(thing, id, ARRAY_INDEX_NONE, &value); }),
              "Unable to find any instance for object index '0' name 'obj_thing'");
    EXPECT_EQ(RaisedMessage([&] { Variable_SetOnTarget(77, id, ARRAY_INDEX_NONE, &value); }),
              "Unable to find any instance for object index '77' name '(null)'");
    EXPECT_EQ(RaisedMessage([&] { Variable_SetOnTarget(100050, id, ARRAY_INDEX_NONE, &value); }),
              "Unable to find any instance for object index '100050'");
    // This target is turned down with a plain false and no message.
    EXPECT_FALSE(Variable_SetOnTarget(-4, id, ARRAY_INDEX_NONE, &value));

    CInstance* gone = m_world.AddInstance(thing, 100001);
    // The instance can still be found by its id, but being destroyed it takes no write. That gives
    // false without the message an unknown id such as 100050 raises.
    gone->m_instanceFlags |= INSTANCE_DESTROYED;
    EXPECT_FALSE(Variable_SetOnTarget(100001, id, ARRAY_INDEX_NONE, &value)) << "no message";
    CInstance* live = m_world.AddInstance(thing, 100002);
    CInstance* asleep = m_world.AddInstance(thing, 100003);
    asleep->m_instanceFlags |= INSTANCE_DEACTIVATED;
    // The object has three instances by now, one destroyed, one live and one deactivated; a write
    // through the object index reaches only the live one.
    EXPECT_TRUE(Variable_SetOnTarget(thing, id, ARRAY_INDEX_NONE, &value));
    EXPECT_EQ(Read(live, id), "number 1");
    EXPECT_EQ(Read(asleep, id), "not found, unset") << "deactivated instances are skipped";
    EXPECT_TRUE(Variable_SetOnTarget(100003, id, ARRAY_INDEX_NONE, &value)) << "but reached by id";

    RValue out{};
    RValue_InitUnset(&out);
    // The destroyed instance was added first and never got the variable, so finding 1 shows that
    // the read passed over it.
    EXPECT_TRUE(Variable_GetOnTarget(-3, id, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(Describe(out), "number 1") << "the first live instance of the room";
    EXPECT_FALSE(Variable_GetOnTarget(100001, id, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(g_Access.VariableNotFound, 1);
    EXPECT_FALSE(Variable_GetOnTarget(-7, id, ARRAY_INDEX_NONE, &out, false, false));

    // The current room is shared state, so it is kept here and put back once the case without a
    // room has been checked.
    CRoom* room = Room_Current();
    Room_SetCurrent(nullptr);
    EXPECT_FALSE(Variable_SetOnTarget(-3, id, ARRAY_INDEX_NONE, &value)) << "no room, no message";
    Room_SetCurrent(room);
}

// The checks follow the game's managed-object switch, not the session's running flag: a one-player
// session checks its writes too.
TEST_F(VariableAccess, ManagedInstancesRefuseWritesWhileARollbackSessionSaysSo) {
    const int32_t managed = m_world.AddObject("obj_managed");
    // The mark belongs to the object type, so it covers the instances made from that type; the
    // other object stays unmarked for comparison.
    Object_Find(managed)->m_flags |= OBJECT_TYPE_MANAGED;
    CInstance* player = m_world.AddInstance(managed, 100001);
    CInstance* loose = m_world.AddInstance(m_world.AddObject("obj_loose"), 100002);
    RValue value = Number(2);
    g_Run.RollbackRunning = false;
    g_Run.ManagedObjectChecks = true;
    // In read-only mode the write is refused whatever its value; a plain number is enough to raise
    // the message.
    g_Run.ManagedReadOnly = 1;
    EXPECT_EQ(RaisedMessage([&] { player->SetVariable(Id("hp"), ARRAY_INDEX_NONE, &value); }),
              "Writing to variable 'hp' in managed object 'obj_managed' which is read-only.");
    g_Run.ManagedReadOnly = 0;
    // The reference names instance 100002, whose object is not managed. With read-only off, this
    // is refused because of what the value points to: the plain number 2 is later accepted by the
    // same instance.
    RValue reference = RawValue(KIND_REF, 100002);
    EXPECT_EQ(RaisedMessage([&] { player->SetVariable(Id("target"), ARRAY_INDEX_NONE, &reference); }),
              "Writing reference to unmanaged object 'obj_loose' to variable 'target' in managed object 'obj_managed'.");
    EXPECT_TRUE(loose->SetVariable(Id("hp"), ARRAY_INDEX_NONE, &value)) << "unmanaged instances are not guarded";
    // With the checks off, ManagedReadOnly has no effect even when set, so this switch has to be
    // on for either rule to apply.
    g_Run.ManagedObjectChecks = false;
    g_Run.ManagedReadOnly = 1;
    EXPECT_TRUE(player->SetVariable(Id("hp"), ARRAY_INDEX_NONE, &value)) << "without the checks";
    // Cleared again because g_Run is global and would carry the setting into later tests.
    g_Run.ManagedReadOnly = 0;
    EXPECT_EQ(Read(player, Id("hp")), "number 2");
}

TEST_F(VariableAccess, TheScopeChainFindsHoldersAndDeletesOnlyConfigurableVariables) {
    CVObjectBase* inner = NewStruct();
    // The chain starts at the global object and continues through m_scope, so inner is searched
    // after it.
    GlobalObject->m_scope = inner;
    const int32_t id = Id("scoped");
    RValue value = Number(8);
    // Writable alone lets the value be changed later but not the variable be deleted, which the
    // two halves of this test depend on.
    value.flags = ATTR_WRITABLE;
    inner->SetVariable(id, ARRAY_INDEX_NONE, &value);
    RValue out{};
    RValue_InitUnset(&out);
    EXPECT_TRUE(Variable_GetFromScope(id, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(Describe(out), "number 8");
    value = Number(9);
    Variable_SetInScope(id, ARRAY_INDEX_NONE, &value);
    EXPECT_EQ(inner->FindSlot(id)->real, 9.0) << "written where it was found";
    // Were the write to go to the head of the chain, the global object would now have its own
    // entry hiding the one in inner.
    EXPECT_EQ(GlobalObject->LookupMapSlot(id), nullptr);
    EXPECT_FALSE(Variable_DeleteInScope(id, ARRAY_INDEX_NONE)) << "not configurable";
    EXPECT_EQ(inner->FindSlot(id)->real, 9.0);

    Variable_SetInScope(Id("fresh"), ARRAY_INDEX_NONE, &value);
    // Flags of 7 include the configurable one, which is why the delete that follows succeeds where
    // the one on inner's variable was refused.
    EXPECT_EQ(GlobalObject->FindSlot(Id("fresh"))->flags, 7u) << "a new variable goes to the head";
    EXPECT_TRUE(Variable_DeleteInScope(Id("fresh"), ARRAY_INDEX_NONE));
    EXPECT_FALSE(Variable_GetFromScope(Id("fresh"), ARRAY_INDEX_NONE, &out));
    // Deleting a name that no scope holds counts as success; false is kept for variables that
    // exist and must stay.
    EXPECT_TRUE(Variable_DeleteInScope(Id("nowhere"), ARRAY_INDEX_NONE));
    // The global object is shared, so the link is removed to keep inner out of later scope
    // searches.
    GlobalObject->m_scope = nullptr;
}

TEST_F(VariableAccess, TargetTypeNamesDescribeTheFirstObjectOfATarget) {
    CInstance* instance = m_world.AddInstance(m_world.AddObject("obj_named"), 100001);
    CVObjectBase* point = NewStruct();
    // The script prefix is cut from a constructor's name, giving Point, while the generated name
    // of a struct literal below is replaced by the word struct.
    point->m_className = "vtl_Script_Point";
    CVObjectBase* literal = NewStruct();
    literal->m_className = "___struct___12";
    RValue function{};
    RValue_NewScriptRef(&function);
    EXPECT_STREQ(TargetTypeName(instance, nullptr, -1), "obj_named");
    // Self is null here, so the name has to come from the target id and not from self.
    EXPECT_STREQ(TargetTypeName(nullptr, instance, 100001), "obj_named");
    EXPECT_STREQ(TargetTypeName(point, nullptr, -1), "Point");
    EXPECT_STREQ(TargetTypeName(literal, nullptr, -1), "struct");
    EXPECT_STREQ(TargetTypeName(function.obj, nullptr, -1), "function");
    // Zeroed so that the 1 checked below can only come from this failed lookup; the caller gets a
    // placeholder name, not null.
    g_Access.VariableNotFound = 0;
    EXPECT_STREQ(TargetTypeName(nullptr, nullptr, -7), "<unknown_object>");
    EXPECT_EQ(g_Access.VariableNotFound, 1);
}

} // namespace

namespace {

// A struct with the named members, set to 1, 2, ... in that order.
CVObjectBase* StructOf(std::initializer_list<const char*> names) {
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    double value = 1;
    for (const char* name : names) {
        RValue number = Number(value++);
        object->SetVariable(Variable_FindOrAddName(name), ARRAY_INDEX_NONE, &number);
    }
    return object;
}

// One hint serves one place of the code, which meets structs of every shape: whatever the hint
// holds, the answer is the slot the plain lookup finds, and the hint then names that slot's place.
TEST_F(VariableAccess, AHintedMemberLookupAnswersWhatThePlainOneDoesWhateverTheHint) {
    // (Its map grows twice on the way to x.)
    CVObjectBase* grown = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    for (int i = 0; i < 24; ++i) {
        RValue number = Number(i);
        grown->SetVariable(Id(("m" + std::to_string(i)).c_str()), ARRAY_INDEX_NONE, &number);
    }
    RValue number = Number(9);
    grown->SetVariable(Id("x"), ARRAY_INDEX_NONE, &number);
    CVObjectBase* removed = StructOf({"y", "x"});
    RValue out{};
    RValue_InitUndefined(&out);
    // y stays while x goes, so a hint may still name the place x once had; the lookup must not
    // answer from it.
    JS_DefaultDelete(removed, &out, "x", false);
    CVObjectBase* empty = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    // Objects with an inline array, as a call's locals have: x inside its range, and (with y, in
    // the map) past it unless x's id is the first.
    CVObjectBase* inlined = CreateObjectOfKind(static_cast<uint32_t>(Id("x") + 1), KIND_UNSET, OBJECT_KIND_STRUCT, true);
    CVObjectBase* narrow = CreateObjectOfKind(1, KIND_UNSET, OBJECT_KIND_STRUCT, true);
    for (CVObjectBase* object : {inlined, narrow}) {
        for (const char* name : {"y", "x"}) {
            RValue value = Number(7);
            object->SetVariable(Id(name), ARRAY_INDEX_NONE, &value);
        }
    }
    const struct {
        const char* shape;
        CVObjectBase* object;
    } structs[] = {
        {"x, y", StructOf({"x", "y"})},  {"y, x", StructOf({"y", "x"})}, {"another x, y", StructOf({"x", "y"})},
        {"y alone", StructOf({"y"})},    {"x after 24 members", grown},  {"x deleted", removed},
        {"no members", empty},           {"z, x", StructOf({"z", "x"})}, {"x inline", inlined},
        {"x past the inline array", narrow},
    };
    const int32_t id = Id("x");
    // Every place the hint may name in each struct's map (another member's, an empty one, none,
    // past the end), then one hint carried from struct to struct as one place of the code would.
    for (const auto& s : structs) {
        // A struct may have no map at all; its size then counts as 0, and hints -1, 0 and 1 are
        // tried on it.
        const int32_t size = s.object->m_propertyMap != nullptr ? s.object->m_propertyMap->Size() : 0;
        for (int32_t start = -1; start <= size + 1; ++start) {
            SCOPED_TRACE(std::string(s.shape) + ", hint " + std::to_string(start));
            // The plain lookup is the reference. It gives null for the structs without x, and the
            // hinted forms must then give null as well, whatever the hint names.
            const RValue* expected = Variable_OwnSlot(s.object, id);
            // The inline form answers as the call does, and leaves the hint as it would.
            for (bool inlineForm : {false, true}) {
                // Each form gets its own copy of the starting hint, because a lookup may change it
                // and would otherwise pass the second form an already corrected one.
                int32_t hint = start;
                EXPECT_EQ(inlineForm ? Variable_OwnSlotHintedInline(s.object, id, &hint)
                                     : Variable_OwnSlotHinted(s.object, id, &hint),
                          expected);
                // A value in the inline array has no place in the map, so the hint is checked only
                // when x was found in the map. The unsigned cast also keeps a negative id from
                // passing as a small index.
                const bool inInlineArray = s.object->m_inlineValues != nullptr &&
                                           static_cast<uint32_t>(id) < s.object->m_inlineCapacity;
                if (expected != nullptr && !inInlineArray) {
                    // ASSERT stops here on a negative hint, which would otherwise be used to index
                    // the map on the next line.
                    ASSERT_GE(hint, 0);
                    const PropertyMap::Entry& entry = s.object->m_propertyMap->EntryAt(hint);
                    EXPECT_EQ(entry.key, id);
                    EXPECT_EQ(entry.value, expected);
                }
            }
        }
    }
    // This hint is never reset, so each struct is met with the place left by the one before it.
    // The second round repeats the walk with the inline form, starting from whatever the last
    // struct of the first round left.
    int32_t carried = -1;
    for (int round = 0; round < 2; ++round) {
        for (const auto& s : structs) {
            SCOPED_TRACE(std::string(s.shape) + ", carried hint");
            EXPECT_EQ(round == 0 ? Variable_OwnSlotHinted(s.object, id, &carried)
                                 : Variable_OwnSlotHintedInline(s.object, id, &carried),
                      Variable_OwnSlot(s.object, id));
        }
    }
}

} // namespace
