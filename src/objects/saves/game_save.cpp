#include "objects/saves/game_save.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/buffer/globals_record.h"
#include "foundation/debug_messages.h"
#include "foundation/files/file_areas.h"
#include "foundation/run/run_state.h"
#include "foundation/text/console.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "objects/objects_hooks.h"
#include "objects/saves/save_record.h"
#include "rooms/room.h"
#include "rooms/room_table.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/errors/runtime_error.h"
#include "script/package/game_header.h"

namespace {

// The load waiting for the next frame: a buffer by its index, looked up again when the load runs
// (a script may free its buffer meanwhile), and whether the load made it.
struct GameSaveState {
    int32_t queued = -1;
    bool ownsQueued = false;
};

GameSaveState& State() {
    static GameSaveState state;
    return state;
}

// A buffer made here, freed however the work ends (a report inside the writers may raise).
struct OwnBuffer {
    int32_t index;
    ~OwnBuffer() {
        if (index >= 0) Buffer_Free(index);
    }
};

// What a load has read, kept apart until all of it is there; whatever is not taken goes with it.
struct StagedSave {
    int32_t gameId = 0;
    int32_t currentRoom = -1;
    int32_t pendingRoom = ROOM_NONE;
    SavedRunValues run;
    SavedGlobals globals;
    std::vector<CCamera*> cameras;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    std::vector<CRoom*> rooms;

    StagedSave() = default;
    StagedSave(const StagedSave&) = delete;
    StagedSave& operator=(const StagedSave&) = delete;
    ~StagedSave() {
        CCameraManager::DropSaved(&cameras);
        for (CRoom* room : rooms) delete room;
    }
};

void WriteHeader(SaveWriter& out) {
    SavedRunValues run;
    if (const RunValueAccess* access = ObjectsHooks_Get().runValues) access->get(&run);
    out.S32(GAME_SAVE_VERSION);
    out.S32(static_cast<int32_t>(g_GameHeader.gameId[0]));
    out.S32(g_Rooms.running.currentIndex);
    out.S32(g_Run.PendingRoom);
    out.S32(run.transitionKind);
    out.S32(run.score);
    out.Flag(run.showScore);
    out.Flag(run.showScoreSet);
    out.String(run.captionScore.c_str());
    out.S32(run.lives);
    out.Flag(run.showLives);
    out.String(run.captionLives.c_str());
    out.F64(run.health);
    out.Flag(run.showHealth);
    out.String(run.captionHealth.c_str());
    out.S32(run.cursorSprite);
    out.S32(run.cursorFrame);
    out.Flag(run.drawEvents);
}

// A pending room value the frame loop can act on: none, the game's end, restart or exit, or a room
// slot of the game.
bool PendingRoomKnown(int32_t pending) {
    return pending == ROOM_NONE || pending == ROOM_GAME_END || pending == ROOM_RESTART || pending == ROOM_EXIT ||
           (pending >= 0 && pending < Room_Count());
}

void ReadHeader(SaveReader& in, StagedSave* staged) {
    staged->gameId = in.S32();
    staged->currentRoom = in.S32();
    staged->pendingRoom = in.S32();
    SavedRunValues& run = staged->run;
    run.transitionKind = in.S32();
    run.score = in.S32();
    run.showScore = in.Flag();
    run.showScoreSet = in.Flag();
    run.captionScore = in.String();
    run.lives = in.S32();
    run.showLives = in.Flag();
    run.captionLives = in.String();
    run.health = in.F64();
    run.showHealth = in.Flag();
    run.captionHealth = in.String();
    run.cursorSprite = in.S32();
    run.cursorFrame = in.S32();
    run.drawEvents = in.Flag();
    if (in.Ok() && !PendingRoomKnown(staged->pendingRoom)) in.Fail();
}

// The running rooms with their instances: at most one slot per room of the game, and a current room
// index among them (or none).
void ReadRooms(SaveReader& in, StagedSave* staged) {
    const int32_t count = in.Count(4);
    staged->lastInstanceId = in.S32();
    staged->lastTileId = in.S32();
    if (!in.Ok() || count > Room_Count() || staged->currentRoom < -1 || staged->currentRoom >= std::max(count, 0)) {
        in.Fail();
        return;
    }
    staged->rooms.assign(static_cast<size_t>(count), nullptr);
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        if (!in.Flag() || !in.Ok()) continue;
        staged->rooms[static_cast<size_t>(i)] = new CRoom();
        staged->rooms[static_cast<size_t>(i)]->Deserialise(in);
    }
}

