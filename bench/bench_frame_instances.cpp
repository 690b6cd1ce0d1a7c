// Whole frames of a room of moving instances: the frame body (`Run_Frame`: the step with its event
// passes, motion, the draw part and the collector's step) over 10,000 instances (or the count of
// the environment variable N), the same game that bench/frame_vs_love.sh runs in LÖVE 11.4
// (../shared/bench/love-step/). A spawner's create event makes them with instance_create_depth at
// (i mod 1024, i mod 768); each sets its built-in speeds (hspeed 1.5, vspeed 0.5) and alarm 0 to
// i mod 30 + 1; the alarm flips hspeed and sets itself to 30 again; the step event wraps x past
// 1024 and y past 768. The engine moves them by their speeds. One iteration is one frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_main.h"
#include "bench_package.h"
#include "foundation/run/run_state.h"
#include "game/frame_body.h"
#include "game/lifecycle.h"
#include "game/start/game_start.h"
#include "objects/instances/instance.h"
#include "objects/object_preparation.h"
#include "rooms/room.h"
#include "rooms/room_table.h"

namespace {

// The count the environment gives (N), run as given: a count that is not a positive number below
// ten million stops the benchmark rather than measuring another.
int InstanceCount() {
    const char* text = std::getenv("N");
    if (text == nullptr) return 10000;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n <= 0 || n >= 10000000) {
        std::fprintf(stderr, "bench_frame_instances: N=%s is not an instance count\n", text);
        std::exit(2);
    }
    return static_cast<int>(n); // the spawner's loop bound is a 32-bit constant
}

std::string Source(int count) {
    const std::string n = std::to_string(count);
    return "gen8 {\n name \"FrameInstances\"\n rooms 0\n last_instance_id 100001\n}\n"
           "code init {\n push.i.e 0\n pop.v.i global.i\n exit\n}\n"
           "glob {\n init\n}\n"
           // hspeed = 1.5; vspeed = 0.5; alarm[0] = global.i mod 30 + 1
           "code mover_create {\n"
           " push.d 1.5\n pop.v.d self.hspeed\n"
           " push.d 0.5\n pop.v.d self.vspeed\n"
           " push.v global.i\n push.i.e 30\n mod.i.v\n push.i.e 1\n add.i.v\n push.i.e 0\n pop.v.v self.alarm index\n"
           " exit\n}\n"
           // hspeed = -hspeed; alarm[0] = 30
           "code mover_alarm {\n"
           " push.v self.hspeed\n neg.v\n pop.v.v self.hspeed\n"
           " push.i.e 30\n conv.i.v\n push.i.e 0\n pop.v.v self.alarm index\n"
           " exit\n}\n"
           // if (x > 1024) x -= 1024; if (y > 768) y -= 768
           "code mover_step {\n"
           " push.v self.x\n push.i.e 1024\n set.i.v gt\n bf nox\n"
           " push.v self.x\n push.i.e 1024\n sub.i.v\n pop.v.v self.x\n"
           "nox:\n"
           " push.v self.y\n push.i.e 768\n set.i.v gt\n bf noy\n"
           " push.v self.y\n push.i.e 768\n sub.i.v\n pop.v.v self.y\n"
           "noy:\n exit\n}\n"
           // for (global.i = 0; global.i < N; ++global.i)
           //     instance_create_depth(global.i mod 1024, global.i mod 768, 0, obj_mover)
           "code spawner_create {\n"
           "loop:\n"
           " push.i.e 0\n conv.i.v\n push.i.e 0\n conv.i.v\n"
           " push.v global.i\n push.i.e 768\n mod.i.v\n"
           " push.v global.i\n push.i 1024\n mod.i.v\n"
           " call instance_create_depth 4\n popz.v\n"
           " push.v global.i\n push.i.e 1\n add.i.v\n pop.v.v global.i\n"
           " push.v global.i\n push.i " + n + "\n set.i.v lt\n bt loop\n"
           " exit\n}\n"
           "object obj_mover {\n event 0 0 mover_create\n event 2 0 mover_alarm\n event 3 0 mover_step\n}\n"
           "object obj_spawner {\n event 0 0 spawner_create\n}\n"
           "room \"rm_field\" {\n size 1024 768\n speed 60\n instance 0 0 1 100001\n}\n";
}

// The game is loaded, prepared and started once: its first room holds the spawner and the movers.
void StartGame(int count) {
    static bool started = false;
    if (started) return;
    started = true;
    // A pass of the program begins as the engine's does: hooks, the built-in variables, the rooms.
    Lifecycle_Init();
    Bench_LoadPackage(Source(count), "bench_frame_instances");
    if (!Object_Prepare() || !Room_Prepare()) {
        std::fprintf(stderr, "bench_frame_instances: the game does not prepare\n");
        std::abort();
    }
    g_Run.PendingRoom = ROOM_NONE;
    Run_GameStart();
    if (Room_Current() == nullptr || Room_Current()->m_active.count != count + 1) {
        std::fprintf(stderr, "bench_frame_instances: the room holds %d instances, not %d\n",
                     Room_Current() != nullptr ? Room_Current()->m_active.count : -1, count + 1);
        std::abort();
    }
    // One frame before any is timed: what a first frame does once (order copies of the lists, the
    // collision tree) is no steady frame's cost, and a profiler that sees a single timed frame
    // (under callgrind the benchmark times one) sees a steady one.
    Run_Frame();
}

void Frame(benchmark::State& state) {
    const int count = InstanceCount();
    StartGame(count);
    for (auto _ : state) Run_Frame();
    if (g_Run.PendingRoom != ROOM_NONE) state.SkipWithError("the game asked for a room change");
    // Where the first mover stands: the game moved it (it starts at 0, 0).
    CInstance* first = Instance_FindById(100002);
    state.counters["instances"] = count;
    state.counters["first_x"] = first != nullptr ? first->i_x : -1.0;
    state.counters["first_y"] = first != nullptr ? first->i_y : -1.0;
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(Frame)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

} // namespace

KESTLE_BENCHMARK_MAIN()
