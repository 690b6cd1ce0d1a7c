#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "debugger/control/debugger_restart.h"
#include "foundation/run/run_state.h"
#include "foundation/run/scheduler_resolution.h"
#include "foundation/run/timing.h"
#include "game/engine_state.h"
#include "game/frame/room_change.h"
#include "game/frame_body.h"
#include "game/start/game_start.h"
#include "objects/instances/command_state.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "objects/instances/room_commands.h"
#include "objects/object_type.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/room_names.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/calls/scripts.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/global_object.h"
#include "script/gc/root_stack.h"
#include "script/script_fixture.h"
#include "script/structs/method_values.h"
#include "script/structs/object_model.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_array.h"
#include "script/vm/breakpoints.h"
#include "script/vm/vm_buffer.h"
#include "support/call_builtin.h"
#include "support/collision_world.h"
#include "support/console_capture.h"
#include "support/instance_fixture.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"

// Games whose events create, copy, change and destroy instances and change rooms, played in this
// process: each event says what it is with test_record, and the test reads the marks in order.

namespace {

using Marks = std::vector<std::string>;

std::string Push(int value) { return " push.i.e " + std::to_string(value) + "\n conv.i.v\n"; }
std::string PushText(const std::string& text) { return " push.s \"" + text + "\"\n conv.s.v\n"; }
// test_record (text, self.id).
std::string Mark(const std::string& text) {
    return " push.v self.id\n" + PushText(text) + " call test_record 2\n popz.v\n";
}
std::string Call(const std::string& name, int count) {
    return " call " + name + " " + std::to_string(count) + "\n popz.v\n";
}
std::string Code(const std::string& name, const std::string& body) { return "code " + name + " {\n" + body + " exit\n}\n"; }

// The marks recorded so far, each "TEXT ID", and forgets them.
Marks TakeMarks() {
    Marks marks;
    for (const Recorded& r : g_records) {
        std::string mark = r.arguments.at(0).substr(7); // after "string "
        if (r.arguments.size() > 1) mark += " " + r.arguments[1].substr(7); // after "number "
        marks.push_back(mark);
    }
    g_records.clear();
    return marks;
}

// A game built from the source and started in its first room; it ends with the test.
class Game {
public:
    explicit Game(const std::string& source) : m_package(WithTestVariables(source)) {
        if (!m_package.Loaded()) return;
        m_package.Prepare();
        g_records.clear();
        g_Run.PendingRoom = ROOM_NONE;
        Run_GameStart();
    }
    ~Game() {
        if (!m_package.Loaded()) return;
        g_Run.PendingRoom = ROOM_NONE;
        Run_GameEnd();
        g_Run.PendingRoom = ROOM_NONE;
        g_Run.ExitCode = 0;
        g_records.clear();
    }
    bool Loaded() const { return m_package.Loaded(); }
    const std::string& Errors() { return m_package.Errors(); }
    // One frame, then the room change it asked for.
    void Frame() {
        Run_Frame();
        Run_HandleRoomChange();
    }
    LoadedPackage m_package;
};

// obj_a (0): pre-create, create and the two destruction events say so; obj_b (1) likewise, and
// its create makes an obj_c (2) in the middle.
const std::string kPopulation =
    "gen8 {\n rooms 0\n}\n" + Code("a_pre", Mark("a pre")) + Code("a_create", Mark("a create")) + Code("a_destroy", Mark("a destroy")) +
    Code("a_clean", Mark("a clean")) + Code("b_pre", Mark("b pre")) +
    Code("b_create", Mark("b create") + Push(2) + Push(0) + Push(0) + Push(0) + Call("instance_create_depth", 4) +
                         Mark("b after")) +
    Code("c_pre", Mark("c pre")) + Code("c_create", Mark("c create")) +
    "object obj_a {\n event 14 0 a_pre\n event 0 0 a_create\n event 1 0 a_destroy\n event 12 0 a_clean\n}\n"
    "object obj_b {\n event 14 0 b_pre\n event 0 0 b_create\n}\n"
    "object obj_c {\n event 14 0 c_pre\n event 0 0 c_create\n}\n"
    "room \"rm_only\" {\n}\n";

TEST(InstanceCommands, CreationRunsPreCreateAndCreateInsideTheCallAndNestsWholeCreations) {
    Game game(kPopulation);
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    RValue made = CallBuiltin("instance_create_depth", {Number(4), Number(5), Number(-3), Number(1)});
    ASSERT_EQ(made.kind, KIND_REF);
    const int32_t first = made.i32;
    EXPECT_EQ(static_cast<uint64_t>(made.i64), 0x7FF8000000000000ull | static_cast<uint32_t>(first));
    const std::string b = std::to_string(first), c = std::to_string(first + 1);
    // obj_b's create makes an obj_c, whose whole creation runs before obj_b's create goes on.
    EXPECT_EQ(TakeMarks(), (Marks{"b pre " + b, "b create " + b, "c pre " + c, "c create " + c, "b after " + b}));
    CInstance* instance = Instance_FindById(first);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->i_x, 4.0f);
    EXPECT_EQ(instance->i_y, 5.0f);
    EXPECT_EQ(instance->i_depth, -3.0f);
    EXPECT_TRUE(instance->m_instanceFlags & INSTANCE_CREATED);
    EXPECT_TRUE(instance->m_instanceFlags & INSTANCE_ON_LAYER) << "a dynamic layer of its depth";
}

