#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/random_well512.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "objects/instances/instance.h"
#include "rollback/player_info.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_package.h"
#include "rollback/session_events.h"
#include "script/gc/object_base.h"

namespace {

constexpr int32_t kMoverId = 100001;       // obj_mover's instance: records Other 77 and 78
constexpr int32_t kPlayerObjectIndex = 3;  // obj_player

class SessionEvents : public RollbackGamePackage {};

// The members of the event struct as "name=value" in a fixed order of the names asked for.
std::string Members(const CVObjectBase* param, const std::vector<const char*>& names) {
    std::string text;
    for (const char* name : names) {
        const RValue* value = const_cast<CVObjectBase*>(param)->FindMemberByName(name);
        text += std::string(text.empty() ? "" : " ") + name + "=" + (value == nullptr || Describe(*value) == "unset" ? "-" : Describe(*value));
    }
    return text;
}

SessionEvent Event(SessionEventCode code) {
    SessionEvent event;
    std::memset(&event, 0, sizeof event);
    event.code = code;
    return event;
}

// The running event of a two-player sync test starts the game: every player has an object, the
// frame is 0, the simulation's random stream is seeded with 0 while the draw keeps the old one,
// managed animations restart, and Other 77 sees event id 0 and first_start true.
TEST_F(SessionEvents, TheRunningEventStartsTheGame) {
    RollbackGlobals& globals = Rollback_Globals();
    globals.numPlayers = 2;
    globals.syncTest = 1;
    globals.localPlayerId = 0;
    globals.playerObjectIndex = kPlayerObjectIndex;
    globals.eventId = 1002;
    Rollback_InstallDefaultInputs();
    Instance_FindById(kMoverId)->ImageIndex() = 3.0f;
    Random_SetSeed(1234);
    Random_Next();
    RandomState before{};
    Random_GetState(&before);

    Rollback_HandleSessionEvent(Event(SessionEventCode::Running));

    EXPECT_EQ(Said(), "Game is running! You are player 0.\nCreating 2 player objects in room.\n");
    EXPECT_EQ(globals.gameRunning, 1);
    EXPECT_EQ(globals.currentFrame, 0);
    EXPECT_EQ(globals.eventId, 0);
    ASSERT_NE(globals.eventParam, nullptr);
    EXPECT_EQ(Members(globals.eventParam, {"num_players", "player_id", "first_start"}),
              "num_players=number 2 player_id=number 0 first_start=bool 1");
    ASSERT_EQ(globals.playerObjects.size(), 2u);
    for (const auto& [player, id] : globals.playerObjects) EXPECT_NE(Instance_FindById(id), nullptr) << player;
    EXPECT_EQ(Instance_FindById(kMoverId)->ImageIndex(), 0.0f);
    EXPECT_EQ(std::memcmp(&globals.drawRandomState, &before, sizeof before), 0);
    RandomState seeded{};
    Random_GetState(&seeded);
    Random_SetSeed(0);
    RandomState zero{};
    Random_GetState(&zero);
    EXPECT_EQ(std::memcmp(&seeded, &zero, sizeof zero), 0);

    // The start event went to the room's mover (the player objects have no Other 77 event).
    std::vector<std::vector<std::string>> starts;
    for (const Recorded& r : g_records)
        if (!r.arguments.empty() && r.arguments[0] == "string start") starts.push_back(r.arguments);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], (std::vector<std::string>{"string start", "int64 0", "object"}));
}

