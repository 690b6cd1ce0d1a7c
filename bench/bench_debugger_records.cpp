// The debugger's two largest replies, written into a reused byte vector, in bytes per second beside
// a plain memcpy of the same number of bytes in the same program:
// - the paused details with every detail bit (0x7F), written from inside running code 101 calls
//   deep (a script calling itself 100 times, one argument and one local a level), in a room of
//   1,000 instances with ten variables each; self is one of them;
// - the status reply of a newer-format package with 128 frame samples and 4,096 debug messages,
//   which the reply takes: they are put back with the timer stopped.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_package.h"
#include "debugger/control/debug_status.h"
#include "debugger/inspect/debug_call_stack.h"
#include "debugger/inspect/debug_details.h"
#include "debugger/link/debug_link.h"
#include "debugger/link/debug_packets.h"
#include "foundation/debug_messages.h"
#include "foundation/run/run_state.h"
#include "game/lifecycle.h"
#include "game/start/game_start.h"
#include "objects/instances/instance.h"
#include "objects/object_preparation.h"
#include "rooms/room.h"
#include "rooms/room_table.h"
#include "script/debug/call_stack.h"

namespace {

constexpr int kInstances = 1000;
constexpr int kDepth = 100;
constexpr int32_t kAllDetails = 0x7F;
constexpr int kSamples = 128;
constexpr int kMessages = DEBUG_MESSAGES_MAX;

std::string Source() {
    std::string items;
    // v0 .. v9 = 0.5 .. 9.5
    for (int v = 0; v < 10; ++v)
        items += " push.d " + std::to_string(v) + ".5\n pop.v.d self.v" + std::to_string(v) + "\n";
    return "gen8 {\n name \"DebuggerRecords\"\n debug_disabled 0\n format 2\n rooms 0\n last_instance_id 100001\n}\n"
           "code init {\n push.i.e 0\n pop.v.i global.i\n exit\n}\n"
           "glob {\n init\n}\n"
           "code item_create {\n" + items + " exit\n}\n"
           // for (global.i = 0; global.i < N; ++global.i) instance_create_depth(global.i, global.i, 0, obj_item)
           "code spawner_create {\n"
           "loop:\n"
           " push.i.e 0\n conv.i.v\n push.i.e 0\n conv.i.v\n"
           " push.v global.i\n push.v global.i\n"
           " call instance_create_depth 4\n popz.v\n"
           " push.v global.i\n push.i.e 1\n add.i.v\n pop.v.v global.i\n"
           " push.v global.i\n push.i " + std::to_string(kInstances) + "\n set.i.v lt\n bt loop\n"
           " exit\n}\n"
           // deep(n): local d = n; if (n > 0) deep(n - 1) else bench_details()
           "code vtl_Script_deep arguments=1 locals=1 {\n"
           " push.v argscope.0\n pop.v.v local.d\n"
           " push.v argscope.0\n push.i.e 0\n set.i.v gt\n bf bottom\n"
           " push.v argscope.0\n push.i.e 1\n sub.i.v\n call deep 1\n popz.v\n b done\n"
           "bottom:\n call bench_details 0\n popz.v\n"
           "done:\n push.i.e 0\n conv.i.v\n ret.v\n}\n"
           "code vtl_Script_outer {\n push.i " + std::to_string(kDepth - 1) + "\n conv.i.v\n call deep 1\n popz.v\n exit\n}\n"
           "scripts {\n deep vtl_Script_deep\n outer vtl_Script_outer\n}\n"
           "object obj_item {\n event 0 0 item_create\n}\n"
           "object obj_spawner {\n event 0 0 spawner_create\n}\n"
           "room \"rm_records\" {\n size 1024 768\n speed 60\n instance 0 0 1 100001\n}\n";
}

// While set, bench_details times the paused details under it; else it writes one reply for its size.
benchmark::State* g_timed = nullptr;
std::vector<uint8_t> g_details;
int g_levels = 0;

void BenchDetails(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    RValue_SetUndefined(result);
    if (g_timed == nullptr) {
        g_details.clear();
        DebugReply reply(g_details, false, 0);
        Debug_WritePausedDetails(reply, kAllDetails);
        g_levels = 0;
        VM_WalkCallStack([](const CallStackLevel&, void*) { ++g_levels; }, nullptr);
        return;
    }
    for (auto _ : *g_timed) {
        g_details.clear();
        DebugReply reply(g_details, false, 0);
        Debug_WritePausedDetails(reply, kAllDetails);
        benchmark::DoNotOptimize(g_details.data());
    }
}

void StartGame() {
    static bool started = false;
    if (started) return;
    started = true;
    Lifecycle_Init();
    Function_Add("bench_details", BenchDetails, 0);
    Bench_LoadPackage(Source(), "bench_debugger_records");
    if (!Object_Prepare() || !Room_Prepare()) {
        std::fprintf(stderr, "bench_debugger_records: the game does not prepare\n");
        std::abort();
    }
    g_Run.PendingRoom = ROOM_NONE;
    Run_GameStart();
    if (Room_Current() == nullptr || Room_Current()->m_active.count != kInstances + 1) {
        std::fprintf(stderr, "bench_debugger_records: the room holds %d instances, not %d\n",
                     Room_Current() != nullptr ? Room_Current()->m_active.count : -1, kInstances + 1);
        std::abort();
    }
    DebugMessages_SetEnabled(true);
}

// Runs outer() with the first item as self, down to bench_details at the bottom.
void RunDeep() {
    CInstance* self = Instance_FindById(100002);
    CCode* code = Script_GetScript(Script_Find("outer"))->m_code;
    RValue result;
    RValue_InitUndefined(&result);
    Code_Execute(self, self, code, &result, false);
    RValue_SetUndefined(&result);
}

size_t DetailsSize() {
    StartGame();
    g_timed = nullptr;
    g_details.clear();
    RunDeep();
    return g_details.size();
}

void PausedDetails(benchmark::State& state) {
    const size_t size = DetailsSize();
    if (size == 0) {
        state.SkipWithError("the details were not written");
        return;
    }
    if (g_levels != kDepth + 1) {
        state.SkipWithError("the call stack is not as deep as meant");
        return;
    }
    g_timed = &state;
    RunDeep();
    g_timed = nullptr;
    state.counters["reply_bytes"] = static_cast<double>(g_details.size());
    state.counters["levels"] = g_levels;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_details.size()));
}

