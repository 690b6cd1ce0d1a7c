#include "rollback/session_events.h"

#include "foundation/random_well512.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "rollback/input_blocks.h"
#include "rollback/player_info.h"
#include "rollback/player_objects.h"
#include "rollback/rollback_globals.h"
#include "rollback/state/reference_check.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/calls/variable_names.h"
#include "script/gc/object_base.h"
#include "script/gc/object_container.h"
#include "script/gc/root_stack.h"
#include "script/structs/struct_builders.h"

namespace {

constexpr int32_t kFirstSpectatorHandle = 1000;

void SetNumber(CVObjectBase* param, const char* name, int32_t value) {
    param->SetMemberReal(name, value, kStructMemberAttributes);
}

void Post(int64_t id, CVObjectBase* param, int32_t subtype) {
    Rollback_SetEvent(id, param);
    PerformEventAll(EVENT_OTHER, subtype);
}

// The rollback start event, at the game's start and in each room the simulation enters.
void PostStart(CVObjectBase* param, bool firstStart) {
    const RollbackGlobals& globals = Rollback_Globals();
    SetNumber(param, "num_players", globals.numPlayers);
    SetNumber(param, "player_id", globals.localPlayerId);
    param->SetMemberBool("first_start", firstStart, kStructMemberAttributes);
    Post(0, param, OTHER_ROLLBACK_START);
}

// The running event: every player's object entry, the game running from frame 0 on a seeded
// random stream (the draw keeps the old one), the room's state checked, the player objects made and
// every managed instance's animation back at its first frame.
void StartGame(CVObjectBase* param) {
    RollbackGlobals& globals = Rollback_Globals();
    // A spectator has no player of its own and hears only from its host: it shows every player.
    const bool spectator = globals.localPlayerId == -1;
    if (!spectator) globals.playerObjects[globals.localPlayerId] = -1;
    if (globals.syncTest != 0 || spectator)
        for (int32_t i = 0; i < globals.numPlayers; ++i) globals.playerObjects[i] = -1;
    globals.gameRunning = 1;
    Rollback_SizeInputBlocks(globals.numPlayers);
    globals.currentFrame = 0;
    Run_SetCurrentFrame(0);
    Random_GetState(&globals.drawRandomState);
    Random_SetSeed(0);
    Rollback_CheckStateReferences();
    Rollback_CreatePlayerObjects();
    if (CRoom* room = Room_Current(); room != nullptr) {
        for (CInstance* instance = room->m_active.first; instance != nullptr; instance = instance->m_roomNext) {
            const uint32_t flags = instance->m_instanceFlags;
            if ((flags & INSTANCE_MANAGED) != 0 && (flags & (INSTANCE_DESTROYED | INSTANCE_ROLLBACK_DESTROY_PENDING)) == 0)
                instance->ImageIndex() = 0.0f;
        }
    }
    PostStart(param, true);
}

// The object's destruction with its Destroy event, unless one is under way or done (a managed
// object of a running session is only marked for the rollback's deferred destruction).
void DestroyPlayerObject(int32_t id) {
    CInstance* instance = Instance_FindById(id);
    if (instance == nullptr) return;
    if ((instance->m_instanceFlags & (INSTANCE_GONE | INSTANCE_DESTROY_STARTED)) != 0) return;
    DestroyInstances(instance, instance, id, true, false);
}

// A disconnected player's object goes, and is remembered with the frame it went at; the entry goes
// too.
void RemovePlayerObject(int32_t player) {
    RollbackGlobals& globals = Rollback_Globals();
    const auto found = globals.playerObjects.find(player);
    if (found == globals.playerObjects.end()) return;
    const int32_t id = found->second;
    globals.playerObjects.erase(found);
    if (id == -1) return;
    globals.disconnectedObjects.emplace(id, Run_GetCurrentFrame());
    if (CInstance* instance = Instance_FindById(id); instance != nullptr) DestroyInstances(instance, instance, id, true, false);
}

// In a networked game with a player here, the session raises the disconnect after giving the player
// up from a frame on, and flags the player's input absent in every frame simulated from then
// (`Rollback_RemoveFlaggedPlayers`): the object goes at the first such frame, which the spectators
// replaying this machine's frames can tell too, not at this event's frame, which only this machine
// knows. The event removes the object itself elsewhere (a spectator's host gone, no session).
bool RemovalFollowsFlags() {
    const RollbackGlobals& globals = Rollback_Globals();
    return globals.session != nullptr && globals.gameRunning != 0 && globals.syncTest == 0 &&
           globals.localPlayerId != -1;
}

// The driver holds the simulation for the frames the session asks, at the game's speed.
void WaitForTimeSync(int32_t framesAhead) {
    const int32_t micros = static_cast<int32_t>(static_cast<uint32_t>(framesAhead) * 1000000u);
    const double fps = FrameTimer_GetFPS(&GameSpeedTimer);
    Rollback_Globals().timeSyncWaitUntil =
        static_cast<int64_t>(static_cast<double>(Timing_Time()) + static_cast<double>(micros) / fps);
}

} // namespace

CVObjectBase* Rollback_NewEventStruct() {
    RValue made;
    RValue_InitUndefined(&made);
    return PlainStruct_New(&made);
}

void Rollback_SetEvent(int64_t id, CVObjectBase* param) {
    RollbackGlobals& globals = Rollback_Globals();
    if (param != globals.eventParam) {
        if (param != nullptr) GC_AddGlobalRoot(param);
        if (globals.eventParam != nullptr) GC_RemoveGlobalRoot(globals.eventParam);
        globals.eventParam = param;
    }
    globals.eventId = id;
}

void Rollback_ShowMessage(const char*, const char*) {}

