#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "objects/instances/instance.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_package.h"
#include "rollback/session_listener.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr int32_t kListenerMoverId = 100001; // obj_mover's instance: records Other 77 and 78
constexpr int32_t kListenerInputSize = 4;

class SessionListenerTest : public RollbackGamePackage {
protected:
    // A one-player sync test on the game's listener, as the game side keeps it.
    void StartSyncTest() {
        RollbackGlobals& globals = Rollback_Globals();
        globals.numPlayers = 1;
        globals.syncTest = 1;
        globals.localPlayerId = 0;
        globals.session = std::make_unique<RollbackSession>();
        ASSERT_EQ(globals.session->StartSyncTest(Rollback_GetSessionListener(), "listener", 1, kListenerInputSize),
                  RollbackError::Ok);
        const PlayerRecord player{PlayerType::Local, 1, 0, 0};
        int32_t handle = -1;
        ASSERT_EQ(globals.session->AddPlayer(&player, &handle), RollbackError::Ok);
    }

    // What Rollback_RethrowListenerError raises ("" when nothing).
    static std::string Rethrown() {
        try {
            Rollback_RethrowListenerError();
        } catch (const CVVTLException& error) {
            return error.Message();
        }
        return "";
    }
};

int g_outsideCounter = 0;

// One frame as a driver simulates it: the session's inputs, the step (the mover moves; with
// `outside` it moves by a counter the saved state does not hold), the frame advanced.
bool ListenerStepFrame(bool outside) {
    RollbackGlobals& globals = Rollback_Globals();
    uint8_t inputs[kListenerInputSize] = {};
    int32_t flags = 0;
    if (globals.session->SyncInput(inputs, kListenerInputSize, &flags) != RollbackError::Ok) return false;
    Instance_FindById(kListenerMoverId)->i_x += outside ? static_cast<float>(++g_outsideCounter) : 1.0f;
    globals.currentFrame += 1;
    Run_SetCurrentFrame(globals.currentFrame);
    globals.session->AdvanceFrame();
    return true;
}

int ListenerCountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A sync test on the listener: the first poll starts the game through OnEvent, every frame is
// saved, loaded and simulated again through it, and a step that only reads the saved state
// re-simulates to the same state (nothing but the first state's summary is printed).
TEST_F(SessionListenerTest, ASyncTestRunsOnTheListener) {
    RollbackGlobals& globals = Rollback_Globals();
    Rollback_InstallDefaultInputs();
    StartSyncTest();
    globals.simulateFrame = [] { return ListenerStepFrame(false); };
    const float startX = Instance_FindById(kListenerMoverId)->i_x;

    ASSERT_EQ(globals.session->Poll(), RollbackError::Ok);
    EXPECT_EQ(globals.gameRunning, 1);
    EXPECT_EQ(globals.eventId, 0);
    EXPECT_EQ(Said(), "Game is running! You are player 0.\nCreating 1 player objects in room.\n"
                      "If player objects are created manually, make sure they are managed or multiplayer may not "
                      "work correctly.\n");
    for (int frame = 0; frame < 6; ++frame) {
        ASSERT_EQ(globals.session->AddLocalInput(0, "\1\0\0\0", kListenerInputSize), RollbackError::Ok);
        ASSERT_TRUE(globals.simulateFrame());
        ASSERT_EQ(globals.session->Poll(), RollbackError::Ok);
    }

    EXPECT_EQ(globals.currentFrame, 6);
    EXPECT_EQ(Instance_FindById(kListenerMoverId)->i_x, startX + 6.0f);
    const std::string said = Said();
    EXPECT_EQ(said.rfind("--------------------------\n** state summary **\ncurrent frame: 0\n", 0), 0u) << said;
    EXPECT_EQ(ListenerCountOf(said, "** state summary **"), 1) << said;
    EXPECT_EQ(Rethrown(), "");
}

