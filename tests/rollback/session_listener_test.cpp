#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text/console.h"
#include "objects/instances/instance.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_package.h"
#include "rollback/session_listener.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/values/ref_array.h"

namespace {

constexpr int32_t kListenerMoverId = 100001; // obj_mover's instance: records Other 77 and 78
constexpr int32_t kListenerInputSize = 4;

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
    // The same, started, whose every frame simulated again differs from its first run: the step
    // moves the mover by a counter the saved state does not hold.
    void StartMismatchingSyncTest() {
        Rollback_InstallDefaultInputs();
        ASSERT_NO_FATAL_FAILURE(StartSyncTest());
        g_outsideCounter = 0;
        Rollback_Globals().simulateFrame = [] { return ListenerStepFrame(true); };
        ASSERT_EQ(Rollback_Globals().session->Poll(), RollbackError::Ok);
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
    ASSERT_NO_FATAL_FAILURE(StartMismatchingSyncTest());
    RollbackGlobals& globals = Rollback_Globals();
    Said();

    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(globals.simulateFrame());

    const std::string said = Said();
    EXPECT_GE(ListenerCountOf(said, "** state summary **"), 2) << said;
    EXPECT_NE(said.find("\n--------------------------\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Instance 0 (obj_mover) diff in i_x: "), std::string::npos) << said;
}

// The report of a mismatch decodes each of its two states once, for the state's summary and for
// the diff alike, and writes a state's bytes a console line's worth at a time, each write within
// the line a console keeps. The mover holds 2,000 arrays, which a decode makes anew. (Each state
// was decoded twice, and its bytes written one a write: some 100,000 writes for this state.)
TEST_F(SessionListenerTest, AMismatchReportDecodesEachStateOnceAndWritesItsBytesInLines) {
    constexpr int32_t kRows = 2000;
    RValue* slot = Instance_FindById(kListenerMoverId)->GetSlot(Variable_FindOrAdd("listener_rows"));
    RefDynamicArrayOfRValue* rows = RefDynamicArray_Create();
    RefDynamicArray_Resize(rows, kRows);
    RValue_SetArray(slot, rows);
    for (int32_t i = 0; i < kRows; ++i) {
        RefDynamicArrayOfRValue* row = RefDynamicArray_Create();
        RefDynamicArray_Resize(row, 1);
        RValue_SetReal(&row->m_items[0], i);
        RValue_SetArray(&rows->m_items[i], row);
    }
    ASSERT_NO_FATAL_FAILURE(StartMismatchingSyncTest());
    RollbackGlobals& globals = Rollback_Globals();
    // The first frame is checked against nothing; the second's load makes the rows anew, and the
    // loads after it keep them.
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(globals.simulateFrame());
    Said();

    // (The collector frees no object while a test runs no frames.)
    const int32_t objects = GC_GetLiveObjectCount();
    ASSERT_TRUE(globals.simulateFrame());
    const int32_t made = GC_GetLiveObjectCount() - objects;
    const std::vector<size_t> writes = m_package->Fixture().Consoles().WriteSizes();
    const std::string said = Said();
    ASSERT_EQ(ListenerCountOf(said, "** state summary **"), 2) << said.substr(0, 2000);
    EXPECT_NE(said.find("Instance 0 (obj_mover) diff in i_x: "), std::string::npos) << said.substr(0, 2000);
    EXPECT_GE(made, 2 * kRows) << "both states decoded";
    EXPECT_LT(made, 3 * kRows) << "each once";
    ASSERT_FALSE(writes.empty());
    EXPECT_LT(*std::max_element(writes.begin(), writes.end()), kConsoleLineBytes);
    EXPECT_LT(writes.size(), said.size() / 1000) << said.size() << " bytes";
    EXPECT_EQ(Rethrown(), "");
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
