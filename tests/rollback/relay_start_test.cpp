// A game that starts its session through a relay: the game side with its own listener and a toy
// peer, both through the tests' relay server, in one process on the core's manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "foundation/run/run_state.h"
#include "rollback/backends/p2p_backend.h"
#include "rollback/core/rollback_clock.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_package.h"
#include "rollback/rollback_registrars.h"
#include "rollback/start/session_start.h"
#include "rollback/toy_game.h"
#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"
#include "support/captured_output.h"
#include "support/test_relay.h"

namespace {

constexpr uint32_t kGameRelaySession = 0x51u;

// The other player: a toy game with a relay session of its own.
struct RoomToy : ToyGame {
    RollbackSession owner;
    RoomToy(int32_t roomSize, int32_t inputSize, uint16_t relayPort) : ToyGame(roomSize, inputSize) {
        EXPECT_EQ(owner.StartRelaySession(this, "toy", inputSize, kGameRelaySession, "127.0.0.1", relayPort, 0, nullptr),
                  RollbackError::Ok);
        owner.SetDisconnectTimeout(0);
        session = &owner;
    }
    Peer2PeerBackend& Backend() { return *static_cast<Peer2PeerBackend*>(owner.GetBackend()); }
};

class RelayStart : public RollbackGamePackage {
protected:
    void SetUp() override {
        RollbackGamePackage::SetUp();
        int32_t index;
        if (!Function_Find("rollback_start_game", &index)) RegisterRollbackFunctions();
        Run_SetRollbackActive(0);
        Rollback_SetManualClock(800000);
        Rollback_InstallDefaultInputs();
    }
    void TearDown() override {
        Rollback_UseSystemClock();
        Run_SetRollbackActive(0);
        RollbackGamePackage::TearDown();
    }

    static RollbackSessionSetup RelaySetup(uint16_t relayPort, const std::string& token = "") {
        RollbackSessionSetup setup;
        setup.kind = RollbackSessionKind::Relay;
        setup.numPlayers = 4; // not the relay's room size, which wins
        setup.inputSize = Rollback_GetInputSize();
        setup.gameName = "arena";
        setup.sessionValue = kGameRelaySession;
        setup.relayAddress = "127.0.0.1";
        setup.relayPort = relayPort;
        setup.userValue = 12;
        setup.userToken = token;
        return setup;
    }
    static Peer2PeerBackend& GameBackend() {
        return *static_cast<Peer2PeerBackend*>(Rollback_Globals().session->GetBackend());
    }
    // Polls the game's session and the toys, 5 ms of the manual clock a round, until `done`.
    static bool PumpUntil(const std::vector<RoomToy*>& toys, const std::function<bool()>& done) {
        for (int round = 0; round < 4000; round++) {
            Rollback_AdvanceManualClock(5);
            Rollback_Globals().session->Poll();
            for (RoomToy* toy : toys) toy->owner.Poll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static std::string Records() {
        std::string text;
        for (const auto& [index, info] : Rollback_Globals().playerInfo)
            text += std::to_string(index) + ":" + info.name + "/" + std::to_string(info.guest) + " ";
        return text;
    }
};

// The relay's placement makes a record for every room player (without them the game would never
// be allowed to start), and the full room starts.
TEST_F(RelayStart, ThePlacementMakesEveryRoomPlayersRecordAndTheRoomStarts) {
    TestRelay relay(2);
    ASSERT_EQ(Rollback_StartSession(RelaySetup(relay.Port())), RollbackError::Ok);
    RollbackGlobals& globals = Rollback_Globals();
    ASSERT_NE(GameBackend().Relay(), nullptr);
    EXPECT_EQ(globals.numPlayers, 0);
    EXPECT_EQ(globals.localPlayerId, -1);
    EXPECT_TRUE(globals.playerInfo.empty());
    EXPECT_EQ(Run_IsRollbackActive(), 1);
    ASSERT_TRUE(PumpUntil({}, [&] { return relay.Players() == 1; }));
    RoomToy toy(2, Rollback_GetInputSize(), relay.Port());
    ASSERT_TRUE(PumpUntil({&toy}, [&] { return globals.gameRunning == 1 && !toy.Backend().Synchronizing(); }));
    EXPECT_EQ(Records(), "0:player 0/0 1:player 1/1 ");
    EXPECT_EQ(globals.numPlayers, 2);
    EXPECT_EQ(globals.localPlayerId, 0);
    const std::string said = Said();
    EXPECT_NE(said.find("Server says you are player 0 of total 2 players.\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Game is running! You are player 0.\n"), std::string::npos) << said;
    EXPECT_EQ(relay.Tokens().at(0), (std::array<uint8_t, 16>{})) << "no token: zeros";
}

// rollback_start_game asks the relay to start the players that came: in a room of three that two
// reach, the third is disconnected and the game runs.
TEST_F(RelayStart, RollbackStartGameAsksTheRelayToStartThePlayersThatCame) {
    TestRelay relay(3);
    ASSERT_EQ(Rollback_StartSession(RelaySetup(relay.Port())), RollbackError::Ok);
    ASSERT_TRUE(PumpUntil({}, [&] { return relay.Players() == 1; }));
    RoomToy toy(3, Rollback_GetInputSize(), relay.Port());
    ASSERT_TRUE(PumpUntil({&toy}, [&] {
        return GameBackend().NumPlayers() == 3 && GameBackend().Endpoint(1).IsRunning() && toy.Backend().NumPlayers() == 3 &&
               toy.Backend().Endpoint(0).IsRunning();
    }));
    EXPECT_EQ(Records(), "0:player 0/0 1:player 1/1 2:player 2/1 ");
    EXPECT_EQ(Rollback_Globals().gameRunning, 0) << "player 3 is awaited";
    EXPECT_EQ(CallBuiltinError("rollback_start_game", {}), "");
    ASSERT_TRUE(PumpUntil({&toy}, [&] { return Rollback_Globals().gameRunning == 1 && !toy.Backend().Synchronizing(); }));
    EXPECT_EQ(relay.StartRequests(), std::vector<uint32_t>{0x3});
    EXPECT_TRUE(GameBackend().LocalConnectStatus(2).Disconnected());
    EXPECT_TRUE(toy.Backend().LocalConnectStatus(2).Disconnected());
    Said();
}

// A token that is not a UUID is refused before anything is sent: no session.
TEST_F(RelayStart, ATokenThatIsNoUuidMakesNoSession) {
    TestRelay relay(2);
    std::string printed;
    {
        CapturedOutput out(stdout);
        EXPECT_EQ(Rollback_StartSession(RelaySetup(relay.Port(), "secret-but-not-a-uuid")), RollbackError::InvalidUserToken);
        printed = out.Text();
    }
    EXPECT_EQ(printed.find("secret"), std::string::npos);
    const RollbackGlobals& globals = Rollback_Globals();
    EXPECT_EQ(globals.session, nullptr);
    EXPECT_EQ(Run_IsRollbackActive(), 0);
    // A good one travels in request-info.
    ASSERT_EQ(Rollback_StartSession(RelaySetup(relay.Port(), "FFEEDDCC-BBAA-9988-7766-554433221100")), RollbackError::Ok);
    ASSERT_TRUE(PumpUntil({}, [&] { return relay.Players() == 1; }));
    const std::array<uint8_t, 16> expected = {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88,
                                              0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
    EXPECT_EQ(relay.Tokens().at(0), expected);
}

} // namespace