TEST(InstanceCommands, AMissingObjectOrLayerGivesNoInstanceAndTheReferencesSayWhich) {
    Game game(kPopulation);
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    struct Case {
        const char* name;
        std::vector<RValue> arguments;
        int32_t id;
        std::string error;
    };
    Case cases[] = {
        {"instance_create_depth", {Number(0), Number(0), Number(0), Number(9)}, -1,
         "Creating instance for non-existing object: 9"},
        {"instance_create_layer", {Number(0), Number(0), Number(0), Number(9)}, -4,
         "Creating instance for non-existing object: 9"},
        {"instance_create_layer", {Number(0), Number(0), String("Nowhere"), Number(0)}, -4,
         "instance_create_layer :: specified layer \"Nowhere\" does not exist"},
    };
    for (const Case& c : cases) {
        const int32_t before = Room_Current()->m_active.count;
        const std::string raised = RaisedMessage([&] { CallBuiltin(c.name, c.arguments); });
        EXPECT_NE(raised.find(c.error), std::string::npos) << raised;
        EXPECT_EQ(Room_Current()->m_active.count, before) << c.error;
    }
    // Captured errors let the built-in go on: its result is the reference of the missing id.
    for (const Case& c : cases) {
        ErrorCaptureScope capture;
        RValue made = CallBuiltin(c.name, c.arguments);
        ASSERT_EQ(made.kind, KIND_REF) << c.error;
        EXPECT_EQ(made.i32, c.id) << c.error;
        EXPECT_EQ(static_cast<uint64_t>(made.i64) >> 32, 0x7FF80000u) << c.error;
    }
    RValue_SetUndefined(&cases[2].arguments[2]);
    // A layer id the room does not have is only a line on the output console.
    ConsoleCapture consoles;
    RValue made = CallBuiltin("instance_create_layer", {Number(0), Number(0), Number(12345), Number(0)});
    EXPECT_EQ(made.i32, -4);
    EXPECT_EQ(consoles.Output(), "Specified layer does not exist\n");
}

// The creation struct: members land in the instance between PreCreate and Create (x through its
// setter), and a method bound to the struct is bound to the instance in both places.
TEST(InstanceCommands, TheCreationStructIsAppliedBeforeCreateAndItsMethodsAreBoundToTheInstance) {
    Game game(Code("a_pre", " push.v self.x\n" + PushText("pre x") + " call test_record 2\n popz.v\n") +
              Code("a_create", " push.v self.x\n" + PushText("create x") + " call test_record 2\n popz.v\n"
                                " push.v self.tag\n" + PushText("create tag") + " call test_record 2\n popz.v\n") +
              Code("vtl_Script_whoami", " push.v self.id\n ret.v\n") + "scripts {\n whoami vtl_Script_whoami\n}\n" +
              "object obj_a {\n event 14 0 a_pre\n event 0 0 a_create\n}\nroom \"rm_only\" {\n}\n"
              "gen8 {\n rooms 0\n}\n");
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    RValue structValue{};
    RValue_InitUndefined(&structValue);
    CVObjectBase* creation = JS_NewPlainObject(&structValue);
    GCRootScope keep(creation);
    RValue x = Number(12);
    creation->SetVariable(Variable_FindOrAdd("x"), ARRAY_INDEX_NONE, &x);
    RValue tag = Number(7);
    creation->SetVariable(Variable_FindOrAdd("tag"), ARRAY_INDEX_NONE, &tag);
    RValue method{};
    ASSERT_TRUE(Method_FromFunctionIndex(&method, 100000, creation));
    const int32_t f = Variable_FindOrAdd("f");
    creation->SetVariable(f, ARRAY_INDEX_NONE, &method);

    RValue made = CallBuiltin("instance_create_depth", {Number(1), Number(2), Number(0), Number(0), structValue});
    std::vector<std::string> marks;
    for (const Recorded& r : g_records) marks.push_back(r.arguments.at(0) + " " + r.arguments.at(1));
    EXPECT_EQ(marks, (std::vector<std::string>{"string pre x number 1", "string create x number 12",
                                               "string create tag number 7"}));
    CInstance* instance = Instance_FindById(made.i32);
    ASSERT_NE(instance, nullptr);
    const RValue* own = Variable_OwnSlot(instance, f);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(RValue_Kind(own), KIND_OBJECT);
    auto* copied = static_cast<CScriptRef*>(own->obj);
    EXPECT_NE(copied, static_cast<CScriptRef*>(method.obj)) << "the instance holds a method of its own";
    EXPECT_EQ(copied->m_boundSelf.obj, instance);
    EXPECT_EQ(copied->m_script, static_cast<CScriptRef*>(method.obj)->m_script);
    EXPECT_EQ(static_cast<CScriptRef*>(method.obj)->m_boundSelf.obj, instance) << "the struct's method follows";

    // A fifth argument that is no struct is reported; captured, the instance comes without one.
    EXPECT_NE(RaisedMessage([] { CallBuiltin("instance_create_depth", {Number(0), Number(0), Number(0), Number(0), Number(3)}); })
                  .find("argument 5 needs to be a struct"),
              std::string::npos);
}

TEST(InstanceCommands, DestroyRunsDestroyAndCleanUpOnceAndWithoutTheEventOnlyCleanUp) {
    Game game(kPopulation);
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    RValue first = CallBuiltin("instance_create_depth", {Number(0), Number(0), Number(0), Number(0)});
    RValue second = CallBuiltin("instance_create_depth", {Number(0), Number(0), Number(0), Number(0)});
    CInstance* a = Instance_FindById(first.i32);
    CInstance* b = Instance_FindById(second.i32);
    TakeMarks();
    const std::string idA = std::to_string(a->i_id), idB = std::to_string(b->i_id);
    CallBuiltin("instance_destroy", {Number(a->i_id)});
    CallBuiltin("instance_destroy", {}, a, a);
    Command_InstanceDestroy(a);
    EXPECT_EQ(TakeMarks(), (Marks{"a destroy " + idA, "a clean " + idA}));
    EXPECT_TRUE(a->m_instanceFlags & INSTANCE_DESTROYED);
    EXPECT_EQ(Instance_FindById(a->i_id), a) << "it stays in the lists until the clean-up of destroyed instances";
    CallBuiltin("instance_destroy", {Number(b->i_id), Number(0)});
    EXPECT_EQ(TakeMarks(), (Marks{"a clean " + idB}));
    EXPECT_TRUE(b->m_instanceFlags & INSTANCE_DESTROYED);
    EXPECT_FALSE(b->m_instanceFlags & INSTANCE_DESTROY_STARTED);
    // Self by default; and nothing is found once destroyed.
    RValue third = CallBuiltin("instance_create_depth", {Number(0), Number(0), Number(0), Number(0)});
    CInstance* c = Instance_FindById(third.i32);
    TakeMarks();
    CallBuiltin("instance_destroy", {}, c, c);
    EXPECT_EQ(TakeMarks(), (Marks{"a destroy " + std::to_string(c->i_id), "a clean " + std::to_string(c->i_id)}));
    EXPECT_EQ(CallBuiltin("instance_exists", {Number(0)}).real, 0.0);
    EXPECT_EQ(CallBuiltin("instance_find", {Number(0), Number(0)}).real, -4.0);
    Room_Current()->RemoveDestroyedInstances(true);
    EXPECT_EQ(Instance_FindById(a->i_id), nullptr);
    // Something that is no instance.
    EXPECT_EQ(RaisedMessage([] { Command_InstanceDestroy(nullptr); }), "not an instance");
}