// The largest instance id the staged rooms hold.
int32_t LargestId(const StagedSave& staged) {
    int32_t largest = 0;
    for (const CRoom* room : staged.rooms) {
        if (room == nullptr) continue;
        for (const RoomInstanceList* list : {&room->m_active, &room->m_inactive})
            for (const CInstance* i = list->first; i != nullptr; i = i->m_roomNext) largest = std::max(largest, i->i_id);
    }
    return largest;
}

// The staged rooms replace the running game's: the current room's instances and every running room
// go, the restored rooms take their slots, and the current one's instances are placed.
void ReplaceRooms(StagedSave* staged) {
    if (Room_Current() != nullptr) {
        while (Room_Current()->m_active.first != nullptr) Room_Current()->RemoveInstance(Room_Current()->m_active.first, true);
        while (Room_Current()->m_inactive.first != nullptr) Room_Current()->RemoveInstance(Room_Current()->m_inactive.first, true);
    }
    Object_ClearAllInstanceLists();
    Instance_ForgetAllIds();
    for (CRoom*& room : g_Rooms.running.rooms) {
        if (room == nullptr) continue;
        // The restored cameras are the table's now: no view of a room going may name one.
        if (g_GameHeader.newerFormat)
            for (CRoomView& view : room->m_views) view.cameraId = -1;
        delete room;
        room = nullptr;
    }
    Room_SetCurrent(nullptr);
    g_Rooms.running.rooms = std::move(staged->rooms);
    staged->rooms.clear();
    if (staged->currentRoom >= 0) Room_SetCurrent(g_Rooms.running.rooms[static_cast<size_t>(staged->currentRoom)]);
    // Ids stay unique whatever the file says its counter was.
    Instance_SetLastId(std::max(staged->lastInstanceId, LargestId(*staged)));
    Room_SetLastTileId(staged->lastTileId);
    if (Room_Current() != nullptr) Room_Current()->PlaceRestoredInstances();
    // The first queries after the load find the instances where the save had them.
    CollisionTree_Rebuild(true);
    g_Rooms.cameras.RebuildViewCameras();
}

enum class ReadResult { Whole, OtherVersion, Damaged };

// Reads the container; once all of it is read, it replaces the running game. `problem` names the
// runtime error of a damaged one.
ReadResult Restore(IBuffer* buffer, const char** problem) {
    SaveReader in(buffer);
    if (in.S32() != GAME_SAVE_VERSION || !in.Ok()) return ReadResult::OtherVersion;
    StagedSave staged;
    ReadHeader(in, &staged);
    if (!in.Ok()) return ReadResult::Damaged;
    if ((*problem = Variable_ReadGlobals(buffer, &staged.globals)) != nullptr) return ReadResult::Damaged;
    // The globals were read past the reader: it goes on from where they ended.
    SaveReader rest(buffer);
    if (!g_Rooms.cameras.ReadSaved(rest, &staged.cameras)) return ReadResult::Damaged;
    ReadRooms(rest, &staged);
    if (!rest.Ok()) return ReadResult::Damaged;
    // The input block comes last: it takes its place only when read whole, and then so does the rest.
    const InputSaveState* input = ObjectsHooks_Get().inputSave;
    if (input != nullptr && !input->read(buffer)) return ReadResult::Damaged;
    if (!Variable_RestoreGlobals(staged.globals)) return ReadResult::Damaged;

    if (const RunValueAccess* access = ObjectsHooks_Get().runValues) access->set(staged.run);
    g_GameHeader.gameId[0] = static_cast<uint32_t>(staged.gameId);
    g_Run.PendingRoom = staged.pendingRoom;
    g_Rooms.cameras.RestoreSaved(&staged.cameras);
    ReplaceRooms(&staged);
    return ReadResult::Whole;
}

} // namespace

