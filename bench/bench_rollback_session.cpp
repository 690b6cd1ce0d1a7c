// One frame of one peer of a two-player session beside one frame of a one-player session of the
// same game, in one run; each peer's input delay is 2 frames. Two peer-to-peer backends in this process talk over loopback ports; peer
// A drives the game (100 managed instances of 20 variables moving each step) through its session
// listener, peer B a stand-in that keeps no state. A's frame is what the frame driver does: `Poll`,
// `AddLocalInput`, `SyncInput`, the game's step and `AdvanceFrame` (which saves the state with its
// checksum and polls again). Both peers send the same input every frame, so the predictions hold
// and nothing is simulated again. The one-player frame: the same calls on the one-player backend
// and the same step. The counter "ratio" (peer / one player) is the figure the goal sets (at most
// 2); "save_us" is the part of the peer's frame spent writing the game's state, "saves" the states
// written a frame (the synchroniser saves only those a rollback can reach).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench_main.h"
#include "bench_package.h"
#include "bench_rollback_movers.h"
#include "foundation/run/run_state.h"
#include "game/frame_body.h"
#include "game/lifecycle.h"
#include "game/start/game_start.h"
#include "objects/object_preparation.h"
#include "platform/net/net_layer.h"
#include "rollback/backends/p2p_backend.h"
#include "rollback/backends/single_player_backend.h"
#include "rollback/core/rollback_clock.h"
#include "rollback/input_blocks.h"
#include "rollback/input_definitions.h"
#include "rollback/rollback_globals.h"
#include "rollback/session_listener.h"
#include "rooms/room.h"
#include "rooms/room_table.h"

