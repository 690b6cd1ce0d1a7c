#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/run_state.h"
#include "game/frame_body.h"
#include "objects/events/async_event_dispatch.h"
#include "objects/events/event_context.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_passes.h"
#include "objects/events/input_event_delivery.h"
#include "objects/events/input_event_passes.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_alarms.h"
#include "objects/instances/instance_commands.h"
#include "objects/instances/pending_instances.h"
#include "objects/motion/motion.h"
#include "objects/motion/path.h"
#include "objects/motion/path_table.h"
#include "objects/object_ancestry.h"
#include "objects/object_preparation.h"
#include "objects/object_type.h"
#include "objects/timelines/timeline.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/scripts.h"
#include "script/debug/call_levels.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/global_object.h"
#include "script/script_hooks.h"
#include "script/script_fixture.h"
#include "script/vm/breakpoints.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"
#include "support/instance_fixture.h"
#include "support/scope_end.h"
#include "support/test_sprites.h"
#include "support/vm_fixture.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"

namespace {

struct Seen {
    int mark;
    int32_t self;
    int32_t type;
    int32_t number;
    int32_t object;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> g_seen;
std::vector<int32_t> g_depths; // the dispatch depth each mark saw
std::vector<CInstance*> g_spawned;
int32_t g_spawnObject = -1;

BUILTIN(TestMark, 1) {
    const auto* instance = static_cast<const CInstance*>(self);
    g_seen.push_back({static_cast<int>(args[0].kind == KIND_INT32 ? args[0].i32 : args[0].real), instance->i_id,
                      CurrentEvent.type, CurrentEvent.number, CurrentEvent.object});
    g_depths.push_back(CurrentEvent.depth);
}

// Raises "test failure on ID" in the event of the instance g_failOn names.
int32_t g_failOn = -1;
BUILTIN(TestFailOn, 0) {
    const int32_t id = static_cast<const CInstance*>(self)->i_id;
    if (id == g_failOn) ReportRuntimeError("test failure on %d", id);
}

// What the event of the instance g_armOn arms for the runs after it: a stop request, or a
// breakpoint on the first instruction of g_armCode.
enum class Arm { StopRequest, Breakpoint };
Arm g_arm = Arm::StopRequest;
int32_t g_armOn = -1;
CCode* g_armCode = nullptr;
BUILTIN(TestArm, 0) {
    if (static_cast<const CInstance*>(self)->i_id != g_armOn) return;
    if (g_arm == Arm::StopRequest) {
        VM_DebugRequestPause(true);
    } else {
        Breakpoint_Set(g_armCode->m_bytecode->m_data, 0, nullptr);
        Breakpoints_Arm();
    }
}

// Makes an instance of g_spawnObject in the current room, as instance creation will.
BUILTIN(TestSpawn, 0) {
    auto* instance = new CInstance(0.0f, 0.0f, 200000 + static_cast<int32_t>(g_spawned.size()), g_spawnObject, true);
    Room_Current()->AddInstance(instance);
    g_spawned.push_back(instance);
}

// object, parent: gives the object another parent while the event runs.
BUILTIN(TestReparent, 2) {
    const char* refused = Object_ChangeParent(ArgGetInt32(args, 0), ArgGetInt32(args, 1));
    if (refused != nullptr) ReportRuntimeError("%s", refused);
}

// What an instance's event does to the others while a pass walks (test_churn): keyed by the id of
// the instance whose event it is.
enum class Churn { Spawn, Destroy, Deactivate, LeaveRoom, ChangeRoom, LayerDestroyed };
struct ChurnAct {
    Churn act;
    int32_t subject; // the id acted on (Spawn: none)
};
std::map<int32_t, std::vector<ChurnAct>> g_churn;

void DoChurn(const ChurnAct& act) {
    CInstance* subject = Instance_FindById(act.subject);
    switch (act.act) {
    case Churn::Spawn: {
        auto* instance = new CInstance(0.0f, 0.0f, 200000 + static_cast<int32_t>(g_spawned.size()), g_spawnObject, true);
        Room_Current()->AddInstance(instance);
        g_spawned.push_back(instance);
        break;
    }
    case Churn::Destroy: Command_InstanceDestroy(subject); break;
    case Churn::Deactivate: subject->Deactivate(); break;
    // Out of the room and its object's list at once (as a room change takes it).
    case Churn::LeaveRoom: Room_Current()->RemoveInstance(subject, true); break;
    // (The subject is the room asked for.)
    case Churn::ChangeRoom: g_Run.PendingRoom = act.subject; break;
    // Put on a layer of its own, which is then destroyed with its instances: destroyed, and out of
    // the room and its object's list at once.
    case Churn::LayerDestroyed: {
        CLayer* layer = Layer_Create(Room_Current(), 0, "churn");
        Layer_AddInstance(Room_Current(), layer, subject);
        Layer_Destroy(Room_Current(), layer->m_id);
        break;
    }
    }
}

// Marks the event as test_mark(1) does, then does what g_churn holds for the instance.
BUILTIN(TestChurn, 0) {
    const auto* instance = static_cast<const CInstance*>(self);
    g_seen.push_back({1, instance->i_id, CurrentEvent.type, CurrentEvent.number, CurrentEvent.object});
    const auto found = g_churn.find(instance->i_id);
    if (found == g_churn.end()) return;
    for (const ChurnAct& act : found->second) DoChurn(act);
}

void RegisterEventTestBuiltins() {
    RegisterTestBuiltins();
    int32_t index;
    if (Function_Find("test_mark", &index)) return;
    Function_Add("test_mark", TestMark, 1);
    Function_Add("test_spawn", TestSpawn, 0);
    Function_Add("test_reparent", TestReparent, 2);
    Function_Add("test_churn", TestChurn, 0);
    Function_Add("test_fail_on", TestFailOn, 0);
    Function_Add("test_arm", TestArm, 0);
}

// A package of objects with event code, loaded, and a current room of their instances; all of it
// goes with the world.
class EventWorld {
public:
    explicit EventWorld(const std::string& source) : m_package((RegisterEventTestBuiltins(), WithTestVariables(source))) {
        g_seen.clear();
        g_depths.clear();
        g_spawned.clear();
        Room_SetCurrent(m_room);
    }
    ~EventWorld() {
        Run_PendingActivations().Clear();
        Run_PendingObjectChanges().Clear();
        Run_PendingDepthChanges().Clear();
        g_Run.PendingRoom = ROOM_NONE;
        for (CInstance* instance : g_spawned) m_instances.push_back(instance);
        for (CInstance* instance : m_instances) {
            m_room->RemoveInstance(instance, true);
            GC_FreeObject(instance, false);
        }
        g_spawned.clear();
        delete m_room;
        Room_SetCurrent(nullptr);
    }
    CInstance* Add(int32_t objectIndex, int32_t id) {
        auto* instance = new CInstance(0.0f, 0.0f, id, objectIndex, true);
        m_room->AddInstance(instance);
        m_instances.push_back(instance);
        return instance;
    }
    bool Loaded() const { return m_package.Loaded(); }
    const std::string& Errors() { return m_package.Errors(); }

