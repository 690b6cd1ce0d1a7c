// A rollback of 8 frames beside the same 8 frames run plainly, in one run. The game: 100 managed
// instances of 20 variables (numbers and two strings) whose Step event moves them and changes two
// of their variables. Two players, this machine's and a remote one whose inputs come late: each
// round plays 8 frames on predicted remote inputs (untimed), then the remote inputs of those frames
// arrive, different from the prediction, and the synchroniser's check rolls back through the
// game's session listener (`Sync::CheckSimulation`): one load of the state saved 8 frames ago, then
// 8 frames simulated again, each with its inputs, the game's step and, where a rollback could still
// reach it, the save of its state with its checksum. The plain frames are the game's step alone
// (`Run_UpdatePhase`), 8 of them. The counter "ratio" (rollback / plain) is the figure the goal
// sets (at most 1.5). The second benchmark saves every frame, as the synchroniser does for an
// observer of every frame's checksum: the saves' share of the rollback.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_main.h"
#include "bench_package.h"
#include "bench_rollback_movers.h"
#include "foundation/run/run_state.h"
#include "game/frame_body.h"
#include "game/lifecycle.h"
#include "game/start/game_start.h"
#include "objects/object_preparation.h"
#include "rollback/core/sync.h"
#include "rollback/input_blocks.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/session_listener.h"
#include "rooms/room.h"
#include "rooms/room_table.h"

namespace {

constexpr int kInstances = 100;
constexpr int kVariables = 20;
constexpr int kFrames = 8;

std::string Source() { return RollbackMoversSource("RollbackFrames", kInstances, kVariables); }

Sync g_sync;

// One simulated frame as the session has it run again: the inputs, the step, the next frame.
bool SimulateAgain() {
    RollbackGlobals& globals = Rollback_Globals();
    InputBuffer& inputs = Rollback_GetFrameInputs();
    g_sync.SynchronizeInputs(inputs.data(), inputs.size);
    Rollback_SplitFrameInputs();
    Run_UpdatePhase(nullptr);
    globals.currentFrame += 1;
    Run_SetCurrentFrame(globals.currentFrame);
    g_sync.IncrementFrame();
    return true;
}

uint8_t LocalBits(int32_t frame) { return static_cast<uint8_t>(frame); }
// What the remote player really pressed; the prediction repeats its last input, which differs.
uint8_t RemoteBits(int32_t frame) { return static_cast<uint8_t>(frame * 7 + 1); }

void AddLocal(int32_t frame) {
    const uint8_t bytes[2] = {LocalBits(frame), 0};
    GameInput input;
    input.Init(bytes, Rollback_GetInputSize());
    if (!g_sync.AddLocalInput(0, input)) {
        std::fprintf(stderr, "bench_rollback_frames: input refused at frame %d\n", frame);
        std::abort();
    }
}

void AddRemote(int32_t frame) {
    const uint8_t bytes[2] = {RemoteBits(frame), 0};
    GameInput input;
    input.Init(bytes, Rollback_GetInputSize());
    input.frame = frame;
    input.generation = g_sync.GetGeneration();
    g_sync.AddRemoteInput(1, input);
}

// The game started in its room, two players' blocks, frame 0 played with both inputs.
void StartGame() {
    static bool started = false;
    if (started) return;
    started = true;
    Lifecycle_Init();
    Bench_LoadPackage(Source(), "bench_rollback_frames");
    if (!Object_Prepare() || !Room_Prepare()) {
        std::fprintf(stderr, "bench_rollback_frames: the game does not prepare\n");
        std::abort();
    }
    g_Run.PendingRoom = ROOM_NONE;
    Run_GameStart();
    if (Room_Current() == nullptr || Room_Current()->m_active.count != kInstances + 1) {
        std::fprintf(stderr, "bench_rollback_frames: the room does not hold the movers\n");
        std::abort();
    }
    RollbackGlobals& globals = Rollback_Globals();
    Rollback_InstallDefaultInputs();
    Rollback_SizeInputBlocks(2);
    globals.numPlayers = 2;
    globals.localPlayerId = 0;
    globals.gameRunning = 1;
    globals.simulateFrame = SimulateAgain;
    g_sync.Init({Rollback_GetSessionListener(), kFrames, 2, Rollback_GetInputSize()});
    AddRemote(0);
    AddLocal(0);
    SimulateAgain();
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Rounds of: 8 frames on predicted remote inputs, their real inputs, the rollback (timed), and 8
// plain frames (timed).
void RollbackAgainstPlainFrames(benchmark::State& state, bool everyFrameSaved) {
    StartGame();
    g_sync.SaveOnlyReachableFrames(!everyFrameSaved);
    double rollback = 0.0;
    double plain = 0.0;
    for (auto _ : state) {
        const int32_t first = g_sync.GetFrameCount();
        // The barrier a frame further on than the remote inputs would set it, so that eight frames
        // are played on the prediction (it stops at seven).
        g_sync.SetLastConfirmedFrame(first);
        for (int frame = 0; frame < kFrames; ++frame) {
            AddLocal(first + frame);
            SimulateAgain();
        }
        for (int frame = 0; frame < kFrames; ++frame) AddRemote(first + frame);
        const auto start = std::chrono::steady_clock::now();
        if (!g_sync.CheckSimulation() || g_sync.GetFrameCount() != first + kFrames) {
            state.SkipWithError("the rollback did not come back to the frame it left");
            break;
        }
        const auto middle = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFrames; ++frame) Run_UpdatePhase(nullptr);
        const auto end = std::chrono::steady_clock::now();
        rollback += Seconds(middle - start);
        plain += Seconds(end - middle);
        state.SetIterationTime(Seconds(end - start));
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["rollback_us"] = rollback / runs * 1e6;
    state.counters["plain_us"] = plain / runs * 1e6;
    state.counters["ratio"] = plain > 0.0 ? rollback / plain : 0.0;
    state.counters["state_bytes"] = g_sync.GetLastSavedFrame().state_size;
}

BENCHMARK_CAPTURE(RollbackAgainstPlainFrames, reachable_frames_saved, false)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(BenchMinTime(2.0));
BENCHMARK_CAPTURE(RollbackAgainstPlainFrames, every_frame_saved, true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(BenchMinTime(2.0));

} // namespace

KESTLE_BENCHMARK_MAIN()
