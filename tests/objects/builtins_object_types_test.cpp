/*
 * Exercises the built-ins that read, change, add and delete object types, against a small package
 * assembled from text and a started game. The object events are short scripts that report a number
 * through test_record, so the tests see which event code an instance really runs by doing a normal
 * step pass and reading g_records. Changes go through the built-ins by name, and their effect is
 * then checked in the getters, in the step marks and in the instance lists of the object records.
 * The fixture must start the game before a test and end it afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/run/run_state.h"
#include "game/start/game_start.h"
#include "objects/events/event_passes.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "objects/object_ancestry.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/instance_lists.h"
#include "support/vm_fixture.h"

namespace {

// Assembles a script named step_N that passes N to test_record and drops the result. The number is
// recorded as text, so mark 1 shows up in the tests as "number 1".
std::string Mark(int32_t mark) {
    return "code step_" + std::to_string(mark) + " {\n push.i.e " + std::to_string(mark) +
           "\n conv.i.v\n call test_record 1\n popz.v\n exit\n}\n";
}

constexpr int32_t kParent = 0;  // its own step event (mark 1)
constexpr int32_t kChild = 1;   // a child of kParent
constexpr int32_t kOther = 2;   // its own step event (mark 2) and settings
constexpr int32_t kGrand = 3;   // a child of kChild
constexpr int32_t kSelf = 4;    // its step event deletes its object, then marks 4
constexpr int32_t kMissing = 40;

// Four objects and a room with one instance of the child, started.
class ObjectBuiltins : public ::testing::Test {
protected:
    // An object's index is its place in this text, which is why the constants above must keep the
    // same order: obj_grand comes fourth and is 3. The step_self script first calls object_delete
    // on 4 and then continues with the body of Mark(4), whose "code step_4 {" header is cut off by
    // taking the text after the first brace. The room's one instance is of object 1 and has the id
    // 100001.
    ObjectBuiltins()
        : m_package("gen8 {\n rooms 0\n}\n" + Mark(1) + Mark(2) + Mark(3) +
                    "object obj_parent {\n event 3 0 step_1\n}\n"
                    "object obj_child {\n parent 0\n}\n"
                    "object obj_other {\n sprite 4\n solid 1\n persistent 1\n mask 6\n physics 1\n event 3 0 step_2\n"
                    " event 7 10 step_3\n}\n"
                    "object obj_grand {\n parent 1\n}\n"
                    "code step_self {\n push.i.e 4\n conv.i.v\n call object_delete 1\n popz.v\n" +
                    Mark(4).substr(Mark(4).find('{') + 1) +
                    "object obj_self {\n event 3 0 step_self\n}\n"
                    "room \"rm_only\" {\n instance 0 0 1 100001\n}\n") {}

    void SetUp() override {
        ASSERT_TRUE(m_package.Loaded()) << m_package.Errors();
        m_package.Prepare();
        // Cleared before the start and again after the end, so that a room change left pending by
        // one test does not carry over into the next.
        g_Run.PendingRoom = ROOM_NONE;
        Run_GameStart();
        m_child = Instance_FindById(100001);
        ASSERT_NE(m_child, nullptr);
        // Drops whatever was recorded while the game started, so a test begins with an empty
        // record.
        g_records.clear();
    }

    void TearDown() override {
        Run_GameEnd();
        g_Run.PendingRoom = ROOM_NONE;
    }

    static double Real(const char* name, std::vector<RValue> arguments) {
        return CallBuiltinReal(name, std::move(arguments));
    }
    static std::string Error(const char* name, std::vector<RValue> arguments) {
        return CallBuiltinError(name, std::move(arguments));
    }

    // The marks of the step events that one normal step pass runs.
    static std::vector<std::string> StepMarks() {
        // Emptied first, so the result holds the marks of this pass alone. The pass is a real one
        // with real effects: calling this twice runs the events twice, and an event that deletes
        // its object does so during the first call.
        g_records.clear();
        HandleStep(STEP_NORMAL);
        std::vector<std::string> marks;
        for (const Recorded& r : g_records) marks.push_back(r.arguments.at(0));
        return marks;
    }

    LoadedPackage m_package;
    CInstance* m_child = nullptr;
};

TEST_F(ObjectBuiltins, GettersAnswerTheRecordsFieldsAndDefaultsWithoutOne) {
    struct Case {
        const char* name;
        double other;
        double missing;
    };
    // The expected values for kOther come from its text in the fixture, except visible, which that
    // text leaves out and which therefore shows the default of 1. It has no parent, so
    // object_get_parent gives -1 both for it and for a missing object.
    for (Case c : {Case{"object_get_sprite", 4, -1}, Case{"object_get_mask", 6, -1}, Case{"object_get_parent", -1, -1},
                   Case{"object_get_solid", 1, 0}, Case{"object_get_visible", 1, 0}, Case{"object_get_persistent", 1, 0},
                   Case{"object_get_physics", 1, 0}, Case{"object_exists", 1, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Real(c.name, {Number(kOther)}), c.other);
        EXPECT_EQ(Real(c.name, {Number(kMissing)}), c.missing);
        // A negative index must be answered like an index past the table, not used to look up a
        // record.
        EXPECT_EQ(Real(c.name, {Number(-1)}), c.missing);
    }
    EXPECT_EQ(Real("object_get_parent", {Number(kGrand)}), kChild);
    RValue name = CallBuiltin("object_get_name", {Number(kGrand)});
    EXPECT_STREQ(RValue_GetText(&name), "obj_grand");
    // The name comes back as a string value that the caller has to free, here before the variable
    // takes the next result.
    RValue_Free(&name);
    name = CallBuiltin("object_get_name", {Number(kMissing)});
    EXPECT_STREQ(RValue_GetText(&name), "<undefined>");
    RValue_Free(&name);
}

TEST_F(ObjectBuiltins, SettersChangeTheRecordAndIgnoreAMissingObject) {
    CallBuiltin("object_set_sprite", {Number(kParent), Number(9)});
    CallBuiltin("object_set_mask", {Number(kParent), Number(12)});
    CallBuiltin("object_set_solid", {Number(kParent), Number(1)});
    CallBuiltin("object_set_visible", {Number(kParent), Number(0)});
    CallBuiltin("object_set_persistent", {Number(kOther), Number(0)});
    // No sprite 9 is set up here, yet the number is stored and read back as given.
    EXPECT_EQ(Real("object_get_sprite", {Number(kParent)}), 9.0) << "not validated";
    EXPECT_EQ(Real("object_get_mask", {Number(kParent)}), 12.0);
    EXPECT_EQ(Real("object_get_solid", {Number(kParent)}), 1.0);
    EXPECT_EQ(Real("object_get_visible", {Number(kParent)}), 0.0);
    EXPECT_EQ(Real("object_get_persistent", {Number(kOther)}), 0.0);
    EXPECT_EQ(Real("object_get_solid", {Number(kOther)}), 1.0) << "the other flags stay";
    // A missing object must be skipped without an error, and the check after the loop shows that
    // no setter created a record for index 40.
    for (const char* setter : {"object_set_sprite", "object_set_mask", "object_set_solid", "object_set_visible",
                               "object_set_persistent"})
        CallBuiltin(setter, {Number(kMissing), Number(1)});
    EXPECT_FALSE(Object_Exists(kMissing));
}

TEST_F(ObjectBuiltins, AncestryWalksTheParentChainAndAChainEndingInNoneMatchesNone) {
    struct Case {
        int32_t object;
        int32_t ancestor;
        double answer;
    };
    // For kGrand the walk goes 3, 1, 0, -1, so 1, 0 and -1 all match. It starts at the parent, so
    // an object is not its own ancestor. kMissing has no record and thus no chain, and gives 0
    // even for -1.
    for (Case c : {Case{kChild, kParent, 1}, Case{kParent, kChild, 0}, Case{kGrand, kParent, 1}, Case{kGrand, kChild, 1},
                   Case{kChild, kChild, 0}, Case{kParent, -1, 1}, Case{kGrand, -1, 1}, Case{kOther, kParent, 0},
                   Case{kMissing, -1, 0}}) {
        SCOPED_TRACE(std::to_string(c.object) + " " + std::to_string(c.ancestor));
        EXPECT_EQ(Real("object_is_ancestor", {Number(c.object), Number(c.ancestor)}), c.answer);
    }
}

TEST_F(ObjectBuiltins, ANewParentsEventsReachTheInstancesExistingAndNew) {
    EXPECT_EQ(StepMarks(), std::vector<std::string>{"number 1"}) << "the child inherits the parent's step";
    // The child has no step event of its own, so the mark its instance reports tells which parent
    // the event was taken from. The instance already exists at this point and must switch from
    // mark 1 to mark 2.
    CallBuiltin("object_set_parent", {Number(kChild), Number(kOther)});
    EXPECT_EQ(Real("object_get_parent", {Number(kChild)}), kOther);
    EXPECT_EQ(StepMarks(), std::vector<std::string>{"number 2"});
    auto* late = new CInstance(0.0f, 0.0f, 100002, kGrand, true);
    Room_Current()->AddInstance(late);
    EXPECT_EQ(StepMarks(), (std::vector<std::string>{"number 2", "number 2"})) << "the grandchild follows its parent";
    // The list of all instances holds those of descendants too: m_child comes through kChild, and
    // late through kGrand and then kChild. Both have to move from the former parent's list to the
    // new one.
    EXPECT_EQ(ListedInstances(Object_Find(kOther)->m_allInstances), (std::vector<CInstance*>{m_child, late}));
    EXPECT_TRUE(ListedInstances(Object_Find(kParent)->m_allInstances).empty());
}

TEST_F(ObjectBuiltins, NoParentLeavesTheFormerParentsListsAndEvents) {
    CallBuiltin("object_set_parent", {Number(kChild), Number(-1)});
    EXPECT_EQ(Real("object_get_parent", {Number(kChild)}), -1.0);
    // Nothing is recorded because the child had only the inherited step event, and that went away
    // with the parent.
    EXPECT_TRUE(StepMarks().empty());
    auto* late = new CInstance(0.0f, 0.0f, 100002, kChild, true);
    Room_Current()->AddInstance(late);
    EXPECT_TRUE(ListedInstances(Object_Find(kParent)->m_allInstances).empty());
    EXPECT_EQ(ListedInstances(Object_Find(kChild)->m_allInstances), (std::vector<CInstance*>{m_child, late}));
}

TEST_F(ObjectBuiltins, ARefusedParentKeepsTheParentAndItsEvents) {
    CallBuiltin("object_set_parent", {Number(kChild), Number(kChild)}); // itself: nothing at all
    EXPECT_EQ(Real("object_get_parent", {Number(kChild)}), kParent);
    // The chain already runs 3, 1, 0. Giving object 0 the parent 3 would close it into a loop, and
    // a walk up the parents would not end.
    EXPECT_EQ(Error("object_set_parent", {Number(kParent), Number(kGrand)}), "Creating a cycle in the parent relation.");
    EXPECT_EQ(Real("object_get_parent", {Number(kParent)}), -1.0);
    EXPECT_EQ(Error("object_set_parent", {Number(kChild), Number(kMissing)}), "Setting a non-existing parent.");
    EXPECT_EQ(Real("object_get_parent", {Number(kChild)}), kParent);
    EXPECT_EQ(StepMarks(), std::vector<std::string>{"number 1"}) << "the inherited events stay";
    CallBuiltin("object_set_parent", {Number(kMissing), Number(kParent)}); // no object: nothing
    // The function beneath the built-in reports a refusal by returning the message, which the
    // built-in raises as an error.
    EXPECT_EQ(Object_ChangeParent(kChild, kMissing), std::string("Setting a non-existing parent."));
}

// Under the sanitizer a list that kept a freed instance would be read after its free.
TEST_F(ObjectBuiltins, AfterAChangeOfParentADestroyedInstanceLeavesEveryList) {
    auto* grand = new CInstance(0.0f, 0.0f, 100002, kGrand, true);
    Room_Current()->AddInstance(grand);
    CallBuiltin("object_set_parent", {Number(kChild), Number(kOther)});
    // The instances are flagged after the parent changed, so removal has to find them in the lists
    // they were moved to, not in those they were first added to.
    m_child->m_instanceFlags |= INSTANCE_DESTROYED;
    grand->m_instanceFlags |= INSTANCE_DESTROYED;
    Room_Current()->RemoveDestroyedInstances(true);
    GC_CollectEverything();
    for (int32_t object : {kParent, kChild, kOther, kGrand}) {
        SCOPED_TRACE(object);
        const CObject* record = Object_Find(object);
        // The lists should be empty, so the loop body is itself the failure and prints the id of
        // each instance left behind.
        for (CInstance* instance : ListedInstances(record->m_allInstances)) ADD_FAILURE() << instance->i_id;
        for (CInstance* instance : ListedInstances(record->m_ownInstances)) ADD_FAILURE() << instance->i_id;
    }
    auto* fresh = new CInstance(0.0f, 0.0f, 100003, kChild, true);
    Room_Current()->AddInstance(fresh);
    // The emptied lists must still work: a new child instance appears under the new parent and not
    // under the former one.
    EXPECT_EQ(ListedInstances(Object_Find(kOther)->m_allInstances), std::vector<CInstance*>{fresh});
    EXPECT_TRUE(ListedInstances(Object_Find(kParent)->m_allInstances).empty());
}

// Under the sanitizer the event's code, deleted with its object while it ran, would be read after
// its free.
TEST_F(ObjectBuiltins, AnEventMayDeleteItsOwnObjectAndFinishes) {
    auto* self = new CInstance(0.0f, 0.0f, 100009, kSelf, true);
    Room_Current()->AddInstance(self);
    // Mark 4 comes after the object_delete call in the same script, so its presence shows that the
    // script ran on to its end although its object was already gone.
    EXPECT_EQ(StepMarks(), (std::vector<std::string>{"number 1", "number 4"}));
    EXPECT_EQ(Real("object_exists", {Number(kSelf)}), 0.0);
    EXPECT_EQ(StepMarks(), std::vector<std::string>{"number 1"}) << "its instance runs no event any more";
    // What the deletion had to keep for the running event is released here, once no pass is
    // running.
    Object_FreeRetired();
}

TEST_F(ObjectBuiltins, AnObjectDeletedByItsFirstInstancesEventEndsTheWalkOfItsInstances) {
    // Deleting the object empties its instance list while the pass walks it; the sanitizer build
    // sees any step onto the freed nodes.
    for (int32_t id : {100009, 100010, 100011}) Room_Current()->AddInstance(new CInstance(0.0f, 0.0f, id, kSelf, true));
    // Three instances of kSelf are in the room but mark 4 appears once: the first one deletes the
    // object, and the other two do not get their turn.
    EXPECT_EQ(StepMarks(), (std::vector<std::string>{"number 1", "number 4"}));
    EXPECT_EQ(StepMarks(), std::vector<std::string>{"number 1"});
    Object_FreeRetired();
}

TEST_F(ObjectBuiltins, AddedObjectsFollowTheTableAndADeletedOneIsGone) {
    // The count before the call is the index the new object gets, and that same index ends its
    // generated name.
    const int32_t next = Object_Count();
    EXPECT_EQ(Real("object_add", {}), next);
    RValue name = CallBuiltin("object_get_name", {Number(next)});
    EXPECT_EQ(std::string(RValue_GetText(&name)), "__CVInternalObject__" + std::to_string(next));
    RValue_Free(&name);
    EXPECT_EQ(Real("object_delete", {Number(next)}), 1.0);
    EXPECT_EQ(Real("object_exists", {Number(next)}), 0.0);
    EXPECT_EQ(Error("object_delete", {Number(next)}), "Trying to delete non-existing object.");
}

TEST_F(ObjectBuiltins, ClearingAnEventRebuildsTheListsOnlyForAnOwnEventWhichStillRuns) {
    EXPECT_EQ(StepMarks(), std::vector<std::string>{"number 1"});
    // The child has no entry of its own for event 3 0, so clearing it there must not reach up to
    // the parent's entry. The parent's own entry is cleared next, and its code still runs
    // afterwards.
    CallBuiltin("object_event_clear", {Number(kChild), Number(3), Number(0)}); // inherited: nothing
    CallBuiltin("object_event_clear", {Number(kParent), Number(3), Number(0)});
    EXPECT_NE(Object_Find(kParent)->FindOwnEvent(3, 0), nullptr) << "the entry stays";
    EXPECT_EQ(StepMarks(), std::vector<std::string>{"number 1"});
    CallBuiltin("object_event_clear", {Number(kMissing), Number(3), Number(0)});
}

TEST_F(ObjectBuiltins, AddingAnEventIsNoLongerSupportedAndSaysSo) {
    ConsoleCapture consoles;
    // Subtype 1 is used because the parent already owns event 3 0. If the call did add something,
    // FindEvent(3, 1) would find it.
    RValue result = CallBuiltin("object_event_add", {Number(kParent), Number(3), Number(1), Number(0)});
    EXPECT_EQ(RValue_Kind(&result), KIND_UNDEFINED);
    RValue_Free(&result);
    EXPECT_EQ(consoles.Output(), "object_event_add :: deprecated function\n");
    EXPECT_EQ(Object_Find(kParent)->FindEvent(3, 1), nullptr);
}

} // namespace