// The session's switches back to no session when a test that drives them ends.
void EndRollbackSession() {
    Run_SetRollbackActive(0);
    Run_SetCurrentFrame(0);
    Run_SetConfirmedFrame(-1);
}

// The frame's clean-up lets go the destroyed instances of both lists: here more than the tree is
// rebuilt past, in the active list, and two that were deactivated after their destruction (as an
// instance that deactivates itself in its Destroy event is), in the inactive list. A clean-up that
// looked at the active list alone would leave those two in the room and the id map.
TEST(InstanceCommands, TheCleanUpLetsGoTheDestroyedInstancesOfBothLists) {
    Game game(kPopulation);
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    std::vector<CInstance*> made;
    for (int i = 0; i < 300; ++i)
        made.push_back(Command_InstanceCreateDepth(0, static_cast<float>(i), 0.0f, 0, nullptr, nullptr));
    std::vector<int32_t> gone;
    for (int i = 0; i < 262; ++i) {
        Command_InstanceDestroy(made[static_cast<size_t>(i)]);
        gone.push_back(made[static_cast<size_t>(i)]->i_id);
    }
    for (int i : {0, 1}) {
        made[static_cast<size_t>(i)]->m_instanceFlags |= INSTANCE_DEACTIVATED;
        Room_Current()->ApplyActivation(made[static_cast<size_t>(i)]);
    }
    TakeMarks();
    ASSERT_EQ(Room_Current()->m_inactive.count, 2);
    const int32_t before = Room_Current()->m_active.count;
    Room_Current()->RemoveDestroyedInstances(false);
    EXPECT_EQ(Room_Current()->m_inactive.count, 0);
    EXPECT_EQ(Room_Current()->m_active.count, before - 260);
    for (int32_t id : gone) EXPECT_EQ(Instance_FindById(id), nullptr) << id;
    EXPECT_EQ(Instance_FindById(made[262]->i_id), made[262]);
    EXPECT_EQ(Object_Find(0)->m_ownInstances.Count(), 38);
}

// While a rollback session drives the frame, destroying an instance it manages only marks it with
// the session's frame; the room's clean-up carries the destruction out (with the Destroy event
// when it was asked for) once the confirmed frame has passed that frame, or at a room change
// once the current frame has. Forced, the destruction happens at once.
TEST(InstanceCommands, ARollbackSessionsDestructionWaitsUntilItsFrameIsConfirmed) {
    Game game(kPopulation);
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    AtScopeEnd endSession(EndRollbackSession);
    std::vector<CInstance*> made;
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
        made.push_back(Instance_FindById(CallBuiltin("instance_create_depth", {Number(0), Number(0), Number(0), Number(0)}).i32));
        made.back()->m_instanceFlags |= INSTANCE_MANAGED;
        ids.push_back(std::to_string(made.back()->i_id));
    }
    const int32_t idA = made[0]->i_id, idB = made[1]->i_id, idC = made[2]->i_id;
    TakeMarks();
    Run_SetRollbackActive(1);
    Run_SetConfirmedFrame(5);
    Run_SetCurrentFrame(10);
    CallBuiltin("instance_destroy", {Number(idA)});
    CallBuiltin("instance_destroy", {Number(idB), Number(0)});
    Run_SetCurrentFrame(11);
    CallBuiltin("instance_destroy", {Number(idC)});
    EXPECT_EQ(TakeMarks(), Marks{}) << "nothing runs yet";
    EXPECT_EQ(made[0]->m_deferredDestroyFrame, 10);
    EXPECT_EQ(made[2]->m_deferredDestroyFrame, 11);
    EXPECT_EQ(CallBuiltin("instance_find", {Number(0), Number(0)}).real, made[3]->i_id) << "marked ones are not live";
    Run_SetCurrentFrame(12);
    CallBuiltin("instance_destroy", {Number(idC)});
    EXPECT_EQ(made[2]->m_deferredDestroyFrame, 11) << "marked once";

    Room_Current()->RemoveDestroyedInstances(false);
    EXPECT_EQ(TakeMarks(), Marks{}) << "frame 5 is confirmed: nothing is due";
    EXPECT_EQ(Instance_FindById(idA), made[0]);
    Run_SetConfirmedFrame(11);
    Room_Current()->RemoveDestroyedInstances(false);
    EXPECT_EQ(TakeMarks(), (Marks{"a destroy " + ids[0], "a clean " + ids[0], "a clean " + ids[1]}));
    EXPECT_EQ(Instance_FindById(idA), nullptr);
    EXPECT_EQ(Instance_FindById(idB), nullptr);
    EXPECT_EQ(Instance_FindById(idC), made[2]) << "stamped 11, not before the confirmed frame";
    Room_Current()->RemoveDestroyedInstances(true);
    EXPECT_EQ(TakeMarks(), (Marks{"a destroy " + ids[2], "a clean " + ids[2]})) << "a room change takes the rest";
    EXPECT_EQ(Instance_FindById(idC), nullptr);
    DestroyInstances(nullptr, nullptr, made[3]->i_id, true, true);
    EXPECT_EQ(TakeMarks(), (Marks{"a destroy " + ids[3], "a clean " + ids[3]})) << "forced: at once";
}

