#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/run/run_state.h"
#include "rollback/backends/p2p_backend.h"
#include "rollback/backends/single_player_backend.h"
#include "rollback/backends/spectator_backend.h"
#include "rollback/backends/sync_test_backend.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_package.h"
#include "rollback/start/game_start.h"
#include "rollback/start/rollback_test_seam.h"
#include "rollback/start/session_start.h"
#include "script/calls/variable_names.h"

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

// A direct setup: every player goes to the peer-to-peer backend with its address (the local one
// with the input delay), every player gets a record, and this machine is the local player.
TEST_F(SessionStart, ADirectSetupAddsEveryPlayerWithItsAddress) {
    for (const int32_t local : {1, 3}) {
        SCOPED_TRACE(local);
        Rollback_ResetGlobals();
        Run_SetRollbackActive(0);
        RollbackSessionSetup setup{RollbackSessionKind::Direct, 3, 2, "arena"};
        for (int32_t number = 1; number <= 3; ++number)
            setup.players.push_back({number, "127.0.0.1", static_cast<uint16_t>(9 + number), number == local});
        setup.frameDelay = 3;
        setup.spectators = {{0, "127.0.0.1", 20, false}, {0, "127.0.0.1", 21, false}};
        ASSERT_EQ(Rollback_StartSession(setup), RollbackError::Ok);
        RollbackGlobals& globals = Rollback_Globals();
        auto* backend = dynamic_cast<Peer2PeerBackend*>(globals.session->GetBackend());
        ASSERT_NE(backend, nullptr);
        EXPECT_EQ(globals.localPlayerId, local - 1);
        EXPECT_EQ(globals.numPlayers, 3);
        EXPECT_EQ(globals.syncTest, 0);
        EXPECT_EQ(StartedRecords(), "0:player 0/0 1:player 1/1 2:player 2/1 ");
        EXPECT_EQ(Run_IsRollbackActive(), 1) << "a networked game rolls back";
        for (int32_t queue = 0; queue < 3; ++queue) {
            EXPECT_EQ(backend->Endpoint(queue).IsInitialized(), queue != local - 1) << queue;
            EXPECT_EQ(backend->FrameDelay(queue), queue == local - 1 ? 3 : 0) << queue;
        }
        EXPECT_EQ(backend->NumSpectators(), 2);
        EXPECT_TRUE(backend->Synchronizing());
    }
}

// A spectator has no player here: every player gets a record, nobody is local, and the frames
// never roll back.
TEST_F(SessionStart, ASpectatingSetupFollowsTheHost) {
    RollbackSessionSetup setup{RollbackSessionKind::Spectating, 2, 2, "arena"};
    setup.hostAddress = "127.0.0.1";
    setup.hostPort = 9;
    ASSERT_EQ(Rollback_StartSession(setup), RollbackError::Ok);
    RollbackGlobals& globals = Rollback_Globals();
    auto* backend = dynamic_cast<SpectatorBackend*>(globals.session->GetBackend());
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(backend->Synchronizing());
    EXPECT_EQ(globals.localPlayerId, -1);
    EXPECT_EQ(globals.numPlayers, 2);
    EXPECT_EQ(StartedRecords(), "0:player 0/0 1:player 1/1 ");
    EXPECT_EQ(Run_IsRollbackActive(), 0);
}

// Direct setups whose players do not make up the session start nothing.
TEST_F(SessionStart, ADirectSetupWithoutItsPlayersMakesNothing) {
    struct Case {
        const char* what;
        std::vector<RollbackSetupPlayer> players;
        std::vector<RollbackSetupPlayer> spectators;
    };
    const Case cases[] = {
        {"no local player", {{1, "127.0.0.1", 10, false}, {2, "127.0.0.1", 11, false}}, {}},
        {"two local players", {{1, "127.0.0.1", 10, true}, {2, "127.0.0.1", 11, true}}, {}},
        {"a number twice", {{1, "127.0.0.1", 10, true}, {1, "127.0.0.1", 11, false}}, {}},
        {"a number outside", {{1, "127.0.0.1", 10, true}, {3, "127.0.0.1", 11, false}}, {}},
        {"a player missing", {{1, "127.0.0.1", 10, true}}, {}},
        {"an address that does not parse", {{1, "127.0.0.1", 10, true}, {2, "", 11, false}}, {}},
        {"a spectator's address that does not parse",
         {{1, "127.0.0.1", 10, true}, {2, "127.0.0.1", 11, false}},
         {{0, "no\nhost", 12, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rollback_ResetGlobals();
        RollbackSessionSetup setup{RollbackSessionKind::Direct, 2, 2, "debug"};
        setup.players = c.players;
        setup.spectators = c.spectators;
        EXPECT_EQ(Rollback_StartSession(setup), RollbackError::InvalidRequest);
        const RollbackGlobals& globals = Rollback_Globals();
        EXPECT_TRUE(globals.session == nullptr || globals.session->GetBackend() == nullptr);
        EXPECT_TRUE(globals.playerInfo.empty());
        EXPECT_EQ(Run_IsRollbackActive(), 0);
    }
}

// rollback_create_game builds a one-player setup; only an installed seam turns it into a
// networked one.
void TwoDirectPlayers(RollbackSessionSetup* setup) {
    setup->kind = RollbackSessionKind::Direct;
    setup->numPlayers = 2;
    setup->players = {{1, "127.0.0.1", 0, true}, {2, "127.0.0.1", 9, false}};
}

TEST_F(SessionStart, OnlyTheTestSeamMakesACreatedGameNetworked) {
    ASSERT_EQ(RollbackTestSeam_Get(), nullptr) << "nothing installs the seam but a test program";
    Rollback_CreateGame(nullptr, 1, false);
    EXPECT_NE(dynamic_cast<SinglePlayerBackend*>(Rollback_Globals().session->GetBackend()), nullptr);

    Rollback_ResetGlobals();
    RollbackTestSeam seam;
    seam.overrideSetup = TwoDirectPlayers;
    RollbackTestSeam_Install(&seam);
    Rollback_CreateGame(nullptr, 1, false);
    RollbackTestSeam_Install(nullptr);
    EXPECT_NE(dynamic_cast<Peer2PeerBackend*>(Rollback_Globals().session->GetBackend()), nullptr);
    EXPECT_EQ(Rollback_Globals().numPlayers, 2);
    Said();
}

// The members the session's events and player objects carry are named as the session starts,
// before any event could name one first: "timeout", which only an interrupted connection's event
// carries, has its number from the start on every peer.
TEST_F(SessionStart, TheSessionsMemberNamesAreNumberedAsItStarts) {
    EXPECT_EQ(Variable_FindExistingId("timeout"), -1) << "the package does not name it";
    ASSERT_EQ(Rollback_StartSession({RollbackSessionKind::OnePlayer, 1, 2, "debug"}), RollbackError::Ok);
    for (const char* name : {"player_id", "count", "total", "timeout", "num_players", "first_start", "player_name",
                             "player_local", "player_avatar_url", "player_avatar_sprite", "player_type",
                             "player_user_id"})
        EXPECT_NE(Variable_FindExistingId(name), -1) << name;
    Said();
}

} // namespace