// Every other event: its line, its struct's members, its other effects, and Other 78 with its code.
TEST_F(SessionEvents, EachEventPrintsFillsAndPostsItsStruct) {
    struct Case {
        SessionEvent event;
        const char* said;
        std::vector<const char*> names;
        const char* members;
    };
    auto make = [](SessionEventCode code, auto fill) {
        SessionEvent event = Event(code);
        fill(event);
        return event;
    };
    auto none = [](SessionEvent&) {};
    const Case cases[] = {
        {make(SessionEventCode::ConnectedToPeer, [](SessionEvent& e) { e.u.peer.player = 2; }),
         "Connected to player 2.\n", {"player_id"}, "player_id=number 2"},
        {make(SessionEventCode::SynchronizingWithPeer,
              [](SessionEvent& e) { e.u.synchronizing = {1, 3, 5}; }),
         "Synchronizing with player 1, progress: 60%\n", {"player_id", "count", "total"},
         "player_id=number 1 count=number 3 total=number 5"},
        // A total of 0 shows no progress rather than dividing by it.
        {make(SessionEventCode::SynchronizingWithPeer,
              [](SessionEvent& e) { e.u.synchronizing = {1, 3, 0}; }),
         "Synchronizing with player 1, progress: 0%\n", {"count", "total"}, "count=number 3 total=number 0"},
        {make(SessionEventCode::SynchronizedWithPeer, [](SessionEvent& e) { e.u.peer.player = 1; }),
         "Synchronized with player 1.\n", {"player_id"}, "player_id=number 1"},
        {make(SessionEventCode::ConnectionInterrupted,
              [](SessionEvent& e) { e.u.interrupted = {1, 750}; }),
         "Connection to player 1 interrupted, timeout: 750\n", {"player_id", "timeout"},
         "player_id=number 1 timeout=number 750"},
        {make(SessionEventCode::ConnectionResumed, [](SessionEvent& e) { e.u.peer.player = 1; }),
         "Connection to player 1 resumed.\n", {"player_id"}, "player_id=number 1"},
        {make(SessionEventCode::RelayGameFull, none), "Game is full!\n", {"player_id"}, "player_id=-"},
        {make(SessionEventCode::RelayConnected, [](SessionEvent& e) { e.u.relay_connected = {2, 4}; }),
         "Server says you are player 2 of total 4 players.\n", {"player_id", "num_players"},
         "player_id=number 2 num_players=number 4"},
        {make(SessionEventCode::RelayConnectionRejected, none), "Client version unsupported\n", {"player_id"},
         "player_id=-"},
        {SessionEvent_RelayUnsupportedProtocol(3, "too old"), "Unsupported protocol version. Error: too old\n",
         {"player_id"}, "player_id=-"},
        // A code the table does not know prints nothing and posts an empty struct.
        {Event(static_cast<SessionEventCode>(999)), "", {"player_id"}, "player_id=-"},
    };
    RollbackGlobals& globals = Rollback_Globals();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int32_t>(c.event.code));
        g_records.clear();
        Rollback_HandleSessionEvent(c.event);
        EXPECT_EQ(Said(), c.said);
        const int64_t code = static_cast<int64_t>(c.event.code);
        EXPECT_EQ(globals.eventId, code);
        ASSERT_NE(globals.eventParam, nullptr);
        EXPECT_EQ(Members(globals.eventParam, c.names), c.members);
        ASSERT_EQ(g_records.size(), 1u);
        EXPECT_EQ(g_records[0].arguments,
                  (std::vector<std::string>{"string event", "int64 " + std::to_string(code), "object"}));
    }
    // Their other effects.
    EXPECT_EQ(globals.playerObjects.at(2), -1);
    EXPECT_EQ(globals.localPlayerId, 2);
    EXPECT_EQ(globals.numPlayers, 4);
    EXPECT_EQ(globals.leaveRequested, 1);
}

// Player statuses follow the connection events, for players that have a record.
TEST_F(SessionEvents, ConnectionEventsSetThePlayersStatus) {
    Rollback_AddPlayerInfo(1, false);
    RollbackGlobals& globals = Rollback_Globals();
    const std::pair<SessionEventCode, const char*> steps[] = {
        {SessionEventCode::ConnectionInterrupted, "INTERRUPTED"},
        {SessionEventCode::ConnectionResumed, "RESUMED"},
        {SessionEventCode::DisconnectedFromPeer, "DISCONNECTED"},
    };
    for (const auto& [code, status] : steps) {
        SessionEvent event = Event(code);
        event.u.peer.player = 1; // the interrupted record starts with the player too
        Rollback_HandleSessionEvent(event);
        EXPECT_EQ(globals.playerInfo.at(1).status, status);
    }
}

// A disconnect removes the player's entry and destroys its object with the Destroy event; a
// player without an object loses only the entry; an unknown player changes nothing, and each is
// posted.
TEST_F(SessionEvents, ADisconnectRemovesThePlayersObject) {
    RollbackGlobals& globals = Rollback_Globals();
    globals.playerObjects = {{0, kMoverId}, {1, -1}};
    const auto disconnect = [](int32_t player) {
        SessionEvent event = Event(SessionEventCode::DisconnectedFromPeer);
        event.u.peer.player = player;
        g_records.clear();
        Rollback_HandleSessionEvent(event);
        return g_records.size();
    };
    EXPECT_EQ(disconnect(1), 1u);
    EXPECT_EQ(globals.playerObjects.count(1), 0u);
    EXPECT_NE(Instance_FindById(kMoverId), nullptr);
    EXPECT_EQ(disconnect(5), 1u);
    EXPECT_EQ(globals.playerObjects.size(), 1u);
    // The mover, the only instance with Other 78, is player 0's object: gone before the post.
    EXPECT_EQ(disconnect(0), 0u);
    EXPECT_TRUE(globals.playerObjects.empty());
    const CInstance* mover = Instance_FindById(kMoverId);
    EXPECT_TRUE(mover == nullptr || !Instance_IsLive(mover));
    EXPECT_EQ(Said(), "Disconnected from player 1.\nDisconnected from player 5.\nDisconnected from player 0.\n");
}