// A forced destruction of an instance whose rollback destruction waits ends the wait: its events
// run once, and the room's clean-up does not carry the waiting one out again.
TEST(InstanceCommands, AForcedDestructionEndsAWaitingOne) {
    Game game(kPopulation);
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    AtScopeEnd endSession(EndRollbackSession);
    CInstance* made =
        Instance_FindById(CallBuiltin("instance_create_depth", {Number(0), Number(0), Number(0), Number(0)}).i32);
    ASSERT_NE(made, nullptr);
    made->m_instanceFlags |= INSTANCE_MANAGED;
    const std::string id = std::to_string(made->i_id);
    TakeMarks();
    Run_SetRollbackActive(1);
    Run_SetCurrentFrame(3);
    CallBuiltin("instance_destroy", {Number(made->i_id)});
    ASSERT_NE(made->m_instanceFlags & INSTANCE_ROLLBACK_DESTROY_PENDING, 0u);
    DestroyInstances(nullptr, nullptr, made->i_id, false, true);
    EXPECT_EQ(TakeMarks(), (Marks{"a clean " + id}));
    EXPECT_EQ(made->m_instanceFlags & INSTANCE_ROLLBACK_DESTROY_PENDING, 0u);
    EXPECT_EQ(Commands_DeferredCount(), 0);
    Run_SetConfirmedFrame(10);
    Room_Current()->RemoveDestroyedInstances(true);
    EXPECT_EQ(TakeMarks(), Marks{}) << "carried out once";
    EXPECT_EQ(Instance_FindById(std::stoi(id)), nullptr);
}

// Destroying a layer destroys the instances on it with their Destroy and CleanUp events; an instance
// on another layer stays.
TEST(InstanceCommands, DestroyingALayerDestroysItsInstancesWithTheirEvents) {
    Game game(kPopulation);
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    CLayer* doomed = Layer_Create(Room_Current(), 10, "doomed");
    CLayer* kept = Layer_Create(Room_Current(), 20, "kept");
    ASSERT_NE(doomed, nullptr);
    const int32_t doomedId = doomed->m_id;
    CInstance* a = Command_InstanceCreateLayer(0, 1.0f, 2.0f, doomedId, nullptr, nullptr);
    CInstance* b = Command_InstanceCreateLayerByName(0, 1.0f, 2.0f, "KEPT", nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->i_depth, 10.0f);
    EXPECT_EQ(b->m_layerId, kept->m_id) << "found without regard to case";
    const std::string id = std::to_string(a->i_id);
    TakeMarks();
    Layer_Destroy(Room_Current(), doomedId);
    EXPECT_EQ(TakeMarks(), (Marks{"a destroy " + id, "a clean " + id}));
    EXPECT_TRUE(a->m_instanceFlags & INSTANCE_DESTROYED);
    EXPECT_EQ(Instance_FindById(a->i_id), nullptr) << "it left the room with its layer";
    EXPECT_EQ(Layer_FindById(Room_Current(), doomedId), nullptr);
    EXPECT_EQ(CallBuiltin("instance_find", {Number(0), Number(0)}).real, b->i_id);
    GC_FreeObject(a, false);
}

TEST(InstanceCommands, FindAndExistsSkipDestroyedInstancesThatStillSitInTheLists) {
    Game game(kPopulation);
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(CallBuiltin("instance_create_depth", {Number(0), Number(0), Number(0), Number(0)}).i32);
    CallBuiltin("instance_destroy", {Number(ids[0])});
    struct Case {
        int32_t target, n;
        double expected;
    };
    for (const Case& c : {Case{0, 0, double(ids[1])}, Case{0, 1, double(ids[2])}, Case{0, 2, -4}, Case{0, -1, -4},
                          Case{-3, 0, double(ids[1])}, Case{ids[2], 0, double(ids[2])}, Case{ids[0], 0, -4},
                          Case{7, 0, -4}})
        EXPECT_EQ(CallBuiltin("instance_find", {Number(c.target), Number(c.n)}).real, c.expected)
            << c.target << " " << c.n;
    EXPECT_EQ(CallBuiltin("instance_exists", {Number(ids[0])}).real, 0.0);
    EXPECT_EQ(CallBuiltin("instance_exists", {Number(ids[1])}).real, 1.0);
    EXPECT_EQ(CallBuiltin("instance_exists", {Number(0)}).real, 1.0);
    EXPECT_EQ(CallBuiltin("instance_exists", {Number(1)}).real, 0.0);
    // instance_id_get counts every instance of the active list, the destroyed one too.
    EXPECT_EQ(CallBuiltin("instance_id_get", {Number(0)}).real, ids[0]);
    EXPECT_EQ(CallBuiltin("instance_id_get", {Number(3)}).real, -4.0);
    EXPECT_EQ(CallBuiltin("instance_id_get", {Number(-1)}).real, -4.0);
}

TEST(InstanceCommands, ChangeRunsTheOldObjectsEndAndTheNewObjectsStartOnlyWithEvents) {
    Game game(kPopulation);
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    CInstance* a = Instance_FindById(CallBuiltin("instance_create_depth", {Number(0), Number(0), Number(0), Number(0)}).i32);
    const std::string id = std::to_string(a->i_id);
    TakeMarks();
    CallBuiltin("instance_change", {Number(0), Number(1)}, a, a);
    EXPECT_EQ(TakeMarks(), Marks{}) << "its own object: nothing, even with events";
    CallBuiltin("instance_change", {Number(2), Number(0)}, a, a);
    EXPECT_EQ(TakeMarks(), Marks{});
    EXPECT_EQ(a->i_objindex, 2);
    CallBuiltin("instance_change", {Number(0), Number(1)}, a, a);
    EXPECT_EQ(TakeMarks(), (Marks{"a pre " + id, "a create " + id})) << "obj_c has no destruction events";
    CallBuiltin("instance_change", {Number(2), Number(1)}, a, a);
    EXPECT_EQ(TakeMarks(), (Marks{"a destroy " + id, "a clean " + id, "c pre " + id, "c create " + id}));
    // Once its destruction has started, only the new object's start runs.
    CallBuiltin("instance_change", {Number(0), Number(0)}, a, a);
    a->m_instanceFlags |= INSTANCE_DESTROY_STARTED;
    CallBuiltin("instance_change", {Number(2), Number(1)}, a, a);
    EXPECT_EQ(TakeMarks(), (Marks{"c pre " + id, "c create " + id}));
    EXPECT_EQ(RaisedMessage([&] { CallBuiltin("instance_change", {Number(42), Number(1)}, a, a); }),
              "Asking to change into non-existing object: 42");
    EXPECT_EQ(RaisedMessage([] { Command_InstanceChange(GlobalObject, 1, true); }), "not an instance");
}