void Rollback_PostRoomStart() {
    CVObjectBase* param = Rollback_NewEventStruct();
    GCRootScope keep(param);
    PostStart(param, false);
}

void Rollback_HandleSessionEvent(const SessionEvent& event) {
    RollbackGlobals& globals = Rollback_Globals();
    if (event.code == SessionEventCode::TimeSync) {
        WaitForTimeSync(event.u.timesync.frames_ahead);
        return;
    }
    CVObjectBase* param = Rollback_NewEventStruct();
    // Kept alive while it is filled, before it is the event's.
    GCRootScope keep(param);
    switch (event.code) {
    case SessionEventCode::ConnectedToPeer:
        OutputConsole->Output("Connected to player %d.\n", event.u.peer.player);
        SetNumber(param, "player_id", event.u.peer.player);
        // A spectator connecting to this host (reported as 1000 + its slot) is no player: it gets
        // no object.
        if (event.u.peer.player >= 0 && event.u.peer.player < kFirstSpectatorHandle)
            globals.playerObjects[event.u.peer.player] = -1;
        break;
    case SessionEventCode::SynchronizingWithPeer: {
        const auto& s = event.u.synchronizing;
        // A total of 0 has made no progress to show.
        const int32_t progress = s.total == 0 ? 0 : s.count * 100 / s.total;
        OutputConsole->Output("Synchronizing with player %d, progress: %d%%\n", s.player, progress);
        SetNumber(param, "player_id", s.player);
        SetNumber(param, "count", s.count);
        SetNumber(param, "total", s.total);
        break;
    }
    case SessionEventCode::SynchronizedWithPeer:
        OutputConsole->Output("Synchronized with player %d.\n", event.u.peer.player);
        SetNumber(param, "player_id", event.u.peer.player);
        break;
    case SessionEventCode::Running:
        OutputConsole->Output("Game is running! You are player %u.\n", static_cast<uint32_t>(globals.localPlayerId));
        StartGame(param);
        return;
    case SessionEventCode::DisconnectedFromPeer:
        OutputConsole->Output("Disconnected from player %u.\n", static_cast<uint32_t>(event.u.peer.player));
        SetNumber(param, "player_id", event.u.peer.player);
        if (!RemovalFollowsFlags()) RemovePlayerObject(event.u.peer.player);
        Rollback_SetPlayerStatus(event.u.peer.player, "DISCONNECTED");
        break;
    case SessionEventCode::ConnectionInterrupted:
        OutputConsole->Output("Connection to player %u interrupted, timeout: %d\n",
                              static_cast<uint32_t>(event.u.interrupted.player), event.u.interrupted.disconnect_timeout);
        SetNumber(param, "player_id", event.u.interrupted.player);
        SetNumber(param, "timeout", event.u.interrupted.disconnect_timeout);
        Rollback_SetPlayerStatus(event.u.interrupted.player, "INTERRUPTED");
        break;
    case SessionEventCode::ConnectionResumed:
        OutputConsole->Output("Connection to player %u resumed.\n", static_cast<uint32_t>(event.u.peer.player));
        SetNumber(param, "player_id", event.u.peer.player);
        Rollback_SetPlayerStatus(event.u.peer.player, "RESUMED");
        break;
    case SessionEventCode::RelayGameFull:
        OutputConsole->Output("Game is full!\n");
        break;
    case SessionEventCode::RelayConnected: {
        const auto& r = event.u.relay_connected;
        OutputConsole->Output("Server says you are player %d of total %d players.\n", r.player, r.num_players);
        SetNumber(param, "player_id", r.player);
        SetNumber(param, "num_players", r.num_players);
        globals.localPlayerId = r.player;
        globals.numPlayers = r.num_players;
        // Every room player's record, as a sync test makes them: without them the session could
        // never be allowed to start.
        for (int32_t i = 0; i < r.num_players; ++i) Rollback_AddPlayerInfo(i, i != 0);
        if (globals.session != nullptr) globals.session->SetFrameDelay(r.player, globals.inputFrameDelay);
        break;
    }
    case SessionEventCode::RelayConnectionRejected:
        OutputConsole->Output("Client version unsupported\n");
        break;
    case SessionEventCode::RelayUnsupportedProtocol:
        OutputConsole->Output("Unsupported protocol version. Error: %s\n", event.u.unsupported_protocol.text);
        Rollback_ShowMessage("%s", event.u.unsupported_protocol.text);
        globals.leaveRequested = 1;
        break;
    default:
        break;
    }
    Post(static_cast<int64_t>(event.code), param, OTHER_ROLLBACK_EVENT);
}

void Rollback_RemoveFlaggedPlayers(int32_t disconnectFlags) {
    if (disconnectFlags == 0) return;
    const RollbackGlobals& globals = Rollback_Globals();
    for (int32_t player = 0; player < globals.numPlayers && player < 31; ++player)
        if ((disconnectFlags & (1 << player)) != 0) RemovePlayerObject(player);
}

void Rollback_DestroyDisconnectedObjects() {
    const RollbackGlobals& globals = Rollback_Globals();
    if (globals.disconnectedObjects.empty()) return;
    const int64_t frame = Run_GetCurrentFrame();
    for (const auto& [id, from] : globals.disconnectedObjects)
        if (frame >= from) DestroyPlayerObject(id);
}

void Rollback_NameSessionMembers() {
    static constexpr const char* kNames[] = {
        "player_id",   "count",       "total",       "timeout",           "num_players",          "first_start",
        "player_name", "player_local", "player_avatar_url", "player_avatar_sprite", "player_type", "player_user_id",
    };
    for (const char* name : kNames) Variable_FindOrAdd(name);
}