namespace {

constexpr int kInstances = 100;
constexpr int kVariables = 20;
constexpr int kPlayers = 2;
constexpr int kInputDelay = 2;

std::string Source() { return RollbackMoversSource("RollbackSession", kInstances, kVariables); }

// The game's listener for the states; the session's events only counted (the game side's handling
// of them, player objects and script events, is not the frame's cost).
class GameSide final : public SessionListener {
public:
    bool SaveState(uint8_t** blob, int32_t* size, int32_t** ids, int32_t* count) override {
        const auto start = std::chrono::steady_clock::now();
        const bool saved = Game()->SaveState(blob, size, ids, count);
        saving += std::chrono::steady_clock::now() - start;
        saves++;
        return saved;
    }
    bool LoadState(const uint8_t* blob, int32_t size, const int32_t* ids) override {
        return Game()->LoadState(blob, size, ids);
    }
    bool LogState(const char* name, const uint8_t* blob, int32_t size) override { return Game()->LogState(name, blob, size); }
    bool CompareStates(const uint8_t* a, uint32_t size_a, const uint8_t* b, int32_t size_b) override {
        return Game()->CompareStates(a, size_a, b, size_b);
    }
    void FreeState(void* pointer) override { Game()->FreeState(pointer); }
    bool AdvanceFrame() override {
        rollbacks++;
        return false;
    }
    bool OnEvent(const SessionEvent&) override {
        events++;
        return true;
    }
    bool MayStartRunning() override { return true; }
    int rollbacks = 0;
    int events = 0;
    int64_t saves = 0;
    std::chrono::steady_clock::duration saving{};

private:
    static SessionListener* Game() { return Rollback_GetSessionListener(); }
};

// Peer B: a state of four bytes, frames that only take the inputs.
class StandIn final : public SessionListener {
public:
    bool SaveState(uint8_t** blob, int32_t* size, int32_t** ids, int32_t* count) override {
        *blob = static_cast<uint8_t*>(std::calloc(1, 4));
        *size = 4;
        *ids = nullptr;
        *count = 0;
        return true;
    }
    bool LoadState(const uint8_t*, int32_t, const int32_t*) override { return true; }
    bool LogState(const char*, const uint8_t*, int32_t) override { return false; }
    bool CompareStates(const uint8_t*, uint32_t, const uint8_t*, int32_t) override { return true; }
    void FreeState(void* pointer) override { std::free(pointer); }
    bool AdvanceFrame() override;
    bool OnEvent(const SessionEvent&) override { return true; }
    bool MayStartRunning() override { return true; }
    Peer2PeerBackend* backend = nullptr;
};

struct Bench {
    GameSide game;
    StandIn standIn;
    std::unique_ptr<Peer2PeerBackend> a;
    std::unique_ptr<Peer2PeerBackend> b;
    SinglePlayerBackend single{&game};
    std::unique_ptr<uint8_t[]> bInputs;
};

Bench* g_bench = nullptr;

bool StandIn::AdvanceFrame() {
    int32_t flags = 0;
    backend->SyncInput(g_bench->bInputs.get(), kPlayers * Rollback_GetInputSize(), &flags);
    backend->AdvanceFrame();
    return true;
}

void Fail(const char* what) {
    std::fprintf(stderr, "bench_rollback_session: %s\n", what);
    std::abort();
}

// The game started in its room with two players' input blocks, and the two peers synchronised.
void Start() {
    if (g_bench != nullptr) return;
    Lifecycle_Init();
    Bench_LoadPackage(Source(), "bench_rollback_session");
    if (!Object_Prepare() || !Room_Prepare()) Fail("the game does not prepare");
    g_Run.PendingRoom = ROOM_NONE;
    Run_GameStart();
    if (Room_Current() == nullptr || Room_Current()->m_active.count != kInstances + 1) Fail("the room does not hold the movers");
    RollbackGlobals& globals = Rollback_Globals();
    Rollback_InstallDefaultInputs();
    Rollback_SizeInputBlocks(kPlayers);
    globals.numPlayers = kPlayers;
    globals.localPlayerId = 0;
    globals.gameRunning = 1;
    g_bench = new Bench;
    const int32_t size = Rollback_GetInputSize();
    g_bench->bInputs = std::make_unique<uint8_t[]>(static_cast<size_t>(kPlayers * size));
    g_bench->a = std::make_unique<Peer2PeerBackend>(&g_bench->game, 0, kPlayers, size, 0);
    g_bench->b = std::make_unique<Peer2PeerBackend>(&g_bench->standIn, 0, kPlayers, size, 0);
    g_bench->standIn.backend = g_bench->b.get();
    Peer2PeerBackend& a = *g_bench->a;
    Peer2PeerBackend& b = *g_bench->b;
    const PlayerRecord players[] = {{PlayerType::Local, 1, Net_Loopback(), 0}, {PlayerType::Remote, 2, Net_Loopback(), b.LocalPort()},
                                    {PlayerType::Remote, 1, Net_Loopback(), a.LocalPort()}, {PlayerType::Local, 2, Net_Loopback(), 0}};
    int32_t handle = 0;
    int32_t localA = -1;
    int32_t localB = -1;
    if (a.AddPlayer(&players[0], &localA) != RollbackError::Ok || a.AddPlayer(&players[1], &handle) != RollbackError::Ok ||
        b.AddPlayer(&players[2], &handle) != RollbackError::Ok || b.AddPlayer(&players[3], &localB) != RollbackError::Ok)
        Fail("the players are refused");
    // Each peer's own input goes kInputDelay frames ahead, as a game's rollback_set_input_delay does.
    if (a.SetFrameDelay(localA, kInputDelay) != RollbackError::Ok || b.SetFrameDelay(localB, kInputDelay) != RollbackError::Ok)
        Fail("the input delay is refused");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (a.Synchronizing() || b.Synchronizing()) {
        if (std::chrono::steady_clock::now() > until) Fail("the peers do not synchronise");
        a.Poll();
        b.Poll();
    }
    PlayerRecord one{PlayerType::Local, 1, 0, 0};
    g_bench->single.AddPlayer(&one, &handle);
    g_bench->single.Poll();
}

// One frame as the frame driver runs it on `backend`, with the game's step.
bool GameFrame(Backend& backend, const uint8_t* mine) {
    RollbackGlobals& globals = Rollback_Globals();
    if (backend.Poll() != RollbackError::Ok) return false;
    if (backend.AddLocalInput(0, mine, Rollback_GetInputSize()) != RollbackError::Ok) return false;
    InputBuffer& inputs = Rollback_GetFrameInputs();
    int32_t flags = 0;
    if (backend.SyncInput(inputs.data(), inputs.size, &flags) != RollbackError::Ok) return false;
    Rollback_SplitFrameInputs();
    Run_UpdatePhase(nullptr);
    globals.currentFrame += 1;
    Run_SetCurrentFrame(globals.currentFrame);
    return backend.AdvanceFrame() == RollbackError::Ok;
}

// Peer B's frame, outside the timed part.
void StandInFrame(const uint8_t* mine) {
    Peer2PeerBackend& b = *g_bench->b;
    b.Poll();
    if (b.AddLocalInput(1, mine, Rollback_GetInputSize()) != RollbackError::Ok) return;
    g_bench->standIn.AdvanceFrame();
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void PeerFrameAgainstOnePlayerFrame(benchmark::State& state) {
    Start();
    uint8_t mine[GameInput::kMaxBytes] = {};
    mine[0] = 1;
    double peer = 0.0;
    double single = 0.0;
    int refused = 0;
    g_bench->game.saving = {};
    g_bench->game.saves = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool played = GameFrame(*g_bench->a, mine);
        const auto middle = std::chrono::steady_clock::now();
        StandInFrame(mine);
        const auto before = std::chrono::steady_clock::now();
        GameFrame(g_bench->single, mine);
        const auto end = std::chrono::steady_clock::now();
        if (!played) refused++;
        peer += Seconds(middle - start);
        single += Seconds(end - before);
        state.SetIterationTime(Seconds(middle - start) + Seconds(end - before));
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["peer_us"] = peer / runs * 1e6;
    state.counters["one_player_us"] = single / runs * 1e6;
    state.counters["ratio"] = single > 0.0 ? peer / single : 0.0;
    // Of the peer's frame: the game's state written at each frame's end.
    state.counters["save_us"] = Seconds(g_bench->game.saving) / runs * 1e6;
    state.counters["saves"] = static_cast<double>(g_bench->game.saves) / runs;
    state.counters["held_frames"] = refused;
    state.counters["rollbacks"] = g_bench->game.rollbacks;
}

BENCHMARK(PeerFrameAgainstOnePlayerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(2.0));

} // namespace

KESTLE_BENCHMARK_MAIN()