TEST(InstanceCommands, CopyMakesANewInstanceWithTheSourcesStateAndRunsItsCreationOnlyWhenAsked) {
    Game game(kPopulation);
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    CInstance* a = Instance_FindById(CallBuiltin("instance_create_depth", {Number(3), Number(4), Number(0), Number(0)}).i32);
    a->i_hspeed = 2.5f;
    RValue value = Number(9);
    a->SetVariable(Variable_FindOrAdd("tag"), ARRAY_INDEX_NONE, &value);
    TakeMarks();
    const double plain = CallBuiltin("instance_copy", {Number(0)}, a, a).real;
    EXPECT_EQ(TakeMarks(), Marks{});
    CInstance* copy = Instance_FindById(static_cast<int32_t>(plain));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a);
    EXPECT_EQ(copy->i_id, a->i_id + 1);
    EXPECT_EQ(copy->i_x, 3.0f);
    EXPECT_EQ(copy->i_hspeed, 2.5f);
    EXPECT_EQ(Describe(*Variable_OwnSlot(copy, Variable_FindOrAdd("tag"))), "number 9");
    EXPECT_EQ(copy->m_instanceFlags & ~INSTANCE_ON_LAYER, a->m_instanceFlags & ~INSTANCE_ON_LAYER);
    const double withEvents = CallBuiltin("instance_copy", {Number(1)}, a, a).real;
    const std::string id = std::to_string(static_cast<int32_t>(withEvents));
    EXPECT_EQ(TakeMarks(), (Marks{"a pre " + id, "a create " + id}));
    EXPECT_EQ(CallBuiltin("instance_find", {Number(0), Number(2)}).real, withEvents);
}

// The step stops after the phase that asks for another room, and the draw does not run.
TEST(RoomChanges, RoomGotoInBeginStepCutsTheStepAndSkipsTheDraw) {
    Game game(Code("begin", Mark("begin") + Push(1) + Call("room_goto", 1)) + Code("step", Mark("step")) +
              Code("draw", Mark("draw")) + Code("end", Mark("room end")) + Code("start", Mark("room start")) +
              "object obj_a {\n persistent 1\n event 3 1 begin\n event 3 0 step\n event 8 0 draw\n"
              " event 7 5 end\n event 7 4 start\n}\n"
              "room \"rm_a\" {\n instance 0 0 0 100001\n}\nroom \"rm_b\" {\n}\ngen8 {\n rooms 0 1\n}\n");
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    g_records.clear();
    game.Frame();
    EXPECT_EQ(TakeMarks(), (Marks{"begin 100001", "room end 100001", "room start 100001"}));
    EXPECT_EQ(Room_CurrentIndex(), 1);
}

// A room end event's room_goto is forgotten: the room that was asked for starts.
TEST(RoomChanges, RoomGotoInRoomEndIsLost) {
    Game game(Code("end", Mark("room end") + Push(2) + Call("room_goto", 1)) + Code("start", Mark("room start")) +
              "object obj_a {\n persistent 1\n event 7 5 end\n event 7 4 start\n}\n"
              "room \"rm_a\" {\n instance 0 0 0 100001\n}\nroom \"rm_b\" {\n}\nroom \"rm_c\" {\n}\n"
              "gen8 {\n rooms 0 1 2\n}\n");
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    g_records.clear();
    CallBuiltin("room_goto", {Number(1)});
    game.Frame();
    EXPECT_EQ(TakeMarks(), (Marks{"room end 100001", "room start 100001"}));
    EXPECT_EQ(Room_CurrentIndex(), 1);
    EXPECT_EQ(g_Run.PendingRoom, ROOM_NONE);
}

TEST(RoomChanges, TheRoomOrderIsWalkedAndItsEndsAreErrorsThatEndTheGame) {
    Game game("gen8 {\n rooms 2 0 1\n}\nroom \"rm_a\" {\n}\nroom \"rm_b\" {\n}\nroom \"rm_c\" {\n}\n");
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    ASSERT_EQ(Room_CurrentIndex(), 2);
    struct Case {
        const char* name;
        double argument;
        double expected;
    };
    for (const Case& c : {Case{"room_next", 2, 0}, Case{"room_next", 0, 1}, Case{"room_next", 1, -1}, Case{"room_next", 7, -1},
                          Case{"room_previous", 1, 0}, Case{"room_previous", 0, 2}, Case{"room_previous", 2, -1},
                          Case{"room_previous", -3, -1}})
        EXPECT_EQ(CallBuiltin(c.name, {Number(c.argument)}).real, c.expected) << c.name << " " << c.argument;
    CallBuiltin("room_goto_next", {});
    EXPECT_EQ(g_Run.PendingRoom, 0);
    g_Run.PendingRoom = ROOM_NONE;
    EXPECT_EQ(RaisedMessage([] { CallBuiltin("room_goto_previous", {}); }),
              "Moving to previous room before the first room.");
    EXPECT_EQ(g_Run.PendingRoom, ROOM_NONE) << "the error ended the call before it";
    {
        ErrorCaptureScope capture;
        CallBuiltin("room_goto_previous", {});
    }
    EXPECT_EQ(g_Run.PendingRoom, ROOM_EXIT);
    g_Run.PendingRoom = ROOM_NONE;
    CallBuiltin("room_restart", {});
    EXPECT_EQ(g_Run.PendingRoom, 2);
    g_Run.PendingRoom = ROOM_NONE;
    game.Frame();
    g_Run.PendingRoom = ROOM_NONE;
    CallBuiltin("room_goto", {Number(1)});
    game.Frame();
    ASSERT_EQ(Room_CurrentIndex(), 1);
    {
        ErrorCaptureScope capture;
        CallBuiltin("room_goto_next", {});
    }
    EXPECT_EQ(g_Run.PendingRoom, ROOM_EXIT);
    g_Run.PendingRoom = ROOM_NONE;
    EXPECT_EQ(RaisedMessage([] { CallBuiltin("room_goto", {Number(3)}); }), "Unexisting room number: 3");
    EXPECT_EQ(g_Run.PendingRoom, ROOM_EXIT);
    g_Run.PendingRoom = ROOM_NONE;
    CallBuiltin("game_restart", {});
    EXPECT_EQ(g_Run.PendingRoom, ROOM_RESTART);
    g_Run.PendingRoom = ROOM_NONE;
    EXPECT_EQ(CallBuiltin("transition_define", {Number(1), Number(2)}).real, -1.0);
    EXPECT_EQ(CallBuiltin("transition_exists", {Number(1)}).real, -1.0);
}