void Refill() {
    for (int i = 0; i < kSamples; ++i) Debug_SampleFrame();
    for (int i = 0; i < kMessages; ++i) Debug_AddMessage(DEBUG_MESSAGE_OUTPUT, "message %04d of the frame's output", i);
}

// A status request: the header, then the echo word and flags 0 (no profile capture, limiting on).
const std::vector<uint8_t> kStatusRequest(24, 0);

void WriteStatus(std::vector<uint8_t>& bytes) {
    bytes.clear();
    DebugRequest request(kStatusRequest.data(), static_cast<int32_t>(kStatusRequest.size()));
    DebugReply reply(bytes, true, 1);
    Debug_WriteStatus(request, reply);
}

size_t StatusSize() {
    StartGame();
    std::vector<uint8_t> bytes;
    Refill();
    WriteStatus(bytes);
    return bytes.size();
}

void StatusReply(benchmark::State& state) {
    StartGame();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        state.PauseTiming();
        Refill();
        state.ResumeTiming();
        WriteStatus(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    if (DebugLink().frameSamples.size() != 0 || DebugMessages_Count() != 0) state.SkipWithError("the reply left samples or messages");
    state.counters["reply_bytes"] = static_cast<double>(bytes.size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void Memcpy(benchmark::State& state, size_t size) {
    std::vector<uint8_t> from(size, 0xAB);
    std::vector<uint8_t> to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["reply_bytes"] = static_cast<double>(size);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void MemcpyPausedDetails(benchmark::State& state) { Memcpy(state, DetailsSize()); }
void MemcpyStatusReply(benchmark::State& state) { Memcpy(state, StatusSize()); }

BENCHMARK(PausedDetails);
BENCHMARK(MemcpyPausedDetails);
BENCHMARK(StatusReply);
BENCHMARK(MemcpyStatusReply);

} // namespace

KESTLE_BENCHMARK_MAIN()
