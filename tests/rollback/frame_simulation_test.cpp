#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/run/run_state.h"
#include "objects/instances/instance.h"
#include "rollback/frame_driver.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_hooks.h"
#include "rollback/rollback_package.h"
#include "rollback/session_events.h"
#include "rollback/start/session_start.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/gc/object_base.h"
#include "support/saved_floor_hooks.h"

namespace {

constexpr int32_t kSimulatedMoverId = 100001; // obj_mover's instance: records Other 77 and 78

// What the game's step does this frame, and what the room change answers.
struct StepScript {
    bool leave = false;
    bool syncOnFrameRefused = false;
    int32_t room = ROOM_NONE;
    bool roomChangeStops = false;
    int steps = 0;
    int roomChanges = 0;
};
StepScript g_stepScript;

void ScriptedStep(void*) {
    ++g_stepScript.steps;
    Instance_FindById(kSimulatedMoverId)->i_x += 1.0f;
    RollbackGlobals& globals = Rollback_Globals();
    if (g_stepScript.leave) globals.leaveRequested = 1;
    if (g_stepScript.syncOnFrameRefused) globals.syncOnFramePending = 1;
    if (g_stepScript.room != ROOM_NONE) g_Run.PendingRoom = g_stepScript.room;
}

// The game's room change consumes the pending value.
bool ScriptedRoomChange() {
    ++g_stepScript.roomChanges;
    g_Run.PendingRoom = ROOM_NONE;
    return g_stepScript.roomChangeStops;
}

// Only what a simulated frame runs; the driver's pieces are not reached.
constexpr RollbackFrameSteps kScriptedSteps = {
    []() -> void* { return nullptr; }, ScriptedStep, ScriptedRoomChange, nullptr, nullptr, nullptr, nullptr, nullptr};

// A backend whose answers a case sets; it counts the frames advanced.
class ScriptedBackend : public Backend {
public:
    RollbackError syncInput = RollbackError::Ok;
    RollbackError syncOnFrame = RollbackError::Ok;
    int advanced = 0;

    RollbackError AddPlayer(const PlayerRecord*, int32_t*) override { return RollbackError::Ok; }
    RollbackError AddLocalInput(int32_t, const void*, int32_t) override { return RollbackError::Ok; }
    RollbackError SyncInput(void*, int32_t, int32_t* flags) override {
        if (flags != nullptr) *flags = 0;
        return syncInput;
    }
    RollbackError AdvanceFrame() override {
        ++advanced;
        return RollbackError::Ok;
    }
    RollbackError SyncOnFrame() override { return syncOnFrame; }
    int32_t GetConfirmedFrame() override { return 4; }
};

// The package's room with the engine's variables and the scripted frame pieces in place of the
// game's; the pieces before go back at the end.
class FrameSimulation : public RollbackScriptedFrames {
protected:
    FrameSimulation() : RollbackScriptedFrames(&kScriptedSteps) {}
    void SetUp() override {
        RollbackScriptedFrames::SetUp();
        g_stepScript = StepScript{};
    }
    void TearDown() override {
        g_stepScript = StepScript{};
        RollbackScriptedFrames::TearDown();
    }