// A loaded save may leave a transition kind; asking for a room puts it back to 0, but not while
// the game ends or exits, when the request changes nothing.
TEST(RoomChanges, ARoomRequestPutsTheTransitionKindBackUnlessTheGameIsEnding) {
    Game game("gen8 {\n rooms 0 1\n}\nroom \"rm_a\" {\n}\nroom \"rm_b\" {\n}\n");
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    AtScopeEnd putBack([] { g_EngineState.transitionKind = 0; });
    struct Case {
        int32_t pending;
        int32_t transitionAfter;
        int32_t pendingAfter;
    };
    for (const Case& c : {Case{ROOM_NONE, 0, 1}, Case{ROOM_GAME_END, 5, ROOM_GAME_END}, Case{ROOM_EXIT, 5, ROOM_EXIT}}) {
        g_Run.PendingRoom = c.pending;
        g_EngineState.transitionKind = 5;
        ConsoleCapture consoles;
        CallBuiltin("room_goto", {Number(1)});
        EXPECT_EQ(g_EngineState.transitionKind, c.transitionAfter) << c.pending;
        EXPECT_EQ(g_Run.PendingRoom, c.pendingAfter) << c.pending;
    }
    g_Run.PendingRoom = ROOM_NONE;
    g_EngineState.transitionKind = 5;
    CallBuiltin("room_restart", {});
    EXPECT_EQ(g_EngineState.transitionKind, 0) << "the other requests go through room_goto's command";
    g_Run.PendingRoom = ROOM_NONE;
}

// The game-end code list runs once; game_end inside it neither prints nor runs it again.
TEST(GameEndList, RunsOnceWithTheGlobalObjectAndGameEndInsideItDoesNothing) {
    Game game(Code("farewell", " push.v self.marker\n" + PushText("farewell") + " call test_record 2\n popz.v\n" +
                                   Push(5) + Call("game_end", 1)) +
              Code("second", PushText("second") + " call test_record 1\n popz.v\n") +
              Code("init", Push(8) + " pop.v.v global.marker\n") + "glob {\n init\n}\n" +
              "gmen {\n farewell second\n}\nroom \"rm_only\" {\n}\ngen8 {\n rooms 0\n}\n");
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    g_records.clear();
    ConsoleCapture consoles;
    CallBuiltin("game_end", {Number(3)});
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].arguments, (std::vector<std::string>{"string farewell", "number 8"}))
        << "self is the global object";
    EXPECT_EQ(g_records[1].arguments, std::vector<std::string>{"string second"});
    EXPECT_EQ(g_Run.ExitCode, 5) << "the nested call keeps its code";
    EXPECT_EQ(g_Run.PendingRoom, ROOM_GAME_END);
    g_records.clear();
    CallBuiltin("game_end", {});
    EXPECT_TRUE(g_records.empty()) << "the list ran already";
    EXPECT_EQ(g_Run.PendingRoom, ROOM_GAME_END);
    EXPECT_EQ(consoles.Error(), "###game_end###3\n###game_end###5\n");
}

// While a restart the debugger ordered is under way, game_end runs no game-end code and leaves the
// restart pending; the restart arms the debugger's breakpoints again, and game_end works after it.
TEST(GameEndList, DoesNotRunWhileTheDebuggersRestartIsUnderWay) {
    Game game(Code("farewell", PushText("farewell") + " call test_record 1\n popz.v\n") +
              Code("vtl_Script_spot", Push(1) + " popz.v\n") + "scripts {\n spot vtl_Script_spot\n}\n" +
              "gmen {\n farewell\n}\nroom \"rm_only\" {\n}\ngen8 {\n rooms 0\n}\n");
    ASSERT_TRUE(game.Loaded()) << game.Errors();
    uint8_t* spot = game.m_package.ScriptCode("spot")->m_bytecode->m_data;
    Breakpoints_Reset();
    ASSERT_TRUE(Breakpoint_Set(spot, 0, nullptr));
    AtScopeEnd clear([] {
        Breakpoints_RestoreOriginals();
        Breakpoints_Reset();
    });
    auto word = [spot] {
        uint32_t value;
        std::memcpy(&value, spot, sizeof value);
        return value;
    };
    Breakpoints_RestoreOriginals(); // the debugger took its breakpoints out before it asked
    ASSERT_NE(word(), BREAKPOINT_WORD);
    g_records.clear();
    ConsoleCapture consoles;
    Debugger_OrderRestart();
    EXPECT_EQ(g_Run.PendingRoom, ROOM_RESTART);
    CallBuiltin("game_end", {});
    EXPECT_TRUE(g_records.empty()) << "no game-end code meanwhile";
    EXPECT_EQ(g_Run.PendingRoom, ROOM_RESTART);
    game.Frame();
    EXPECT_EQ(word(), BREAKPOINT_WORD) << "armed again by the restart";
    EXPECT_EQ(g_Run.PendingRoom, ROOM_NONE);
    // A restart nobody ordered from the debugger arms nothing.
    Breakpoints_RestoreOriginals();
    CallBuiltin("game_restart", {});
    game.Frame();
    EXPECT_NE(word(), BREAKPOINT_WORD);
    CallBuiltin("game_end", {});
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, std::vector<std::string>{"string farewell"});
    EXPECT_EQ(g_Run.PendingRoom, ROOM_GAME_END);
}

TEST(RunBuiltins, SleepWaitsAtMostThreeSecondsAndTheSchedulerResolutionIsReadBack) {
    LoadedPackage package("");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (double nothing : {0.0, -5.0, std::nan("")}) {
        const int64_t before = Timing_Time();
        CallBuiltin("sleep", {Number(nothing)});
        EXPECT_LT(Timing_Time() - before, 50000) << nothing;
    }
    const int64_t before = Timing_Time();
    CallBuiltin("sleep", {Number(20)});
    EXPECT_GE(Timing_Time() - before, 20000);
    AtScopeEnd putBack([] { SetSchedulerResolution(0); });
    CallBuiltin("scheduler_resolution_set", {Number(0)});
    EXPECT_EQ(CallBuiltin("scheduler_resolution_get", {}).real, -1.0);
    CallBuiltin("scheduler_resolution_set", {Number(4)});
    EXPECT_EQ(CallBuiltin("scheduler_resolution_get", {}).real, GetSchedulerResolution());
    EXPECT_GT(CallBuiltin("scheduler_resolution_get", {}).real, 0.0);
}

