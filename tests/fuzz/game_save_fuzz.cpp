// Loads arbitrary bytes as a game save into a running game. For each input the game of
// tests/packages/save_rooms.kpk (persistent and plain rooms, layers with a tilemap, walkers on a
// path with a precise sprite), as the package target's seeds hold it built
// (scripts/make-package-seeds.sh), starts in its first room; the input is queued and loaded as
// the next frame would load it. A damaged save must be refused whole with its runtime error, and
// whatever a whole one restores (rooms, layers, instances, cameras, globals, a pending room) must
// play two frames, and the room change it asks for, without reading or writing outside what the
// engine owns; then the game goes with everything it made. Seeds are the game's saves in each of
// its rooms; with KESTLE_WRITE_SEEDS=FOLDER the target writes them there first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/run_state.h"
#include "fuzz_engine.h"
#include "game/frame/room_lifecycle.h"
#include "game/frame_body.h"
#include "game/lifecycle.h"
#include "objects/saves/game_save.h"
#include "rooms/room_table.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/vm/step_budget.h"

namespace {


// An error nothing handles would end the game: here it ends the input.
struct FatalTaken {};
void TakeFatalExit() { throw FatalTaken{}; }

constexpr int64_t kStepBudget = 20000;

int32_t SaveNow() {
    const int32_t index = Buffer_Create(4096, BUFFER_GROW, 1);
    Game_WriteSave(Buffer_Get(index));
    return index;
}

// Loads the buffer as the next frame would; true when the save replaced the game.
bool Load(int32_t index) {
    if (!Game_QueueLoadBuffer(index)) return false;
    try {
        return Game_LoadQueued();
    } catch (const CVVTLException&) {
        return false;
    }
}

// One frame, then the change to the room the frame (or the save) asks for, when it is a room.
void PlayFrame() {
    Run_Frame();
    const int32_t pending = g_Run.PendingRoom;
    g_Run.PendingRoom = ROOM_NONE;
    if (pending >= 0 && Room_Find(pending) != nullptr) SwitchRoom(pending);
}

void WriteSeeds(const char* folder) {
    for (int32_t room : {0, 1, 0}) {
        SwitchRoom(room);
        for (int i = 0; i < 3; ++i) PlayFrame();
        const int32_t index = SaveNow();
        IBuffer* buffer = Buffer_Get(index);
        static int written = 0;
        const std::string path = std::string(folder) + "/save_rooms_" + std::to_string(written++) + ".sav";
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(buffer->data, 1, static_cast<size_t>(buffer->position), file);
            std::fclose(file);
        }
        Buffer_Free(index);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::vector<uint8_t>& package =
        Fuzz_StartWithPackage("tests/fuzz/corpus/package_fuzz/save_rooms.win", "game_save_fuzz", TakeFatalExit);
    uint8_t* image = Fuzz_StartGame(package);
    static bool seedsWritten = false;
    if (const char* folder = std::getenv("KESTLE_WRITE_SEEDS"); folder != nullptr && !seedsWritten) {
        seedsWritten = true;
        WriteSeeds(folder);
    }
    auto* bytes = static_cast<uint8_t*>(MemoryManager_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__, false));
    if (size > 0) std::memcpy(bytes, data, size);
    const int32_t input = Buffer_CreateFromMemory(bytes, static_cast<int32_t>(size), true, BUFFER_GROW, 1);
    VM_SetStepBudget(kStepBudget);
    try {
        if (Load(input))
            for (int i = 0; i < 2; ++i) PlayFrame();
    } catch (const FatalTaken&) {
    } catch (const CVVTLException&) {
    }
    VM_SetStepBudget(-1);
    g_Run.PendingRoom = ROOM_NONE;
    g_Run.RunState = RunLoopState::Stopped;
    Lifecycle_PackageGone();
    MemoryManager_Free(image);
    return 0;
}
