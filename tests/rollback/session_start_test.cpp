#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/run/run_state.h"
#include "rollback/core/single_player_backend.h"
#include "rollback/core/sync_test_backend.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_package.h"
#include "rollback/session_start.h"

namespace {

// The package's room (the running event needs one); rollback-active goes off again at the end.
class SessionStart : public RollbackGamePackage {
protected:
    void SetUp() override {
        RollbackGamePackage::SetUp();
        Run_SetRollbackActive(0);
    }
    void TearDown() override {
        Run_SetRollbackActive(0);
        RollbackGamePackage::TearDown();
    }
};

// Each record as "name/guest".
std::string StartedRecords() {
    std::string text;
    for (const auto& [index, info] : Rollback_Globals().playerInfo)
        text += std::to_string(index) + ":" + info.name + "/" + std::to_string(info.guest) + " ";
    return text;
}

// Every kind and size a game starts: the backend, the players' records, the counters and
// rollback-active.
TEST_F(SessionStart, EachKindMakesItsSessionAndRecords) {
    struct Case {
        RollbackSessionKind kind;
        int32_t players;
        const char* records;
        bool syncTestBackend;
        int32_t rollbackActive;
    };
    const Case cases[] = {
        {RollbackSessionKind::SyncTest, 1, "0:player 0/0 ", true, 1},
        {RollbackSessionKind::SyncTest, 2, "0:player 0/0 1:player 1/1 ", true, 1},
        {RollbackSessionKind::SyncTest, 4, "0:player 0/0 1:player 1/1 2:player 2/1 3:player 3/1 ", true, 1},
        {RollbackSessionKind::OnePlayer, 1, "0:player 0/0 ", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + (c.syncTestBackend ? " sync test" : " one player"));
        Rollback_ResetGlobals();
        Run_SetRollbackActive(0);
        Rollback_InstallDefaultInputs();
        const RollbackSessionSetup setup{c.kind, c.players, Rollback_GetInputSize(), "arena"};
        ASSERT_EQ(Rollback_StartSession(setup), RollbackError::Ok);
        RollbackGlobals& globals = Rollback_Globals();
        ASSERT_NE(globals.session, nullptr);
        Backend* backend = globals.session->GetBackend();
        EXPECT_EQ(dynamic_cast<SyncTestBackend*>(backend) != nullptr, c.syncTestBackend);
        EXPECT_EQ(dynamic_cast<SinglePlayerBackend*>(backend) != nullptr, !c.syncTestBackend);
        EXPECT_EQ(StartedRecords(), c.records);
        EXPECT_EQ(globals.numPlayers, c.players);
        EXPECT_EQ(globals.syncTest, c.syncTestBackend ? 1 : 0);
        EXPECT_EQ(globals.localPlayerId, 0);
        EXPECT_EQ(Run_IsRollbackActive(), c.rollbackActive);
        EXPECT_EQ(globals.gameRunning, 0) << "running waits for the session's first poll";

        // The first poll starts the game through the game's listener.
        ASSERT_EQ(globals.session->Poll(), RollbackError::Ok);
        EXPECT_EQ(globals.gameRunning, 1);
        EXPECT_EQ(Said().rfind("Game is running! You are player 0.\n", 0), 0u);
    }
}

// A sync test takes the game's random-input setting: the other players' inputs are random bytes
// while it is on and stay empty while it is off.
TEST_F(SessionStart, ASyncTestTakesTheRandomInputSetting) {
    for (const uint8_t random : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(random);
        Rollback_ResetGlobals();
        Rollback_Globals().useRandomInput = random;
        const int32_t inputSize = 8;
        ASSERT_EQ(Rollback_StartSession({RollbackSessionKind::SyncTest, 2, inputSize, "debug"}), RollbackError::Ok);
        RollbackSession& session = *Rollback_Globals().session;
        ASSERT_EQ(session.Poll(), RollbackError::Ok);
        std::srand(7);
        std::vector<uint8_t> inputs(2 * inputSize, 0);
        int32_t flags = -1;
        ASSERT_EQ(session.SyncInput(inputs.data(), static_cast<int32_t>(inputs.size()), &flags), RollbackError::Ok);
        const std::vector<uint8_t> second(inputs.begin() + inputSize, inputs.end());
        EXPECT_EQ(second == std::vector<uint8_t>(inputSize, 0), random == 0);
        Said();
    }
}

// A session that cannot start leaves no session, no records and the counters as they were.
TEST_F(SessionStart, ASessionThatCannotStartMakesNothing) {
    struct Case {
        RollbackSessionKind kind;
        int32_t players;
        RollbackError answer;
    };
    const Case cases[] = {
        {RollbackSessionKind::OnePlayer, 2, RollbackError::Unsupported},
        {RollbackSessionKind::SyncTest, 0, RollbackError::InvalidRequest},
        {RollbackSessionKind::OnePlayer, -1, RollbackError::InvalidRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        Rollback_ResetGlobals();
        EXPECT_EQ(Rollback_StartSession({c.kind, c.players, 2, "debug"}), c.answer);
        const RollbackGlobals& globals = Rollback_Globals();
        EXPECT_TRUE(globals.session == nullptr || globals.session->GetBackend() == nullptr);
        EXPECT_TRUE(globals.playerInfo.empty());
        EXPECT_EQ(globals.numPlayers, 0);
        EXPECT_EQ(globals.localPlayerId, -1);
        EXPECT_EQ(Run_IsRollbackActive(), 0);
    }
}

} // namespace