// In a networked game with a player here, a disconnect leaves the object to the first frame that
// flags the player's input absent, the frame a spectator of this machine can tell too: the flags
// remove the player's entry and destroy its object from the frame being simulated, as the event
// does elsewhere; a player without an object loses only its entry.
TEST_F(SessionEvents, ANetworkedGameRemovesAPlayersObjectAtTheFirstFrameFlaggingItsInputAbsent) {
    RollbackGlobals& globals = Rollback_Globals();
    globals.playerObjects = {{0, kMoverId}, {1, -1}};
    globals.numPlayers = 2;
    globals.localPlayerId = 1;
    globals.gameRunning = 1;
    globals.session = std::make_unique<RollbackSession>();
    Run_SetCurrentFrame(7);
    SessionEvent event = Event(SessionEventCode::DisconnectedFromPeer);
    event.u.peer.player = 0;
    Rollback_HandleSessionEvent(event);
    EXPECT_EQ(globals.playerObjects.count(0), 1u) << "the event left the object to the flags";
    ASSERT_NE(Instance_FindById(kMoverId), nullptr);
    EXPECT_TRUE(Instance_IsLive(Instance_FindById(kMoverId)));

    Run_SetCurrentFrame(9);
    Rollback_RemoveFlaggedPlayers(0b10);
    EXPECT_EQ(globals.playerObjects.count(1), 0u);
    EXPECT_TRUE(Instance_IsLive(Instance_FindById(kMoverId)));
    Rollback_RemoveFlaggedPlayers(0b11);
    EXPECT_TRUE(globals.playerObjects.empty());
    const CInstance* mover = Instance_FindById(kMoverId);
    EXPECT_TRUE(mover == nullptr || !Instance_IsLive(mover));
    ASSERT_EQ(globals.disconnectedObjects.count(kMoverId), 1u);
    EXPECT_EQ(globals.disconnectedObjects.at(kMoverId), 9);
    globals.session.reset();
    globals.gameRunning = 0;
    globals.localPlayerId = -1;
}

// The time-sync event posts nothing and leaves the event as it was; the driver waits the asked
// frames at the game's speed.
TEST_F(SessionEvents, TheTimeSyncEventOnlySetsTheWait) {
    RollbackGlobals& globals = Rollback_Globals();
    SessionEvent first = Event(SessionEventCode::SynchronizedWithPeer);
    Rollback_HandleSessionEvent(first);
    CVObjectBase* param = globals.eventParam;
    g_records.clear();
    Said();

    SessionEvent sync = Event(SessionEventCode::TimeSync);
    sync.u.timesync.frames_ahead = 3;
    const double fps = FrameTimer_GetFPS(&GameSpeedTimer);
    ASSERT_GT(fps, 0.0);
    const int64_t from = Timing_Time();
    Rollback_HandleSessionEvent(sync);
    const int64_t to = Timing_Time();
    EXPECT_TRUE(g_records.empty());
    EXPECT_EQ(Said(), "");
    EXPECT_EQ(globals.eventId, 1002);
    EXPECT_EQ(globals.eventParam, param);
    const int64_t wait = static_cast<int64_t>(3000000.0 / fps);
    EXPECT_GE(globals.timeSyncWaitUntil, from + wait - 1);
    EXPECT_LE(globals.timeSyncWaitUntil, to + wait);
}

// A spectator connecting to this host gets no player object; a spectator's own game, which has no
// local player, shows every player.
TEST_F(SessionEvents, SpectatorsAreNoPlayers) {
    RollbackGlobals& globals = Rollback_Globals();
    globals.numPlayers = 3;
    globals.localPlayerId = 0;
    for (int32_t slot : {1000, 1031}) {
        SessionEvent connected = Event(SessionEventCode::ConnectedToPeer);
        connected.u.peer.player = slot;
        Rollback_HandleSessionEvent(connected);
        EXPECT_EQ(globals.playerObjects.count(slot), 0u) << slot;
    }
    Said();

    globals.playerObjects.clear();
    globals.localPlayerId = -1;
    globals.playerObjectIndex = kPlayerObjectIndex;
    for (int32_t i = 0; i < 3; ++i) Rollback_AddPlayerInfo(i, i != 0);
    Rollback_InstallDefaultInputs();
    Rollback_HandleSessionEvent(Event(SessionEventCode::Running));
    EXPECT_EQ(Said(), "Game is running! You are player 4294967295.\nCreating 3 player objects in room.\n");
    ASSERT_EQ(globals.playerObjects.size(), 3u);
    int32_t player = 0;
    for (const auto& [index, id] : globals.playerObjects) {
        EXPECT_EQ(index, player++);
        EXPECT_NE(Instance_FindById(id), nullptr) << index;
    }
}

} // namespace