// The queries by position, place and distance, the region (de)activation and the changes at a
// point, each case a script run on a caller in a room of sprite boxes (sprite 1: 16 x 16 from the
// instance's position): obj_box (0) at (0, 0) and (50, 0), its child obj_child (1) at (10, 10),
// obj_other (2) at (100, 100), obj_dot (3, no sprite) at (150, 150) and the caller obj_probe (4,
// no sprite) at (190, 190). Each case records what it is asked to, in order, and the destruction
// and creation events record themselves.
struct QueryCase {
    const char* script;
    int32_t self;
    std::string body;
    Marks records;
    std::string error = "";
};

// An argument as the script pushes it: a whole number or a variable.
struct Arg {
    Arg(int value)
        : code(value >= -32768 && value <= 32767 ? Push(value) : " push.i " + std::to_string(value) + "\n conv.i.v\n") {}
    Arg(const char* variable) : code(std::string(" push.v ") + variable + "\n") {}
    std::string code;
};

// The built-in's result left on the stack (arguments pushed last first).
std::string Value(const std::string& name, std::vector<Arg> args) {
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) code += it->code;
    return code + " call " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Record(const std::string& value) { return value + " call test_record 1\n popz.v\n"; }
std::string Do(const std::string& name, std::vector<Arg> args) { return Value(name, std::move(args)) + " popz.v\n"; }
// A new list in self.lst.
const std::string kNewList = " call ds_list_create 0\n pop.v.v self.lst\n";
std::string RecordList(int count) {
    std::string code;
    for (int i = 0; i < count; ++i) code += Record(Value("ds_list_find_value", {"self.lst", i}));
    return code;
}

const std::string kQueryRoom =
    Code("box_create", Mark("box create")) + Code("box_destroy", Mark("box destroy")) +
    Code("other_destroy", Mark("other destroy")) +
    "object obj_box {\n sprite 1\n event 0 0 box_create\n event 1 0 box_destroy\n}\n"
    "object obj_child {\n sprite 1\n parent 0\n}\n"
    "object obj_other {\n sprite 1\n event 1 0 other_destroy\n}\n"
    "object obj_dot {\n}\nobject obj_probe {\n}\n"
    "room \"rm_queries\" {\n instance 0 0 0 100001\n instance 10 10 1 100002\n instance 100 100 2 100003\n"
    " instance 50 0 0 100004\n instance 150 150 3 100005\n instance 190 190 4 100006\n}\n"
    "gen8 {\n rooms 0\n}\n";