    // A running one-player game at frame 5 on a scripted backend.
    ScriptedBackend* StartScripted() {
        Rollback_Globals().currentFrame = 5;
        Run_SetCurrentFrame(5);
        return StartOn(std::make_unique<ScriptedBackend>(), true);
    }
};

// Each way a frame ends: whether it advanced, the frame reached, what was printed, whether the
// step and the room change ran and the backend advanced, and what is left pending.
TEST_F(FrameSimulation, EachWayAFrameEnds) {
    struct Case {
        const char* name;
        StepScript script;
        RollbackError syncInput;
        RollbackError syncOnFrame;
        bool advanced;
        int64_t frame;
        std::string said;
        int steps;
        int roomChanges;
        int backendAdvanced;
    };
    const std::string roomStart = "Creating 0 player objects in room.\nIf player objects are created manually, make sure they "
                                  "are managed or multiplayer may not work correctly.\n";
    const Case cases[] = {
        {"plain", {}, RollbackError::Ok, RollbackError::Ok, true, 6, "", 1, 0, 1},
        {"no inputs yet", {}, RollbackError::PredictionThreshold, RollbackError::Ok, false, 5, "", 0, 0, 0},
        {"leave", {.leave = true}, RollbackError::Ok, RollbackError::Ok, false, 5, "", 1, 0, 0},
        {"sync_on_frame refused", {.syncOnFrameRefused = true, .room = 0}, RollbackError::Ok, RollbackError::Ok, false, 5,
         "sync_on_frame called from user, so rerun frame: 5.\n", 1, 0, 0},
        {"room change not synchronised", {.room = 0}, RollbackError::Ok, RollbackError::Unsupported, false, 5,
         "Failed sync_on_frame: 5, skip changing rooms to 0 and rerun the frame.\n", 1, 0, 0},
        {"room change", {.room = 0}, RollbackError::Ok, RollbackError::Ok, true, 6,
         "Success sync_on_frame: 5, change room to 0.\n" + roomStart, 1, 1, 1},
        {"room change stops the game", {.room = 0, .roomChangeStops = true}, RollbackError::Ok, RollbackError::Ok, false, 6,
         "Success sync_on_frame: 5, change room to 0.\n", 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rollback_ResetGlobals();
        g_records.clear();
        ScriptedBackend* backend = StartScripted();
        backend->syncInput = c.syncInput;
        backend->syncOnFrame = c.syncOnFrame;
        g_stepScript = c.script;

        EXPECT_EQ(Rollback_SimulateFrame(), c.advanced);

        const RollbackGlobals& globals = Rollback_Globals();
        EXPECT_EQ(globals.currentFrame, c.frame);
        EXPECT_EQ(Run_GetCurrentFrame(), c.frame);
        EXPECT_EQ(Said(), c.said);
        EXPECT_EQ(g_stepScript.steps, c.steps);
        EXPECT_EQ(g_stepScript.roomChanges, c.roomChanges);
        EXPECT_EQ(backend->advanced, c.backendAdvanced);
        EXPECT_EQ(g_Run.PendingRoom, ROOM_NONE) << "a room change is made or dropped";
        EXPECT_EQ(globals.syncOnFramePending, 0);
        if (c.frame == 6) {
            EXPECT_EQ(Run_GetConfirmedFrame(), 4) << "the session's confirmed frame";
        }
    }
}

// The room the simulation enters gets the rollback start event with first_start false.
TEST_F(FrameSimulation, ANewRoomGetsTheStartEvent) {
    StartScripted();
    g_stepScript.room = 0;
    ASSERT_TRUE(Rollback_SimulateFrame());
    const RollbackGlobals& globals = Rollback_Globals();
    EXPECT_EQ(globals.eventId, 0);
    ASSERT_NE(globals.eventParam, nullptr);
    const RValue* first = globals.eventParam->FindMemberByName("first_start");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Describe(*first), "bool 0");
    const RValue* players = globals.eventParam->FindMemberByName("num_players");
    ASSERT_NE(players, nullptr);
    EXPECT_EQ(Describe(*players), "number 1");
    int starts = 0;
    for (const Recorded& r : g_records)
        if (!r.arguments.empty() && r.arguments[0] == "string start") ++starts;
    EXPECT_EQ(starts, 1);
}

// Without a session nothing runs.
TEST_F(FrameSimulation, NoSessionNoFrame) {
    EXPECT_FALSE(Rollback_SimulateFrame());
    EXPECT_EQ(g_stepScript.steps, 0);
    // Nor with a session while the game's frame pieces are not installed.
    StartScripted();
    RollbackHooks_Reset();
    EXPECT_FALSE(Rollback_SimulateFrame());
    EXPECT_EQ(Rollback_Globals().currentFrame, 5);
}

// A two-player sync test whose session simulates frames again through the listener: the same step
// re-simulates to the same state, so only the first state's summary is printed.
TEST_F(FrameSimulation, ASyncTestSimulatesFramesAgain) {
    Rollback_InstallDefaultInputs();
    RollbackGlobals& globals = Rollback_Globals();
    ASSERT_EQ(Rollback_StartSession({RollbackSessionKind::SyncTest, 2, Rollback_GetInputSize(), "debug"}),
              RollbackError::Ok);
    ASSERT_EQ(globals.simulateFrame, &Rollback_SimulateFrame) << "the session re-simulates with the game's frames";
    ASSERT_EQ(globals.session->Poll(), RollbackError::Ok);
    Said();
    const float startX = Instance_FindById(kSimulatedMoverId)->i_x;

    for (int frame = 0; frame < 10; ++frame) {
        ASSERT_EQ(globals.session->AddLocalInput(0, "\0\0", Rollback_GetInputSize()), RollbackError::Ok);
        ASSERT_TRUE(Rollback_SimulateFrame());
    }

    EXPECT_EQ(globals.currentFrame, 10);
    EXPECT_EQ(Instance_FindById(kSimulatedMoverId)->i_x, startX + 10.0f);
    EXPECT_GT(g_stepScript.steps, 10) << "frames were simulated again";
    const std::string said = Said();
    EXPECT_EQ(said.find("diff"), std::string::npos) << said;
}

// Three players of a sync test, whose session loads the frame before and simulates it again after
// every frame: player 2 disconnects before frame 6 (the session's event, raised between frames as
// a networked backend raises it) and its object is marked for the deferred destruction from frame
// 6. The states saved before then hold the object alive; every frame 6 simulated again from them
// marks it again, as the first run did, so it never comes back and the frames simulated again
// agree with the first run. Once the frame is confirmed the destruction is carried out.
TEST_F(FrameSimulation, ADisconnectedPlayersObjectStaysGoneThroughRollbacks) {
    Rollback_InstallDefaultInputs();
    RollbackGlobals& globals = Rollback_Globals();
    globals.playerObjectIndex = 3; // obj_player
    ASSERT_EQ(Rollback_StartSession({RollbackSessionKind::SyncTest, 3, Rollback_GetInputSize(), "debug"}),
              RollbackError::Ok);
    ASSERT_EQ(globals.session->Poll(), RollbackError::Ok);
    ASSERT_EQ(globals.playerObjects.size(), 3u);
    const std::map<int32_t, int32_t> objects = globals.playerObjects;
    const auto simulate = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            ASSERT_EQ(globals.session->AddLocalInput(0, "\0\0", Rollback_GetInputSize()), RollbackError::Ok);
            ASSERT_TRUE(Rollback_SimulateFrame());
        }
    };
    simulate(6);
    ASSERT_EQ(globals.currentFrame, 6);
    Said();

    SessionEvent disconnected{};
    disconnected.code = SessionEventCode::DisconnectedFromPeer;
    disconnected.u.peer.player = 2;
    Rollback_HandleSessionEvent(disconnected);
    const int stepsBefore = g_stepScript.steps;
    simulate(10);

    EXPECT_GT(g_stepScript.steps, stepsBefore + 10) << "frames were simulated again";
    const std::string said = Said();
    EXPECT_EQ(said.find("diff"), std::string::npos) << said;
    CInstance* gone = Instance_FindById(objects.at(2));
    ASSERT_NE(gone, nullptr);
    EXPECT_FALSE(Instance_IsLive(gone)) << "the rollbacks brought the object back";
    EXPECT_NE(gone->m_instanceFlags & INSTANCE_ROLLBACK_DESTROY_PENDING, 0u);
    EXPECT_EQ(gone->m_deferredDestroyFrame, 6);
    for (const int32_t player : {0, 1}) {
        const CInstance* kept = Instance_FindById(objects.at(player));
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(Instance_IsLive(kept)) << player;
    }

    Room_Current()->RemoveDestroyedInstances(false);
    EXPECT_EQ(Instance_FindById(objects.at(2)), nullptr) << "carried out once its frame is confirmed";
    EXPECT_NE(Instance_FindById(objects.at(0)), nullptr);
}

} // namespace
