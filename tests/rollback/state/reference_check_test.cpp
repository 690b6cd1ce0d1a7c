/*
 * Builds a small room, plants instance references in variables, structs and arrays, and compares
 * the console text of Rollback_CheckStateReferences with the exact warnings expected. The same
 * room then goes through WriteRoomState, whose id list shows which instances a saved state holds.
 * Each case gets a room of its own, so the fixed ids can be used again and one case's variables
 * never reach the next. A separate test covers nesting depth.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "objects/instances/builtins_instances.h"
#include "objects/instances/instance.h"
#include "rollback/state/reference_check.h"
#include "rollback/state_room.h"
#include "script/calls/variable_names.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/values/ref_array.h"
#include "support/console_capture.h"
#include "support/instance_fixture.h"

namespace {

constexpr uint32_t kMemberAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;

// Gives the whole line with its line end, so the expected output for two warnings is simply two of
// these joined in order.
std::string Warning(const char* variable) {
    return std::string("Warning! Object referenced in variable '") + variable +
           "' does not exist in the current room. Likely caused by creating the object in a different room. This "
           "reference will be replaced with 'undefined' in Rollback state.\n";
}

// The room of every case: a persistent managed instance (100001) whose variables the case sets,
// another managed instance (100002), an unmanaged one (100003), one destroyed (100004), one pending
// rollback destruction (100005), a managed one that is not persistent (100006) and a deactivated
// managed one (100007).
struct CheckRoom {
    InstanceFixture world;
    // These pointers come from the world and are not freed here; they are for use while this room
    // lives.
    CInstance* holder;
    CInstance* other;
    CInstance* plain;
    explicit CheckRoom() {
        const int32_t object = world.AddObject("obj_check");
        holder = AddManaged(world, object, 100001);
        // Persistence decides whose variables are walked, not who may be referred to: `other`
        // lacks the flag, yet a reference to it raises no warning.
        holder->m_instanceFlags |= INSTANCE_PERSISTENT;
        other = AddManaged(world, object, 100002);
        world.AddInstance(object, 100003);
        AddManaged(world, object, 100004)->m_instanceFlags |= INSTANCE_DESTROYED | INSTANCE_PERSISTENT;
        AddManaged(world, object, 100005)->m_instanceFlags |= INSTANCE_ROLLBACK_DESTROY_PENDING;
        plain = AddManaged(world, object, 100006);
        AddManaged(world, object, 100007)->m_instanceFlags |= INSTANCE_DEACTIVATED | INSTANCE_PERSISTENT;
    }
    // The name is looked up or added on the spot, so a case can use any variable name without
    // declaring it first.
    RValue* Slot(CVObjectBase* object, const char* name) { return object->GetSlot(Variable_FindOrAdd(name)); }
    void Ref(CVObjectBase* object, const char* name, int32_t id) { RValue_SetInstanceRef(Slot(object, name), id); }
    CVObjectBase* Struct(CVObjectBase* holderObject, const char* name) {
        RValue held;
        RValue_InitUndefined(&held);
        CVObjectBase* made = RValue_NewStruct(&held);
        held.flags = 0;
        InitPlainObject(&made);
        // The holder's slot takes its own reference before the local one is dropped. The bare
        // pointer returned stays usable because the struct is still held by that slot.
        RValue_Assign(Slot(holderObject, name), &held);
        RValue_SetUndefined(&held);
        return made;
    }
};

TEST(ReferenceCheck, OnlyReferencesTheStateCannotHoldAreReported) {
    // `build` is a function because the room it changes is made later, inside the loop. An empty
    // `expected` means the check must print nothing.
    struct Case {
        const char* name;
        std::function<void(CheckRoom&)> build;
        std::string expected;
    };
    const Case cases[] = {
        {"a live managed instance", [](CheckRoom& r) { r.Ref(r.holder, "rc_target", 100002); }, ""},
        {"the holder itself", [](CheckRoom& r) { r.Ref(r.holder, "rc_target", 100001); }, ""},
        {"an id no instance has", [](CheckRoom& r) { r.Ref(r.holder, "rc_target", 555); }, Warning("rc_target")},
        {"an unmanaged instance of the room", [](CheckRoom& r) { r.Ref(r.holder, "rc_target", 100003); },
         Warning("rc_target")},
        {"a destroyed instance", [](CheckRoom& r) { r.Ref(r.holder, "rc_target", 100004); }, Warning("rc_target")},
        {"an instance pending destruction", [](CheckRoom& r) { r.Ref(r.holder, "rc_target", 100005); },
         Warning("rc_target")},
        // The state does not hold a deactivated instance either: the check agrees with the writer.
        {"a deactivated managed instance", [](CheckRoom& r) { r.Ref(r.holder, "rc_target", 100007); },
         Warning("rc_target")},
        {"a member of a struct is named by its own variable",
         [](CheckRoom& r) { r.Ref(r.Struct(r.holder, "rc_data"), "rc_inner", 555); }, Warning("rc_inner")},
        {"a struct that holds itself is walked once",
         [](CheckRoom& r) {
             // The struct is its own member, so a walk that did not remember visited structs would
             // never finish. A single warning shows that it was entered once.
             CVObjectBase* s = r.Struct(r.holder, "rc_loop");
             s->SetMemberObject("rc_self", s, kMemberAttributes);
             r.Ref(s, "rc_inner", 555);
         },
         Warning("rc_inner")},
        {"one array in two variables is walked once",
         [](CheckRoom& r) {
             RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
             RValue item;
             RValue_InitUndefined(&item);
             RValue_SetInstanceRef(&item, 555);
             RefDynamicArray_Push(array, &item);
             RValue held;
             RValue_InitUndefined(&held);
             RValue_SetArray(&held, array);
             // An array element has no name of its own, so the warning carries the variable
             // through which the array was first reached, rc_list_one. By the time rc_list_two is
             // met the array has been visited and adds nothing.
             RValue_Assign(r.Slot(r.holder, "rc_list_one"), &held);
             RValue_Assign(r.Slot(r.holder, "rc_list_two"), &held);
             RValue_SetUndefined(&held);
         },
         Warning("rc_list_one")},
        {"the same id in two variables is reported twice",
         [](CheckRoom& r) {
             // Only containers are remembered as visited, not the ids they refer to, so 555 is
             // reported for each variable that holds it.
             r.Ref(r.holder, "rc_first", 555);
             r.Ref(r.holder, "rc_second", 555);
         },
         Warning("rc_first") + Warning("rc_second")},
        {"instances inside structs are not followed",
         [](CheckRoom& r) {
             // `plain` is not persistent, so its variables are not walked in their own right. The
             // struct member is the one path by which the bad reference could be found.
             r.Struct(r.holder, "rc_data")->SetMemberObject("rc_who", r.plain, kMemberAttributes);
             r.Ref(r.plain, "rc_target", 555); // would be reported if the walk went into it
         },
         ""},
        {"a managed instance that is not persistent is not walked",
         [](CheckRoom& r) { r.Ref(r.plain, "rc_target", 555); }, ""},
    };
    for (const Case& c : cases) {
        CheckRoom room;
        c.build(room);
        // Capture starts after the room is built, so only what the check prints is compared.
        ConsoleCapture console;
        Rollback_CheckStateReferences();
        EXPECT_EQ(console.Take(), c.expected) << c.name;
        // What the check reports is what the writer turns into undefined.
        const RoomState saved = WriteRoomState();
        // The first number is the count, 3, and the ids follow. 100006 is saved although it is not
        // persistent; the unmanaged, destroyed, pending and deactivated instances are left out.
        // The list is the same for every case, since references do not change which instances are
        // saved.
        EXPECT_EQ(saved.ids, (std::vector<int32_t>{3, 100001, 100002, 100006})) << c.name;
    }
}

// Nesting deeper than any native stack would bear is walked without recursion.
TEST(ReferenceCheck, AVeryDeepChainOfStructsIsWalked) {
    CheckRoom room;
    CVObjectBase* inner = room.Struct(room.holder, "rc_chain");
    // Each struct hangs in the one before it under the same variable name, 100001 of them in all.
    // Just the innermost gets a bad reference, so the warning can appear only if the walk reaches
    // the very end.
    for (int i = 0; i < 100000; ++i) inner = room.Struct(inner, "rc_chain");
    room.Ref(inner, "rc_deep", 555);
    ConsoleCapture console;
    Rollback_CheckStateReferences();
    EXPECT_EQ(console.Take(), Warning("rc_deep"));
}

} // namespace