    LoadedPackage m_package;
    CRoom* m_room = new CRoom();
    std::vector<CInstance*> m_instances;
};

std::string MarkCode(const std::string& name, int mark, const std::string& more = "") {
    return "code " + name + " {\n push.i.e " + std::to_string(mark) + "\n conv.i.v\n call test_mark 1\n popz.v\n" +
           more + " exit\n}\n";
}

std::vector<int> DispatchMarks() {
    std::vector<int> marks;
    for (const Seen& seen : g_seen) marks.push_back(seen.mark);
    return marks;
}

TEST(PerformEvent, RecursionStopsAtDepth32WithItsErrorAndTheRunningEventComesBack) {
    // User event 0 performs itself: 32 runs, the 33rd dispatch reports.
    EventWorld world(MarkCode("vtl_Object_obj_a_Other_10", 1, " push.i.e 0\n conv.i.v\n call event_user 1\n popz.v\n") +
                     "object obj_a {\n event 7 10 vtl_Object_obj_a_Other_10\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    CInstance* a = world.Add(0, 100001);
    CurrentEvent.type = 3;
    CurrentEvent.number = 1;
    CurrentEvent.object = 9;
    EXPECT_EQ(RaisedMessage([&] { PerformEvent(a, a, 0, 7, 10); }),
              "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    EXPECT_EQ(g_seen.size(), 32u);
    EXPECT_EQ(g_seen[31], (Seen{1, 100001, 7, 10, 0}));
    // The exception left 32 events: each put the running event and the depth back.
    EXPECT_EQ(CurrentEvent.depth, 0);
    EXPECT_EQ(CurrentEvent.type, 3);
    EXPECT_EQ(CurrentEvent.number, 1);
    EXPECT_EQ(CurrentEvent.object, 9);
    CurrentEvent = EventContext{};
}

// An event performed from a script call (event_user from poke(7, 8)) runs with that call's
// arguments, copied into its own activation: a built-in and an argument read in its code see them,
// under the fast loop and the handlers alike.
TEST(PerformEvent, AnEventPerformedFromAScriptCallRunsWithThatCallsArguments) {
    EventWorld world("code vtl_Object_obj_a_Other_10 {\n call test_record 0\n popz.v\n"
                     " push.v argscope.1\n call test_record 1\n popz.v\n exit\n}\n"
                     "code vtl_Script_poke arguments=2 flags=4 {\n"
                     " push.i.e 0\n conv.i.v\n call event_user 1\n popz.v\n exit\n}\n"
                     "code vtl_Script_main {\n"
                     " push.i.e 8\n conv.i.v\n push.i.e 7\n conv.i.v\n call poke 2\n popz.v\n exit\n}\n"
                     "scripts {\n poke vtl_Script_poke\n main vtl_Script_main\n}\n"
                     "object obj_a {\n event 7 10 vtl_Object_obj_a_Other_10\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    CInstance* a = world.Add(0, 100001);
    for (const bool handlersOnly : {false, true}) {
        SCOPED_TRACE(handlersOnly ? "handlers" : "fast loop");
        g_records.clear();
        VM_SetWordLoop(handlersOnly);
        RunScript(world.m_package, "main", a);
        VM_SetWordLoop(false);
        ASSERT_EQ(g_records.size(), 2u);
        EXPECT_EQ(g_records[0].argumentCount, 2);
        EXPECT_EQ(g_records[0].callArguments, (std::vector<std::string>{"number 7", "number 8"}));
        EXPECT_EQ(g_records[1].arguments, std::vector<std::string>{"number 8"}) << "argument1";
    }
    g_records.clear();
}

TEST(PerformEvent, APendingRoomChangeLetsOnlyKeptInstancesCreateDestroyAlarmOtherAndCleanUpRun) {
    EventWorld world(MarkCode("destroy", 1) + MarkCode("step", 2) + MarkCode("cleanup", 3) +
                     "object obj_a {\n event 1 0 destroy\n event 3 0 step\n event 12 0 cleanup\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    CInstance* plain = world.Add(0, 100001);
    CInstance* kept = world.Add(0, 100002);
    kept->m_instanceFlags |= INSTANCE_PERSISTENT;
    g_Run.PendingRoom = 0;
    for (CInstance* instance : {plain, kept}) {
        PerformEvent(instance, instance, 0, EVENT_DESTROY, 0);
        PerformEvent(instance, instance, 0, EVENT_STEP, 0);
        PerformEvent(instance, instance, 0, 12, 0);
    }
    EXPECT_EQ(g_seen, (std::vector<Seen>{{3, 100001, 12, 0, 0}, {1, 100002, 1, 0, 0}, {3, 100002, 12, 0, 0}}));
    // Without a room nothing runs; nor does an event no object has.
    g_Run.PendingRoom = ROOM_NONE;
    g_seen.clear();
    Room_SetCurrent(nullptr);
    PerformEvent(plain, plain, 0, EVENT_STEP, 0);
    Room_SetCurrent(world.m_room);
    PerformEvent(plain, plain, 0, EVENT_ALARM, 4);
    PerformEvent(plain, plain, 57, EVENT_STEP, 0);
    EXPECT_TRUE(g_seen.empty());
    // Self must be an instance.
    EXPECT_EQ(RaisedMessage([&] { PerformEvent(GlobalObject, plain, 0, EVENT_STEP, 0); }),
              "Attempt to dispatch event on non-instance object");
}

TEST(PerformEvent, AnInheritedEventRunsAsItsOwnersAndEventInheritedReachesTheGrandparent) {
    EventWorld world(MarkCode("grand", 1) + MarkCode("parent", 2, " call event_inherited 0\n popz.v\n") +
                     "object obj_grand {\n event 3 0 grand\n}\n"
                     "object obj_parent {\n parent 0\n event 3 0 parent\n}\n"
                     "object obj_child {\n parent 1\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    CInstance* child = world.Add(2, 100001);
    PerformInstanceEvent(child, child, EVENT_STEP, 0);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{2, 100001, 3, 0, 1}, {1, 100001, 3, 0, 0}}));
}

TEST(EventPasses, AnInstanceCreatedDuringAPassWaitsForTheNextPass) {
    EventWorld world(MarkCode("step", 1, " call test_spawn 0\n popz.v\n") + "object obj_a {\n event 3 0 step\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    g_spawnObject = 0;
    world.Add(0, 100001);
    HandleStep(0);
    ASSERT_EQ(g_spawned.size(), 1u);
    EXPECT_EQ(DispatchMarks(), std::vector<int>{1}) << "the new instance joined the list the pass walks, but waits";
    g_seen.clear();
    HandleStep(0);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].self, 100001);
    EXPECT_EQ(g_seen[1].self, 200000);
    Object_FreeEventLists();
}

TEST(EventPasses, AlarmsCountDownAndFireAtZero) {
    EventWorld world(MarkCode("alarm0", 10) + MarkCode("alarm11", 11) +
                     "object obj_a {\n event 2 0 alarm0\n event 2 11 alarm11\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    CInstance* a = world.Add(0, 100001);
    a->SetAlarm(0, 2);
    a->SetAlarm(11, 0);
    HandleAlarm();
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(a->GetAlarm(0), 1);
    EXPECT_EQ(a->GetAlarm(11), -1) << "an alarm found at 0 turns to -1 without firing";
    HandleAlarm();
    EXPECT_EQ(DispatchMarks(), std::vector<int>{10});
    EXPECT_EQ(a->GetAlarm(0), 0);
    HandleAlarm();
    EXPECT_EQ(a->GetAlarm(0), -1);
    EXPECT_EQ(DispatchMarks(), std::vector<int>{10});
    Object_FreeEventLists();
}

// The pass leaves out the walk of an alarm no instance has set, asking as each walk begins: an
// alarm that an earlier alarm's event sets is walked, and fires, in the same pass.
TEST(EventPasses, AnAlarmSetByAnEarlierAlarmsEventIsWalkedInTheSamePass) {
    EventWorld world(MarkCode("alarm0", 10, " push.i.e 1\n conv.i.v\n push.i.e 1\n conv.i.v\n call alarm_set 2\n popz.v\n") +
                     MarkCode("alarm1", 11) + "object obj_a {\n event 2 0 alarm0\n event 2 1 alarm1\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    const int32_t before0 = Instance_AlarmsSet(0), before1 = Instance_AlarmsSet(1);
    CInstance* a = world.Add(0, 100001);
    a->SetAlarm(0, 1);
    EXPECT_EQ(Instance_AlarmsSet(0), before0 + 1);
    EXPECT_EQ(Instance_AlarmsSet(1), before1);
    HandleAlarm();
    EXPECT_EQ(DispatchMarks(), (std::vector<int>{10, 11}));
    EXPECT_EQ(a->GetAlarm(1), 0);
    HandleAlarm();
    EXPECT_EQ(a->GetAlarm(0), -1);
    EXPECT_EQ(a->GetAlarm(1), -1);
    EXPECT_EQ(Instance_AlarmsSet(0), before0) << "counted down past 0 by the pass";
    EXPECT_EQ(Instance_AlarmsSet(1), before1);
    EXPECT_EQ(DispatchMarks(), (std::vector<int>{10, 11})) << "nothing fired from -1";
    Object_FreeEventLists();
}

std::vector<int32_t> OwnListIds(const CObject* object) {
    std::vector<int32_t> ids;
    for (auto* node = object->m_ownInstances.First(); node != nullptr; node = node->next) ids.push_back(node->item->i_id);
    return ids;
}

std::vector<int32_t> SeenIds() {
    std::vector<int32_t> ids;
    for (const Seen& seen : g_seen) ids.push_back(seen.self);
    return ids;
}

// Instances created, destroyed, deactivated and taken out of the room by the events of a step
// pass while it walks: the pass meets the object's list in its order as it stood when the pass
// began, leaving out what an earlier event destroyed, deactivated or took away and what was made
// during the pass; the next pass, once the phase's changes are applied, meets the list as it now
// stands. The expected visits are worked out from the list order and the table, as the pass's
// rules say, not written down.
TEST(EventPasses, APassMeetsTheListInItsOrderWhateverItsEventsCreateDestroyOrDeactivate) {
    struct Case {
        const char* name;
        std::map<int32_t, std::vector<ChurnAct>> churn;
    };
    const Case cases[] = {
        {"nothing happens", {}},
        {"made during the pass", {{100002, {{Churn::Spawn, 0}}}, {100010, {{Churn::Spawn, 0}, {Churn::Spawn, 0}}}}},
        {"destroyed ahead and behind", {{100003, {{Churn::Destroy, 100005}, {Churn::Destroy, 100001}}}}},
        {"deactivated ahead and itself", {{100004, {{Churn::Deactivate, 100009}, {Churn::Deactivate, 100004}}}}},
        {"the next one destroyed, deactivated",
         {{100003, {{Churn::Destroy, 100004}}}, {100005, {{Churn::Deactivate, 100006}}}}},
        {"made by the last one", {{100012, {{Churn::Spawn, 0}}}}},
        {"taken out of the room ahead and behind",
         {{100006, {{Churn::LeaveRoom, 100002}}}, {100007, {{Churn::LeaveRoom, 100010}}}}},
        // (The walk holds the next instance's place in the list while the event runs.)
        {"the next one taken out of the room", {{100003, {{Churn::LeaveRoom, 100004}}}}},
        {"the next one's layer destroyed", {{100005, {{Churn::LayerDestroyed, 100006}}}}},
        {"the next two taken out after a change",
         {{100002, {{Churn::Spawn, 0}}}, {100004, {{Churn::LeaveRoom, 100005}, {Churn::LayerDestroyed, 100006}}}}},
        {"itself and the next one taken out", {{100008, {{Churn::LeaveRoom, 100008}, {Churn::LeaveRoom, 100009}}}}},
        {"the last taken out by the one before", {{100011, {{Churn::LayerDestroyed, 100012}}}}},
        {"the next one taken out twice over",
         {{100001, {{Churn::LeaveRoom, 100002}}}, {100003, {{Churn::LeaveRoom, 100004}}}, {100005, {{Churn::Spawn, 0}}},
          {100006, {{Churn::LayerDestroyed, 100007}}}}},
        {"all of it mixed",
         {{100001, {{Churn::Spawn, 0}}},
          {100002, {{Churn::Destroy, 100006}, {Churn::Spawn, 0}}},
          {100003, {{Churn::LeaveRoom, 100001}, {Churn::Deactivate, 100008}}},
          {100005, {{Churn::Spawn, 0}, {Churn::LeaveRoom, 100009}, {Churn::Destroy, 100003}}},
          {100007, {{Churn::Deactivate, 100002}, {Churn::Spawn, 0}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventWorld world("code step {\n call test_churn 0\n popz.v\n exit\n}\n"
                         "object obj_a {\n event 3 0 step\n}\n");
        ASSERT_TRUE(world.Loaded()) << world.Errors();
        ASSERT_TRUE(Object_Prepare());
        Object_BuildEventLists();
        g_spawnObject = 0;
        for (int32_t id = 100001; id <= 100012; ++id) world.Add(0, id);
        // A walk before the changes, so that the pass begins from an order copy taken earlier.
        HandleStep(0);
        g_seen.clear();
        g_churn = c.churn;
        const CObject* object = Object_Find(0);
        const std::vector<int32_t> before = OwnListIds(object);
        // The pass's rules over the list as it stood: an instance is met unless an event before
        // its own destroyed, deactivated or removed it.
        std::vector<int32_t> expected;
        std::vector<int32_t> gone;
        for (int32_t id : before) {
            if (std::find(gone.begin(), gone.end(), id) != gone.end()) continue;
            expected.push_back(id);
            const auto found = c.churn.find(id);
            if (found == c.churn.end()) continue;
            for (const ChurnAct& act : found->second)
                if (act.act != Churn::Spawn) gone.push_back(act.subject);
        }
        HandleStep(0);
        EXPECT_EQ(SeenIds(), expected);
        g_churn.clear();
        Run_ApplyPendingActivations();
        g_seen.clear();
        HandleStep(0);
        std::vector<int32_t> now;
        for (int32_t id : OwnListIds(object)) {
            const CInstance* instance = Instance_FindById(id);
            if (instance != nullptr && Instance_IsLive(instance)) now.push_back(id);
        }
        EXPECT_EQ(SeenIds(), now) << "the next pass meets the list as it now stands";
        Object_FreeEventLists();
    }
}

// The runs of one code follow each other on the interpreter's side (an event pass's runs): an
// alarm pass counts every instance's alarm down, the ones whose alarm does not fire between those
// whose does, and runs only the latter; a room change that one run asks for closes the gates for
// the runs after it as each dispatch would find them (the step runs no more, an alarm still runs
// on a persistent instance). (Catches a pass whose next run is taken without the alarm's count,
// or without asking the gates again.)
TEST(EventPasses, TheRunsAfterTheFirstCountAlarmsAndAskTheGatesAsTheirOwnDispatchWould) {
    EventWorld world("code step {\n call test_churn 0\n popz.v\n exit\n}\n"
                     "code alarm {\n call test_churn 0\n popz.v\n exit\n}\n"
                     "object obj_a {\n event 3 0 step\n event 2 0 alarm\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    const int32_t timers[] = {1, 2, 1, 3, 1, 1};
    for (int32_t i = 0; i < 6; ++i) world.Add(0, 100001 + i)->SetAlarm(0, timers[i]);
    world.m_instances[5]->m_instanceFlags |= INSTANCE_PERSISTENT;
    HandleAlarm();
    EXPECT_EQ(SeenIds(), (std::vector<int32_t>{100001, 100003, 100005, 100006}));
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(world.m_instances[i]->GetAlarm(0), timers[i] - 1) << i;

    g_churn = {{100002, {{Churn::ChangeRoom, 0}}}};
    g_seen.clear();
    HandleStep(0);
    EXPECT_EQ(SeenIds(), (std::vector<int32_t>{100001, 100002}));
    g_Run.PendingRoom = ROOM_NONE;
    for (int32_t i = 0; i < 6; ++i) world.m_instances[i]->SetAlarm(0, 1);
    g_churn = {{100001, {{Churn::ChangeRoom, 0}}}};
    g_seen.clear();
    HandleAlarm();
    EXPECT_EQ(SeenIds(), (std::vector<int32_t>{100001, 100006}));
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(world.m_instances[i]->GetAlarm(0), 0) << "counted down all the same";
    g_churn.clear();
    g_Run.PendingRoom = ROOM_NONE;
    Object_FreeEventLists();
}

TEST(EventPasses, DestroyedDeactivatedAndDeferredInstancesAreSkipped) {
    EventWorld world(MarkCode("step", 1) + "object obj_a {\n event 3 1 step\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    const uint32_t flags[] = {0, INSTANCE_DESTROYED, INSTANCE_DEACTIVATED, INSTANCE_ROLLBACK_DESTROY_PENDING};
    for (int i = 0; i < 4; ++i) world.Add(0, 100001 + i)->m_instanceFlags |= flags[i];
    HandleStep(1);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].self, 100001);
    Object_FreeEventLists();
}

TEST(EventPasses, AnEventThatChangesTheTablesMidPassReachesTheInstancesAfterIt) {
    // The first child runs its parent's step, which hands the child object another parent: the
    // pass has looked the child's step up already, and the children after it run the new one.
    EventWorld world(MarkCode("first", 1,
                              " push.i.e 1\n conv.i.v\n push.i.e 2\n conv.i.v\n call test_reparent 2\n popz.v\n") +
                     MarkCode("second", 2) +
                     "object obj_first {\n event 3 0 first\n}\n"
                     "object obj_second {\n event 3 0 second\n}\n"
                     "object obj_child {\n parent 0\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    for (int32_t id : {100001, 100002, 100003}) world.Add(2, id);
    HandleStep(0);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0], (Seen{1, 100001, 3, 0, 0}));
    EXPECT_EQ(g_seen[1], (Seen{2, 100002, 3, 0, 1}));
    EXPECT_EQ(g_seen[2], (Seen{2, 100003, 3, 0, 1}));
    Object_FreeEventLists();
}

// The step codes of a pass run on instance after instance, two objects' codes in turn, each
// run seeing its own instance and event; the interpreter stands after the pass as before it.
TEST(EventPasses, StepCodesRunOnEachInstanceOfEachObjectInTurn) {
    EventWorld world(MarkCode("step_a", 1, " push.v self.x\n push.i.e 1\n add.i.v\n pop.v.v self.x\n") +
                     MarkCode("step_b", 2) + "object obj_a {\n event 3 0 step_a\n}\nobject obj_b {\n event 3 0 step_b\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    for (int32_t id : {100001, 100002, 100003}) world.Add(0, id);
    for (int32_t id : {100004, 100005}) world.Add(1, id);
    const InterpreterState before = CaptureInterpreterState();
    for (int pass = 1; pass <= 2; ++pass) {
        g_seen.clear();
        HandleStep(0);
        ASSERT_EQ(g_seen.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            const Seen expected{i < 3 ? 1 : 2, 100001 + static_cast<int32_t>(i), 3, 0, i < 3 ? 0 : 1};
            EXPECT_EQ(g_seen[i], expected) << "pass " << pass << ", instance " << i;
        }
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(world.m_instances[i]->i_x, static_cast<float>(pass));
        EXPECT_EQ(CaptureInterpreterState(), before);
    }
    Object_FreeEventLists();
}

namespace {

struct ErrorSeen {
    std::string text;
    int32_t type;
    int32_t object;
    int32_t depth;
};
std::vector<ErrorSeen> g_errors;
std::vector<size_t> g_pausedAfter; // the marks made when each pause came
std::vector<int32_t> g_pausedSelf;  // the id of the self the paused code's own call names

bool TakeError(const char* text) {
    g_errors.push_back({text, CurrentEvent.type, CurrentEvent.object, CurrentEvent.depth});
    return true; // a connected debugger paused on it: the game goes on
}
bool NotePause() {
    g_pausedAfter.push_back(g_seen.size());
    int32_t self = -1;
    VM_WalkCallLevels(
        [](const CallLevelState& level, void* context) {
            if (level.self != nullptr && level.self->m_kind == OBJECT_KIND_INSTANCE)
                *static_cast<int32_t*>(context) = static_cast<const CInstance*>(level.self)->i_id;
            return false; // (the innermost level only)
        },
        &self);
    g_pausedSelf.push_back(self);
    return false;
}

// A debugger record of the test's own for the scope, the one before put back after.
class TestDebugger {
public:
    TestDebugger() : m_saved(ScriptHooks_Get().breakpoints) { ScriptHooks_SetBreakpointDebugger(&m_hooks); }
    ~TestDebugger() { ScriptHooks_SetBreakpointDebugger(m_saved); }
    TestDebugger(const TestDebugger&) = delete;
    TestDebugger& operator=(const TestDebugger&) = delete;

private:
    const BreakpointDebugger* m_saved;
    BreakpointDebugger m_hooks{nullptr, NotePause, TakeError};
};

} // namespace

// A runtime error in the middle instance's step, which a connected debugger takes (the game goes
// on), ends that run only: the error names the instance's event, the runs after it see their own
// event at depth 1, and after the pass the running event, the depth and the interpreter stand as
// before it. (Catches a pass that, after the error, counts its depth again without putting it
// back, or that does not put the running event back as it ends.)
TEST(EventPasses, AnErrorInTheMiddleOfAPassEndsOnlyThatInstancesRun) {
    EventWorld world(MarkCode("vtl_Object_obj_a_Step_0", 1, " call test_fail_on 0\n popz.v\n push.i.e 2\n conv.i.v\n call test_mark 1\n popz.v\n") +
                     MarkCode("vtl_Object_obj_b_Step_0", 3) +
                     "object obj_a {\n event 3 0 vtl_Object_obj_a_Step_0\n}\n"
                     "object obj_b {\n event 3 0 vtl_Object_obj_b_Step_0\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    for (int32_t id : {100001, 100002, 100003}) world.Add(0, id);
    world.Add(1, 100004);
    TestDebugger debugger;
    CurrentEvent.type = 9;
    CurrentEvent.number = 1;
    CurrentEvent.object = 9;
    const InterpreterState before = CaptureInterpreterState();
    // (The second and third instances' runs both follow a run of the same code.)
    for (int pass = 1; pass <= 4; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        g_failOn = pass <= 2 ? 100002 : 100003;
        g_seen.clear();
        g_depths.clear();
        g_errors.clear();
        HandleStep(0);
        std::vector<Seen> expected;
        for (int32_t id = 100001; id <= 100003; ++id) {
            expected.push_back({1, id, 3, 0, 0});
            if (id != g_failOn) expected.push_back({2, id, 3, 0, 0});
        }
        expected.push_back({3, 100004, 3, 0, 1});
        EXPECT_EQ(g_seen, expected);
        EXPECT_EQ(g_depths, std::vector<int32_t>(expected.size(), 1));
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_NE(g_errors[0].text.find("test failure on " + std::to_string(g_failOn)), std::string::npos)
            << g_errors[0].text;
        EXPECT_NE(g_errors[0].text.find("Step Event0"), std::string::npos) << g_errors[0].text;
        EXPECT_NE(g_errors[0].text.find("obj_a"), std::string::npos) << g_errors[0].text;
        EXPECT_EQ(g_errors[0].type, 3);
        EXPECT_EQ(g_errors[0].object, 0);
        EXPECT_EQ(g_errors[0].depth, 1);
        EXPECT_EQ(CurrentEvent.type, 9);
        EXPECT_EQ(CurrentEvent.number, 1);
        EXPECT_EQ(CurrentEvent.object, 9);
        EXPECT_EQ(CurrentEvent.depth, 0);
        EXPECT_EQ(CaptureInterpreterState(), before);
    }
    g_failOn = -1;
    CurrentEvent = EventContext{};
    Object_FreeEventLists();
}

// A stop request or a breakpoint that one instance's step arms as its code ends stops the next
// instance's run of the same code before its first instruction; the pass goes on after the pause.
// (Catches a pass that asks for the debugger's attention once, before its first run, and runs the
// code of the runs after it on the fast loop without asking again.)
TEST(EventPasses, AStopOrBreakpointArmedByOneRunOfAPassStopsTheNextRun) {
    // (The step's code ends with the arming call: nothing of its own is left to stop at.)
    EventWorld world("code vtl_Object_obj_a_Step_0 {\n push.i.e 1\n conv.i.v\n call test_mark 1\n popz.v\n"
                     " call test_arm 0\n}\nobject obj_a {\n event 3 0 vtl_Object_obj_a_Step_0\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    for (int32_t id : {100001, 100002, 100003}) world.Add(0, id);
    g_armCode = Object_Find(0)->FindEvent(3, 0)->m_code;
    TestDebugger debugger;
    VM_SetDebugInterface(true);
    const InterpreterState before = CaptureInterpreterState();
    struct Case {
        Arm arm;
        std::vector<size_t> pausedAfter;
        std::vector<int32_t> pausedSelf; // what the debugger's call stack names
    };
    // (A breakpoint is armed again after each hit: the third run stops too.)
    for (const Case& c : {Case{Arm::StopRequest, {1}, {100002}}, Case{Arm::Breakpoint, {1, 2}, {100002, 100003}}}) {
        SCOPED_TRACE(c.arm == Arm::StopRequest ? "stop request" : "breakpoint");
        // One pass to have the runs share, then one where the first run arms.
        g_armOn = -1;
        HandleStep(0);
        g_seen.clear();
        g_pausedAfter.clear();
        g_pausedSelf.clear();
        g_arm = c.arm;
        g_armOn = 100001;
        HandleStep(0);
        EXPECT_EQ(g_pausedAfter, c.pausedAfter);
        EXPECT_EQ(g_pausedSelf, c.pausedSelf);
        EXPECT_EQ(DispatchMarks(), (std::vector<int>{1, 1, 1}));
        EXPECT_EQ(g_VM.DebugAttention, 0u);
        Breakpoints_RestoreOriginals();
        Breakpoints_Reset();
        EXPECT_EQ(CaptureInterpreterState(), before);
    }
    g_armOn = -1;
    VM_DebugRequestPause(false);
    VM_SetDebugInterface(false);
    Object_FreeEventLists();
}

// The lookup by instance answers what the object's table holds now, however the tables changed
// since the last lookup: an event added or replaced, a parent given, the object deleted.
TEST(PerformEvent, TheEventOfAnInstanceFollowsEveryChangeOfTheTables) {
    EventWorld world(MarkCode("step_a", 1) + MarkCode("draw_b", 2) +
                     "object obj_a {\n event 3 0 step_a\n}\nobject obj_b {\n event 8 0 draw_b\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    CInstance* a = world.Add(0, 100001);
    CInstance* b = world.Add(1, 100002);
    CEvent* step = Instance_FindEvent(a, EVENT_STEP, 0);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(Instance_FindEvent(a, EVENT_STEP, 0), step) << "asked twice";
    EXPECT_EQ(Instance_FindEvent(a, EVENT_DRAW, 0), nullptr);
    CEvent* draw = Instance_FindEvent(b, EVENT_DRAW, 0);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(Instance_FindEvent(a, EVENT_DRAW, 0), nullptr) << "another object's answer is not a's";
    EXPECT_EQ(Instance_FindEvent(b, EVENT_STEP, 0), nullptr);

    EXPECT_EQ(Object_ChangeParent(0, 1), nullptr);
    EXPECT_EQ(Instance_FindEvent(a, EVENT_DRAW, 0), draw) << "inherited from the new parent";
    auto* replacement = new CEvent(nullptr, 0);
    Object_Find(0)->AddOwnEvent(EVENT_DRAW, 0, replacement);
    EXPECT_EQ(Instance_FindEvent(a, EVENT_DRAW, 0), replacement);
    EXPECT_TRUE(Object_Delete(0));
    EXPECT_EQ(Instance_FindEvent(a, EVENT_DRAW, 0), nullptr);
    EXPECT_EQ(Instance_FindEvent(a, EVENT_STEP, 0), nullptr);
    EXPECT_EQ(Instance_FindEvent(b, EVENT_DRAW, 0), draw);
    Object_FreeRetired();
}

TEST(EventPasses, AnInstanceWhoseObjectChangeIsPendingRunsItsNewObjectsEventsFromTheOldList) {
    // The change waits for the end of the phase: the instance stays on the first object's list,
    // between instances that run the first object's events, but answers to its new object.
    EventWorld world(MarkCode("step_a", 1) + MarkCode("step_b", 2) + MarkCode("alarm_b", 3) +
                     "object obj_a {\n event 3 0 step_a\n event 2 0 step_a\n}\n"
                     "object obj_b {\n event 3 0 step_b\n event 2 0 alarm_b\n}\n"
                     "object obj_c {\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    CInstance* instances[4];
    for (int32_t i = 0; i < 4; ++i) instances[i] = world.Add(0, 100001 + i);
    instances[1]->ChangeObject(1);
    instances[2]->ChangeObject(2);
    HandleStep(0);
    EXPECT_EQ(DispatchMarks(), (std::vector<int>{1, 2, 1})) << "the instance changed into an object without a step runs none";
    EXPECT_EQ(g_seen[1].self, 100002);
    EXPECT_EQ(g_seen[2].self, 100004);
    g_seen.clear();
    for (CInstance* instance : instances) instance->SetAlarm(0, 1);
    HandleAlarm();
    EXPECT_EQ(DispatchMarks(), (std::vector<int>{1, 3, 1}));
    Object_FreeEventLists();
}

// Without layers (the older package format) the active list is kept in depth order.
TEST(DepthChanges, ListedInstancesLeaveFirstThenReturnBehindEqualDepths) {
    EventWorld world("object obj_a {\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    AtScopeEnd putBack([newer = RunSettings_NewPackageFormat()] { RunSettings_SetNewPackageFormat(newer); });
    RunSettings_SetNewPackageFormat(false);
    CInstance* a = world.Add(0, 100001);
    CInstance* b = world.Add(0, 100002);
    CInstance* c = world.Add(0, 100003);
    // All at depth 0 in the order a, b, c; a and b change to 0 again: both leave and return in
    // list order behind c.
    Run_PendingDepthChanges().Add(a);
    Run_PendingDepthChanges().Add(b);
    Run_ApplyDepthChanges();
    std::vector<int32_t> order;
    for (CInstance* i = world.m_room->m_active.first; i != nullptr; i = i->m_roomNext) order.push_back(i->i_id);
    EXPECT_EQ(order, (std::vector<int32_t>{100003, 100001, 100002}));
    EXPECT_EQ(world.m_room->m_active.count, 3);
    EXPECT_EQ(Run_PendingDepthChanges().Count(), 0);
    // A deeper depth goes first.
    c->i_depth = -5.0f;
    Run_PendingDepthChanges().Add(c);
    Run_ApplyDepthChanges();
    EXPECT_EQ(world.m_room->m_active.last, b);
    EXPECT_EQ(world.m_room->m_active.first, c);
}

TEST(EventNames, NamesAsErrorTextsQuoteThem) {
    struct Case {
        int32_t type;
        int32_t subtype;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, "Create Event"},
        {2, 3, "Alarm Event for alarm 3"},
        {3, 2, " Step Event2"},
        {5, 65, "Keyboard Event for A-key Key"},
        {5, 13, "Keyboard Event for <Enter> Key"},
        {9, 98, "Key Press Event for Keypad-2 Key"},
        {10, 112, "Key Release Event for F1 Key"},
        {6, 24, "Mouse Event for Joystick 1 Button 4"},
        {6, 20, "Mouse Event for <unknown>"},
        {7, 62, "Async Event: HTTP"},
        {7, 65, "Async Event: <unknown>"},
        {7, 13, "Other Event: User Defined 3"},
        {7, 58, "Other Event: Animation Update"},
        // The ends of every run of named subtypes, and the gaps between them.
        {6, 0, "Mouse Event for Left Button"},
        {6, 11, "Mouse Event for Mouse Leave"},
        {6, 12, "Mouse Event for <unknown>"},
        {6, 16, "Mouse Event for Joystick 1 Left"},
        {6, 19, "Mouse Event for Joystick 1 Down"},
        {6, 21, "Mouse Event for Joystick 1 Button 1"},
        {6, 28, "Mouse Event for Joystick 1 Button 8"},
        {6, 29, "Mouse Event for <unknown>"},
        {6, 31, "Mouse Event for Joystick 2 Left"},
        {6, 34, "Mouse Event for Joystick 2 Down"},
        {6, 35, "Mouse Event for <unknown>"},
        {6, 36, "Mouse Event for Joystick 2 Button 1"},
        {6, 43, "Mouse Event for Joystick 2 Button 8"},
        {6, 50, "Mouse Event for Glob Left Button"},
        {6, 58, "Mouse Event for Glob Middle Released"},
        {6, 59, "Mouse Event for <unknown>"},
        {6, 60, "Mouse Event for Mouse Wheel Up"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, -1, "Mouse Event for <unknown>"},
        {7, -1, "Other Event: <unknown>"},
        {7, 0, "Other Event: Outside Room"},
        {7, 9, "Other Event: No More Health"},
        {7, 10, "Other Event: User Defined 0"},
        {7, 25, "Other Event: User Defined 15"},
        {7, 26, "Other Event: <unknown>"},
        {7, 30, "Other Event: Close Button"},
        {7, 40, "Other Event: Outside View 0"},
        {7, 47, "Other Event: Outside View 7"},
        {7, 48, "Other Event: <unknown>"},
        {7, 50, "Other Event: Boundary View 0"},
        {7, 57, "Other Event: Boundary View 7"},
        {7, 59, "Other Event: <unknown>"},
        {7, 60, "Async Event: Image Loaded"},
        {7, 63, "Async Event: Dialog"},
        {7, 66, "Async Event: IAP"},
        {7, 72, "Async Event: Save-Load"},
        {7, 75, "Async Event: System Event"},
        {7, 76, "Async Event: <unknown>"},
        {8, 0, "Draw Event"},
        {1, 0, "Destroy Event"},
        {14, 0, "PreCreate Event"},
        {12, 0, "<Unknown Event>"},
        {4, 12345, " Step Event<undefined>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(EventName(c.type, c.subtype), c.name) << c.type << " " << c.subtype;
}

} // namespace

namespace {

TEST(EventPasses, OutsideRoomFiresOnceEachTimeAnInstanceLeavesAndBoundaryEveryStep) {
    EventWorld world(MarkCode("outside", 1) + MarkCode("boundary", 2) +
                     "object obj_a {\n event 7 0 outside\n event 7 1 boundary\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    world.m_room->m_width = 100;
    world.m_room->m_height = 50;
    CInstance* a = world.Add(0, 100001);
    a->i_x = 10.0f;
    a->i_y = 60.0f; // below the room: without a sprite the instance is a point
    HandleOther();
    HandleOther();
    EXPECT_EQ(DispatchMarks(), (std::vector<int>{1, 2, 2}));
    g_seen.clear();
    a->i_y = 50.0f; // on the edge: inside
    HandleOther();
    a->i_y = -1.0f;
    HandleOther();
    EXPECT_EQ(DispatchMarks(), (std::vector<int>{1, 2})) << "back inside, then out again";
    Object_FreeEventLists();
}

struct ViewPassCase {
    const char* what;
    float angle; // of view 1
    float x, y;  // the instance, a point without a sprite
    std::vector<int> marks;
};

TEST(EventPasses, OutsideViewGoesToEachVisibleViewTheInstanceIsOutOfEveryStep) {
    EventWorld world(MarkCode("out0", 40) + MarkCode("out1", 41) + MarkCode("out2", 42) + MarkCode("edge1", 51) +
                     "object obj_a {\n event 7 40 out0\n event 7 41 out1\n event 7 42 out2\n event 7 51 edge1\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    // The older format's views: their own rectangles, no cameras.
    const bool newFormat = RunSettings_NewPackageFormat();
    AtScopeEnd restore([newFormat] { RunSettings_SetNewPackageFormat(newFormat); });
    RunSettings_SetNewPackageFormat(false);
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    CRoom& room = *world.m_room;
    room.m_width = 200;
    room.m_height = 100;
    room.m_viewsEnabled = true;
    // View 0 shows x 0 to 100, view 1 x 50 to 100; view 2 is hidden.
    const float areas[3][4] = {{0, 0, 100, 50}, {50, 0, 50, 50}, {0, 0, 10, 10}};
    for (int i = 0; i < 3; ++i) {
        CRoomView& v = room.m_views[i];
        v.visible = i < 2;
        v.viewX = areas[i][0];
        v.viewY = areas[i][1];
        v.viewWidth = areas[i][2];
        v.viewHeight = areas[i][3];
        v.cameraId = -1;
    }
    const ViewPassCase cases[] = {
        {"leaving view 1 only", 0, 30, 10, {41}},
        {"inside both", 0, 70, 10, {}},
        {"on view 1's edge", 0, 50, 10, {}},
        {"outside both", 0, 120, 10, {40, 41}},
        // Turned by 45 degrees, view 1 is a diamond about (75, 25): its corner regions are out.
        {"in the turned view's box, off its diamond", 45, 52, 2, {41}},
        {"at the turned view's centre", 45, 75, 25, {}},
    };
    CInstance* a = world.Add(0, 100001);
    for (const ViewPassCase& c : cases) {
        SCOPED_TRACE(c.what);
        room.m_views[1].angle = c.angle;
        a->i_x = c.x;
        a->i_y = c.y;
        for (int step = 0; step < 2; ++step) {
            g_seen.clear();
            HandleOther();
            EXPECT_EQ(DispatchMarks(), c.marks) << "step " << step << ": no latch, and never a boundary without a shape";
        }
    }
    Object_FreeEventLists();
}

TEST(EventPasses, AsynchronousEventsReachInstancesAlsoWhileARoomChangeIsPending) {
    EventWorld world(MarkCode("http", 62) + MarkCode("unused", 65) +
                     "object obj_a {\n event 7 62 http\n event 7 65 unused\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    world.Add(0, 100001);
    g_Run.PendingRoom = 0;
    PerformAsyncEventAll(62);
    PerformAsyncEventAll(65);
    PerformAsyncEventAll(59);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{62, 100001, 7, 62, 0}}));
    Object_FreeEventLists();
}

TEST(ImageAnimation, TheIndexWrapsOncePastEitherEndWithTheAnimationEndEvent) {
    EventWorld world(MarkCode("animation_end", 7) + "object obj_a {\n event 7 7 animation_end\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    // Sprite 3 alone: four frames, half a frame per game frame.
    TestSprites sprites;
    for (int32_t index = 0; index <= 3; ++index) sprites.Add({"#"});
    for (int32_t index = 0; index < 3; ++index) Sprite_Delete(index);
    CSprite* animated = Sprite_Data(3);
    animated->m_frameCount = 4;
    animated->m_playbackSpeed = 0.5f;
    animated->m_playbackSpeedType = 1;
    CInstance* a = world.Add(0, 100001);
    a->i_spriteindex = 3;
    a->ImageSpeed() = 1.5f;
    a->ImageIndex() = 3.5f;
    a->AdvanceImage();
    EXPECT_FLOAT_EQ(a->ImageIndex(), 0.25f) << "1.5 steps of the sprite's 0.5 frames per game frame, wrapped";
    EXPECT_EQ(DispatchMarks(), std::vector<int>{7});
    a->ImageSpeed() = -1.0f;
    a->AdvanceImage();
    EXPECT_FLOAT_EQ(a->ImageIndex(), 3.75f);
    EXPECT_EQ(DispatchMarks(), (std::vector<int>{7, 7}));
    // Without a sprite the image speed alone moves the index, and there are no frames to run past.
    g_seen.clear();
    a->i_spriteindex = -1;
    a->ImageSpeed() = 1.0f;
    a->AdvanceImage();
    EXPECT_FLOAT_EQ(a->ImageIndex(), 4.75f);
    EXPECT_TRUE(g_seen.empty());
    // A sprite index the table does not know moves it the same way (the sprite is asked).
    a->i_spriteindex = 5;
    a->AdvanceImage();
    EXPECT_FLOAT_EQ(a->ImageIndex(), 5.75f);
    EXPECT_TRUE(g_seen.empty());
}

// The walks over the room's active list that run events: the frame's animation step (Animation
// End), the motion phase (End Of Path), an event given to every instance (a user event), the
// time-line pass (a moment at step 0) and the walk over the instances at a point (position_destroy's
// Destroy events). An event that takes an instance out of the room at once
// (by itself or with the layer it stands on) ends neither walk: every instance still in the room
// gets its step, in the room's order, whatever an event took away ahead of it; the one taken away
// gets none after.
enum class RoomWalk { AnimationStep, MotionPhase, EventAll, TimeLine, AtPoint };

void RunRoomWalkCase(RoomWalk walk, const std::map<int32_t, std::vector<ChurnAct>>& churn) {
    const char* event = walk == RoomWalk::AnimationStep ? "7 7"
                        : walk == RoomWalk::MotionPhase ? "7 8"
                        : walk == RoomWalk::AtPoint     ? "1 0"
                                                        : "7 10";
    EventWorld world(std::string("code ended {\n call test_churn 0\n popz.v\n exit\n}\nobject obj_a {\n event ") + event +
                     " ended\n}\nscripts {\n moment vtl_Script_moment\n}\n"
                     "code vtl_Script_moment {\n call test_churn 0\n popz.v\n exit\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    AtScopeEnd freeLists([] { Object_FreeEventLists(); });
    g_spawnObject = 0;
    // One frame a step, each step past the last: every step ends the animation.
    TestSprites sprites;
    const int32_t sprite = sprites.Add({"#"});
    Sprite_Data(sprite)->m_playbackSpeed = 1.0f;
    Sprite_Data(sprite)->m_playbackSpeedType = 1;
    Path_FreeAll();
    AtScopeEnd freePaths([] { Path_FreeAll(); });
    const int32_t path = Path_Add();
    Path_Find(path)->Set(PATH_STRAIGHT, 0, 4, {{0, 0, 100}, {10, 0, 100}});
    for (int32_t id = 100001; id <= 100010; ++id) {
        CInstance* instance = world.Add(0, id);
        instance->i_spriteindex = sprite;
        instance->ImageSpeed() = walk == RoomWalk::AnimationStep ? 1.0f : 0.0f;
    }
    // A walk before the changes, so that the one with them begins from an order copy taken earlier.
    if (walk == RoomWalk::AnimationStep)
        Run_Update();
    else if (walk == RoomWalk::MotionPhase)
        HandleInstanceMovement(Instance_AdvanceEventPass());
    g_seen.clear();
    // Fast enough to reach the path's end in one step.
    if (walk == RoomWalk::MotionPhase)
        for (int32_t id = 100001; id <= 100010; ++id) Instance_FindById(id)->StartPath(path, 100.0f, 1.0f, 0.0f, false, 0);
    // A time line whose moment at step 0 runs the event's code, started on every instance.
    TimeLine_Free();
    TimeLine_Init();
    AtScopeEnd freeTimeLines([] { TimeLine_Free(); });
    if (walk == RoomWalk::TimeLine) {
        world.m_package.Prepare();
        ASSERT_GE(Script_Find("moment"), 0);
        const int32_t timeline = TimeLine_Add();
        TimeLine_Find(timeline)->AddScriptMoment(0, Script_Find("moment"));
        for (int32_t id = 100001; id <= 100010; ++id) {
            CInstance* instance = Instance_FindById(id);
            instance->m_instanceFlags |= INSTANCE_TIMELINE_RUNNING;
            instance->SetTimelineIndex(timeline);
            instance->SetTimelinePosition(0.0f);
            instance->SetTimelinePositionPrevious(0.0f);
            instance->SetTimelineSpeed(1.0f);
        }
    }
    std::vector<int32_t> expected;
    std::vector<int32_t> gone;
    int32_t spawned = 0;
    for (int32_t id = 100001; id <= 100010; ++id) {
        if (std::find(gone.begin(), gone.end(), id) != gone.end()) continue;
        expected.push_back(id);
        const auto found = churn.find(id);
        if (found == churn.end()) continue;
        for (const ChurnAct& act : found->second) {
            if (act.act != Churn::Spawn) gone.push_back(act.subject);
            else ++spawned;
            // The walk at a point runs Destroy events, and an instance destroyed with its layer gets
            // its own there and then.
            if (walk == RoomWalk::AtPoint && act.act == Churn::LayerDestroyed) expected.push_back(act.subject);
        }
    }
    // The instances an event makes join the end of the room, where the walk by links meets them;
    // only the event given to all has anything for them (no image, no path).
    if (walk == RoomWalk::EventAll)
        for (int32_t k = 0; k < spawned; ++k) expected.push_back(200000 + k);
    g_churn = churn;
    if (walk == RoomWalk::AnimationStep)
        Run_Update();
    else if (walk == RoomWalk::MotionPhase)
        HandleInstanceMovement(Instance_AdvanceEventPass());
    else if (walk == RoomWalk::EventAll)
        PerformEventAll(EVENT_OTHER, 10);
    else if (walk == RoomWalk::TimeLine)
        HandleTimeLines();
    else
        Command_PositionDestroy(0.0f, 0.0f);
    g_churn.clear();
    EXPECT_EQ(SeenIds(), expected);
    for (int32_t id : gone) EXPECT_FALSE(Room_Current()->Holds(Instance_FindById(id))) << id;
}

TEST(RoomWalks, AnEventThatTakesTheNextInstanceOutOfTheRoomEndsNoWalk) {
    struct Case {
        const char* name;
        std::map<int32_t, std::vector<ChurnAct>> churn;
    };
    const std::vector<Case> cases = {
        {"nothing taken out", {}},
        {"the next one taken out of the room", {{100003, {{Churn::LeaveRoom, 100004}}}}},
        {"the next one's layer destroyed", {{100005, {{Churn::LayerDestroyed, 100006}}}}},
        {"the next two taken out", {{100002, {{Churn::LeaveRoom, 100003}, {Churn::LayerDestroyed, 100004}}}}},
        {"the next one taken out after a change",
         {{100002, {{Churn::Spawn, 0}}}, {100004, {{Churn::LayerDestroyed, 100005}}}}},
        {"itself and the next one taken out", {{100006, {{Churn::LeaveRoom, 100006}, {Churn::LeaveRoom, 100007}}}}},
        {"the last taken out by the one before", {{100009, {{Churn::LayerDestroyed, 100010}}}}},
        {"the next one taken out twice over",
         {{100001, {{Churn::LeaveRoom, 100002}}}, {100003, {{Churn::LayerDestroyed, 100004}}}, {100005, {{Churn::Spawn, 0}}},
          {100006, {{Churn::LayerDestroyed, 100007}}}}},
        {"one behind and one ahead taken out", {{100005, {{Churn::LeaveRoom, 100002}, {Churn::LeaveRoom, 100008}}}}},
    };
    for (RoomWalk walk :
         {RoomWalk::AnimationStep, RoomWalk::MotionPhase, RoomWalk::EventAll, RoomWalk::TimeLine, RoomWalk::AtPoint}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(walk == RoomWalk::AnimationStep ? "animation step: "
                                     : walk == RoomWalk::MotionPhase ? "motion phase: "
                                     : walk == RoomWalk::EventAll    ? "event to all: "
                                     : walk == RoomWalk::TimeLine    ? "time-line pass: "
                                                                     : "at a point: ") +
                         c.name);
            RunRoomWalkCase(walk, c.churn);
        }
    }
}

} // namespace

// The game's delivery: a held key reaches the instances whose object has its keyboard event, a
// press its key-press event, each instance once, its object recorded as the running event's.
TEST(InputDelivery, KeyboardAndKeyPressEventsReachTheInstancesOfObjectsThatHaveThem) {
    EventWorld world(MarkCode("held_a", 1) + MarkCode("pressed_a", 2) + MarkCode("held_b", 3) +
                     "object obj_a {\n event 5 65 held_a\n event 9 65 pressed_a\n}\n"
                     "object obj_b {\n event 5 66 held_b\n}\n");
    ASSERT_TRUE(world.Loaded()) << world.Errors();
    ASSERT_TRUE(Object_Prepare());
    Object_BuildEventLists();
    const InputEventDelivery* saved = InputEventDelivery_Get();
    Objects_InstallInputDelivery();
    InputPasses_Reset();
    world.Add(0, 100001);
    world.Add(1, 100002);
    world.Add(0, 100003);
    IO_ResetKeyState();
    IO_Update(); // the first poll starts the published state

    IO_OnKeyDown('A', false);
    IO_Update();
    HandleKeyboard();
    EXPECT_EQ(g_seen, (std::vector<Seen>{{1, 100001, 5, 65, 0}, {1, 100003, 5, 65, 0}, {2, 100001, 9, 65, 0},
                                         {2, 100003, 9, 65, 0}}));
    EXPECT_TRUE(InputEventDelivery_Get()->hasObjects(5, 66));
    EXPECT_FALSE(InputEventDelivery_Get()->hasObjects(9, 66));

    // Still held on the next frame: only the keyboard event.
    g_seen.clear();
    IO_Update();
    HandleKeyboard();
    EXPECT_EQ(DispatchMarks(), (std::vector<int>{1, 1}));

    IO_OnKeyUp('A');
    IO_Update();
    IO_ResetKeyState();
    InputEventDelivery_Install(saved);
    InputPasses_Reset();
    Object_FreeEventLists();
}