const QueryCase kQueryCases[] = {
    {"position_empty", 100006,
     Record(Value("position_empty", {5, 5})) + Record(Value("position_empty", {30, 80})),
     {"number 0", "number 1"}},
    // Children count for their parents; self and other are not resolved; nothing is found off every box.
    {"instance_position", 100006,
     Record(Value("instance_position", {5, 5, 0})) + Record(Value("instance_position", {20, 20, 0})) +
         Record(Value("instance_position", {20, 20, 2})) + Record(Value("instance_position", {105, 105, -3})) +
         Record(Value("instance_position", {105, 105, 100003})) + Record(Value("instance_position", {5, 5, -1})) +
         Record(Value("instance_position", {30, 80, -3})),
     {"number 100001", "number 100002", "number -4", "number 100003", "number 100003", "number -4", "number -4"}},
    // Ordered by distance from the point; the destination is appended to, never cleared.
    {"instance_position_list", 100006,
     kNewList + Do("ds_list_add", {"self.lst", 7}) +
         Record(Value("instance_position_list", {12, 12, -3, "self.lst", 1})) +
         Record(Value("instance_position_list", {105, 105, 0, "self.lst", 0})) +
         Record(Value("ds_list_size", {"self.lst"})) + RecordList(3),
     {"number 2", "number 0", "number 3", "number 7", "number 100002", "number 100001"}},
    {"instance_position_list missing list", 100006, Record(Value("instance_position_list", {12, 12, -3, 99, 1})),
     {}, "Data structure with index does not exist."},
    // By position only; the first in walking order wins a tie; never for an instance id.
    {"instance_nearest and instance_furthest", 100006,
     Record(Value("instance_nearest", {60, 5, 0})) + Record(Value("instance_nearest", {0, 0, 2})) +
         Record(Value("instance_nearest", {0, 0, 100001})) + Record(Value("instance_nearest", {0, 0, 3})) +
         Record(Value("instance_nearest", {25, -100, 0})) + Record(Value("instance_furthest", {0, 0, -3})) +
         Record(Value("instance_furthest", {0, 0, 0})) + Record(Value("instance_nearest", {0, 0, 4})),
     {"number 100004", "number 100003", "number -4", "number 100005", "number 100001", "number 100006",
      "number 100004", "number 100006"}},
    // Self and other count themselves; live instances only.
    {"instance_number", 100006,
     Record(Value("instance_number", {0})) + Record(Value("instance_number", {1})) +
         Record(Value("instance_number", {-3})) + Record(Value("instance_number", {-1})) +
         Record(Value("instance_number", {100003})) + Record(Value("instance_number", {9})) +
         Do("instance_destroy", {100004, 0}) + Do("instance_deactivate_object", {100002}) +
         Record(Value("instance_number", {0})) + Record(Value("instance_number", {-3})),
     {"number 3", "number 1", "number 6", "number 1", "number 1", "number 0", "number 1", "number 4"}},
    // The caller (obj_box at (50, 0)) placed elsewhere; never the caller itself.
    {"instance_place", 100004,
     Record(Value("instance_place", {-10, -10, -3})) + Record(Value("instance_place", {-10, -10, 2})) +
         Record(Value("instance_place", {50, 0, -3})) + Record(Value("instance_place", {95, 95, -3})) + kNewList +
         Record(Value("instance_place_list", {3, 3, 0, "self.lst", 1})) + RecordList(2),
     {"number 100001", "number -4", "number -4", "number 100003", "number 2", "number 100001", "number 100002"}},
    // Self is its own id: an instance meets a point its box holds.
    {"position_meeting", 100001,
     Record(Value("position_meeting", {5, 5, 0})) + Record(Value("position_meeting", {5, 5, 2})) +
         Record(Value("position_meeting", {20, 20, 0})) + Record(Value("position_meeting", {5, 5, -1})) +
         Record(Value("position_meeting", {40, 40, -1})) + Record(Value("position_meeting", {5, 5, -4})) +
         Record(Value("position_meeting", {105, 105, -3})),
     {"bool 1", "bool 0", "bool 1", "bool 1", "bool 0", "bool 0", "bool 1"}},
    // Every live instance at the point, with its events; neither one destroyed without them nor
    // one deactivated in this step (still in the active list) is touched.
    {"position_destroy", 100006,
     Do("instance_destroy", {100004, 0}) + Do("instance_deactivate_object", {100003}) +
         Do("position_destroy", {12, 12}) + Do("position_destroy", {55, 5}) + Do("position_destroy", {105, 105}) +
         Do("position_destroy", {12, 12}) + Do("instance_activate_object", {100003}) +
         Record(Value("instance_position", {12, 12, -3})) + Record(Value("instance_number", {-3})) +
         Record(Value("instance_position", {105, 105, -3})),
     {"box destroy number 100001", "box destroy number 100002", "number -4", "number 3", "number 100003"}},
    // Into another object with or without events; those of that object already stay as they are.
    {"position_change", 100006,
     Do("position_change", {105, 105, 0, 1}) + Do("position_change", {105, 105, 0, 1}) +
         Do("position_change", {5, 5, 2, 0}) + Record(Value("instance_number", {0})) +
         Record(Value("instance_number", {2})),
     {"other destroy number 100003", "box create number 100003", "number 3", "number 1"}},
    {"position_change missing object", 100006, Do("position_change", {5, 5, 99, 1}), {},
     "Asking to change into non-existing object: 99"},
    // Inside: whatever touches or lies in the region; outside: whatever lies entirely beyond it.
    {"instance_deactivate_region inside", 100006,
     Do("instance_deactivate_region", {0, 0, 10, 10, 1, 1}) + Record(Value("instance_number", {0})) +
         Record(Value("instance_number", {-3})),
     {"number 1", "number 4"}},
    {"instance_deactivate_region outside", 100006,
     Do("instance_deactivate_region", {0, 0, 50, 50, 0, 1}) + Record(Value("instance_number", {-3})) +
         Record(Value("instance_number", {0})) + Record(Value("instance_number", {-1})),
     {"number 4", "number 3", "number 1"}},
    {"instance_deactivate_region not notme", 100006,
     Do("instance_deactivate_region", {180, 180, 20, 20, 1, 0}) + Record(Value("instance_number", {-1})),
     {"number 0"}},
    // An instance without a sprite is a point at its position.
    {"instance_activate_region", 100006,
     Do("instance_deactivate_all", {1}) + Do("instance_activate_region", {140, 140, 20, 20, 1}) +
         Record(Value("instance_number", {3})) + Record(Value("instance_number", {-3})) +
         Do("instance_activate_region", {140, 140, 20, 20, 0}) + Record(Value("instance_number", {-3})) +
         Record(Value("instance_number", {2})),
     {"number 1", "number 2", "number 6", "number 1"}},
    {"instance_activate_region by box", 100006,
     Do("instance_deactivate_all", {1}) + Do("instance_activate_region", {14, 14, 1, 1, 1}) +
         Record(Value("instance_number", {0})) + Record(Value("instance_number", {-3})),
     {"number 2", "number 3"}},
};

// Every record as its arguments joined, and forgets them.
Marks TakeRecords() {
    Marks marks;
    for (const Recorded& r : g_records) {
        std::string mark;
        for (const std::string& argument : r.arguments) {
            const bool text = argument.rfind("string ", 0) == 0;
            mark += (mark.empty() ? "" : " ") + (text ? argument.substr(7) : argument);
        }
        marks.push_back(mark);
    }
    g_records.clear();
    return marks;
}

TEST(InstanceQueries, EachCaseFindsChangesOrDestroysWhatItsScriptAsksFor) {
    for (const QueryCase& c : kQueryCases) {
        SCOPED_TRACE(c.script);
        std::string source = kQueryRoom + CollisionSpriteSections() + Code("vtl_Script_query", c.body) + "scripts {\n query vtl_Script_query\n}\n";
        Game game(source);
        ASSERT_TRUE(game.Loaded()) << game.Errors();
        CInstance* self = Instance_FindById(c.self);
        ASSERT_NE(self, nullptr);
        g_records.clear();
        std::string error;
        RValue result{};
        RValue_InitUndefined(&result);
        try {
            Code_Execute(self, self, game.m_package.ScriptCode("query"), &result, false);
        } catch (const CVVTLException& exception) {
            error = exception.Message();
        }
        RValue_SetUndefined(&result);
        EXPECT_EQ(TakeRecords(), c.records);
        if (c.error.empty())
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Without a room every query finds nothing and the commands at a point do nothing.
TEST(InstanceQueries, WithoutARoomNothingIsFound) {
    LoadedPackage package("");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ASSERT_EQ(Room_Current(), nullptr);
    struct Case {
        const char* name;
        std::vector<RValue> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {"position_empty", {Number(0), Number(0)}, "number 1"},
        {"position_meeting", {Number(0), Number(0), Number(-3)}, "bool 0"},
        {"instance_position", {Number(0), Number(0), Number(-3)}, "number -4"},
        {"instance_nearest", {Number(0), Number(0), Number(-3)}, "number -4"},
        {"instance_furthest", {Number(0), Number(0), Number(-3)}, "number -4"},
        {"instance_place", {Number(0), Number(0), Number(-3)}, "number -4"},
        {"instance_number", {Number(-3)}, "number 0"},
        {"position_destroy", {Number(0), Number(0)}, "undefined"},
        {"instance_deactivate_region", {Number(0), Number(0), Number(9), Number(9), Number(1), Number(1)}, "undefined"},
        {"instance_activate_region", {Number(0), Number(0), Number(9), Number(9), Number(1)}, "undefined"},
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(CallBuiltin(c.name, c.arguments)), c.expected) << c.name;
}

} // namespace