bool Game_WriteSave(IBuffer* buffer) {
    SaveWriter out(buffer);
    WriteHeader(out);
    if (out.Ok() && !Variable_SaveGlobals(buffer)) return false;
    g_Rooms.cameras.Save(out);
    out.S32(static_cast<int32_t>(g_Rooms.running.rooms.size()));
    out.S32(Instance_LastId());
    out.S32(Room_GetLastTileId());
    for (CRoom* room : g_Rooms.running.rooms) {
        out.Flag(room != nullptr);
        if (room != nullptr) room->Serialise(out);
    }
    if (!out.Ok()) return false;
    if (const InputSaveState* input = ObjectsHooks_Get().inputSave) input->write(buffer);
    Debug_AddEngineMessage(DEBUG_MESSAGE_FLOW, "Save game");
    return true;
}

bool Game_SaveFile(const char* fileName) {
    OwnBuffer own{Buffer_Create(131072, BUFFER_GROW, 1)};
    IBuffer* buffer = Buffer_Get(own.index);
    if (buffer == nullptr) return false;
    if (!Game_WriteSave(buffer)) return false;
    return WriteSaveAreaFile(fileName, buffer->data, buffer->position);
}

bool Game_SaveBuffer(int32_t bufferIndex) {
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) return false;
    Game_WriteSave(buffer);
    return true;
}

void Game_QueueLoadFile(const char* fileName) {
    if (fileName == nullptr) {
        OutputConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    char path[kResolvedPathBytes] = "";
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (SaveFileExists(fileName)) {
        ResolveSavePathQuietly(path, sizeof path, fileName);
        bytes = LoadSaveAreaFile(fileName, &size);
    } else if (BundleFileExists(fileName)) {
        ResolveBundlePath(path, sizeof path, fileName);
        bytes = LoadBundleFile(fileName, &size);
    }
    if (bytes == nullptr) {
        OutputConsole->Output("WARNING: Game load failed, %s not found\n", path);
        return;
    }
    const int32_t index = Buffer_CreateFromMemory(bytes, size, true, BUFFER_GROW, 1);
    if (State().queued >= 0) {
        OutputConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        if (index >= 0) Buffer_Free(index);
        return;
    }
    if (Buffer_Get(index) == nullptr) {
        OutputConsole->Output("WARNING: No buffer available for %d\n", index);
        return;
    }
    State().queued = index;
    State().ownsQueued = true;
    Debug_AddEngineMessage(DEBUG_MESSAGE_FLOW, "Load game");
}

bool Game_QueueLoadBuffer(int32_t bufferIndex) {
    if (State().queued >= 0) {
        OutputConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (Buffer_Get(bufferIndex) == nullptr) {
        OutputConsole->Output("WARNING: No buffer available for %d\n", bufferIndex);
        return false;
    }
    State().queued = bufferIndex;
    State().ownsQueued = false;
    Debug_AddEngineMessage(DEBUG_MESSAGE_FLOW, "Load game");
    return true;
}

bool Game_LoadIsQueued() { return State().queued >= 0; }

bool Game_LoadQueued() {
    if (State().queued < 0) return false;
    OwnBuffer own{State().ownsQueued ? State().queued : -1};
    const int32_t index = State().queued;
    State() = GameSaveState{};
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        OutputConsole->Output("WARNING: No buffer available for %d\n", index);
        return false;
    }
    if (buffer->position != 0) buffer->Seek(BUFFER_SEEK_START, 0);
    const char* problem = nullptr;
    const ReadResult result = Restore(buffer, &problem);
    if (result != ReadResult::Damaged) return result == ReadResult::Whole;
    // Reported once the buffer this load made is gone, since the report may raise.
    if (own.index >= 0) {
        Buffer_Free(own.index);
        own.index = -1;
    }
    ReportRuntimeError("%s", problem != nullptr ? problem : "Save game is damaged");
    return false;
}

void GameSave_Reset() {
    // A buffer the load made goes with the buffer table when the package goes.
    State() = GameSaveState{};
}