// A step that draws on state the blob does not hold re-simulates differently: the listener prints
// both states with their bytes and the diff naming the field.
TEST_F(SessionListenerTest, AMismatchIsLoggedAndCompared) {
    RollbackGlobals& globals = Rollback_Globals();
    Rollback_InstallDefaultInputs();
    StartSyncTest();
    g_outsideCounter = 0;
    globals.simulateFrame = [] { return ListenerStepFrame(true); };
    ASSERT_EQ(globals.session->Poll(), RollbackError::Ok);
    Said();

    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(globals.simulateFrame());

    const std::string said = Said();
    EXPECT_GE(ListenerCountOf(said, "** state summary **"), 2) << said;
    EXPECT_NE(said.find("\n--------------------------\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Instance 0 (obj_mover) diff in i_x: "), std::string::npos) << said;
}

// Script errors stop at the listener: the call answers as the table says, the first error is kept
// and raised again once, later ones are dropped.
TEST_F(SessionListenerTest, ScriptErrorsStopAtTheListener) {
    RollbackGlobals& globals = Rollback_Globals();
    SessionListener* listener = Rollback_GetSessionListener();

    // Nothing to simulate with: the frame does not advance, and no error.
    EXPECT_FALSE(listener->AdvanceFrame());
    EXPECT_EQ(Rethrown(), "");

    globals.simulateFrame = [] {
        ReportRuntimeError("step failed");
        return true;
    };
    EXPECT_FALSE(listener->AdvanceFrame());
    globals.simulateFrame = [] {
        ReportRuntimeError("second failure");
        return true;
    };
    EXPECT_FALSE(listener->AdvanceFrame());
    EXPECT_NE(Rethrown().find("step failed"), std::string::npos);
    EXPECT_EQ(Rethrown(), "") << "raised once";

    // A state cut short.
    const uint8_t shortBlob[4] = {};
    const int32_t ids[1] = {0};
    EXPECT_FALSE(listener->LoadState(shortBlob, 4, ids));
    EXPECT_NE(Rethrown().find("Rollback state ends before its last record"), std::string::npos);

    // The running event of a networked game whose local player has no record: the player object's
    // error is kept and the event still answers true.
    globals.numPlayers = 2;
    globals.localPlayerId = 0;
    globals.playerObjectIndex = 3;
    Rollback_InstallDefaultInputs();
    SessionEvent running;
    std::memset(&running, 0, sizeof running);
    running.code = SessionEventCode::Running;
    EXPECT_TRUE(listener->OnEvent(running));
    EXPECT_NE(Rethrown().find("No information about player_id 0."), std::string::npos);

    // The reset drops a kept error.
    EXPECT_FALSE(listener->LoadState(shortBlob, 4, ids));
    Rollback_ResetGlobals();
    EXPECT_EQ(Rethrown(), "");
}

// The fixed answers: printing a state is false, comparing true; the start waits for avatars.
TEST_F(SessionListenerTest, FixedAnswersAndTheStartCheck) {
    RollbackGlobals& globals = Rollback_Globals();
    SessionListener* listener = Rollback_GetSessionListener();
    uint8_t* blob = nullptr;
    int32_t size = 0;
    int32_t* ids = nullptr;
    int32_t idCount = 0;
    globals.currentFrame = 3;
    ASSERT_TRUE(listener->SaveState(&blob, &size, &ids, &idCount));
    EXPECT_EQ(Said(), "") << "only the first state is printed";

    EXPECT_FALSE(listener->LogState("state-original.log", blob, size));
    const std::string logged = Said();
    EXPECT_NE(logged.find("current frame: 3"), std::string::npos) << logged;
    EXPECT_NE(logged.find("03 00 00 00 00 00 00 00 "), std::string::npos) << logged;
    EXPECT_TRUE(listener->CompareStates(blob, static_cast<uint32_t>(size), blob, size));

    globals.currentFrame = 9;
    EXPECT_TRUE(listener->LoadState(blob, size, ids));
    EXPECT_EQ(globals.currentFrame, 3);
    listener->FreeState(blob);
    listener->FreeState(ids);

    EXPECT_TRUE(listener->MayStartRunning());
    globals.playerObjects[0] = -1;
    EXPECT_FALSE(listener->MayStartRunning()) << "a player without a record";
    EXPECT_EQ(Rethrown(), "");
}

} // namespace
