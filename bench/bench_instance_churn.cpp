// Instances destroyed and created every frame: an object with n instances (1,000, 10,000 and
// 100,000) of which one frame destroys k (1% of them, spread evenly along the object's list, or
// all of them) through the game's own commands (`Command_InstanceDestroy`, then the frame's
// clean-up of destroyed instances, `CRoom::RemoveDestroyedInstances`) and creates k new ones
// (`Command_InstanceCreateDepth`). Two families: the object alone, and the object as one of two
// children of a parent whose list of its descendants' instances holds the sibling's n instances
// between the object's (the sibling's stay), so that leaving the ancestors' lists is measured too.
// One iteration is one frame's destructions and creations; the collector's step that frees the
// destroyed instances is outside the timed part. Under callgrind, the instructions of one frame
// are the inclusive count of `ChurnFrame` over its calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_package.h"
#include "foundation/run/run_state.h"
#include "game/lifecycle.h"
#include "game/start/game_start.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "objects/object_preparation.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "rooms/room_table.h"
#include "script/gc/collector.h"

namespace {

constexpr int32_t kPlain = 0;
constexpr int32_t kParent = 1;
constexpr int32_t kChild = 2;
constexpr int32_t kSibling = 3;

const char* const kSource = "gen8 {\n name \"InstanceChurn\"\n rooms 0\n last_instance_id 100000\n}\n"
                            "object obj_plain {\n}\n"
                            "object obj_parent {\n}\n"
                            "object obj_child {\n parent obj_parent\n}\n"
                            "object obj_sibling {\n parent obj_parent\n}\n"
                            "room \"rm_field\" {\n size 1024 768\n speed 60\n}\n";

void StartGame() {
    static bool started = false;
    if (started) return;
    started = true;
    Lifecycle_Init();
    Bench_LoadPackage(kSource, "bench_instance_churn");
    if (!Object_Prepare() || !Room_Prepare()) {
        std::fprintf(stderr, "bench_instance_churn: the game does not prepare\n");
        std::abort();
    }
    g_Run.PendingRoom = ROOM_NONE;
    Run_GameStart();
    if (Room_Current() == nullptr || Object_Find(kChild)->m_parent != Object_Find(kParent)) {
        std::fprintf(stderr, "bench_instance_churn: the room or the family is missing\n");
        std::abort();
    }
}

CInstance* Create(int32_t objectIndex, int32_t i) {
    return Command_InstanceCreateDepth(objectIndex, static_cast<float>(i % 1024), static_cast<float>(i % 768), 0,
                                       nullptr, nullptr);
}

void Clean() {
    Room_Current()->RemoveDestroyedInstances(false);
    GC_Collect(-1);
}

// The churned object's instances in its list's order, as the benchmark keeps them: the frame's
// destructions leave it and its creations join it at the end, as they do the object's list.
struct Population {
    int32_t count = 0;
    bool family = false;
    std::vector<CInstance*> churned;

    int32_t Object() const { return family ? kChild : kPlain; }

    void Make(int32_t n, bool withFamily) {
        count = n;
        family = withFamily;
        for (int32_t i = 0; i < n; ++i) {
            churned.push_back(Create(Object(), i));
            if (family) Create(kSibling, i);
        }
    }

    // Every instance of the room goes (in the room's order, which is the order they were made in,
    // so even a search from each list's front finds each at once).
    void Clear() {
        for (CInstance* i = Room_Current()->m_active.first; i != nullptr; i = i->m_roomNext) Command_InstanceDestroy(i);
        Clean();
        churned.clear();
    }
};

Population g_population;

// One frame: every `stride`-th churned instance from `offset` on destroyed, the clean-up, as many
// made anew. The destroyed ones are taken out of the population afterwards, untimed.
__attribute__((noinline)) void ChurnFrame(Population& population, int32_t stride, int32_t offset,
                                          std::vector<CInstance*>& made) {
    std::vector<CInstance*>& churned = population.churned;
    int32_t destroyed = 0;
    for (size_t i = static_cast<size_t>(offset); i < churned.size(); i += static_cast<size_t>(stride), ++destroyed)
        Command_InstanceDestroy(churned[i]);
    Room_Current()->RemoveDestroyedInstances(false);
    for (int32_t i = 0; i < destroyed; ++i) made.push_back(Create(population.Object(), i));
}

void Churn(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const auto percent = static_cast<int32_t>(state.range(1));
    const bool family = state.range(2) != 0;
    StartGame();
    if (g_population.count != n || g_population.family != family || g_population.churned.empty()) {
        g_population.Clear();
        g_population.Make(n, family);
    }
    const int32_t stride = percent >= 100 ? 1 : 100 / percent;
    std::vector<CInstance*> made;
    int32_t frame = 0;
    for (auto _ : state) {
        made.clear();
        const int32_t offset = frame++ % stride;
        ChurnFrame(g_population, stride, offset, made);
        state.PauseTiming();
        std::vector<CInstance*>& churned = g_population.churned;
        size_t kept = 0;
        for (size_t i = 0; i < churned.size(); ++i)
            if (i < static_cast<size_t>(offset) || (i - static_cast<size_t>(offset)) % static_cast<size_t>(stride) != 0)
                churned[kept++] = churned[i];
        churned.resize(kept);
        churned.insert(churned.end(), made.begin(), made.end());
        GC_Collect(-1);
        state.ResumeTiming();
    }
    // The lists still hold exactly the population: nothing was lost or left behind.
    const CObject* object = Object_Find(g_population.Object());
    if (object->m_ownInstances.Count() != n) state.SkipWithError("the object's list lost count");
    if (family && Object_Find(kParent)->m_allInstances.Count() != 2 * n) state.SkipWithError("the parent's list lost count");
    state.counters["instances"] = n;
    state.counters["per_frame"] = static_cast<double>(made.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(made.size()));
}

// n, percent destroyed and made a frame, with a parent and a sibling (1) or alone (0).
BENCHMARK(Churn)
    ->ArgNames({"n", "pct", "family"})
    ->ArgsProduct({{1000, 10000, 100000}, {1, 100}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(BenchMinTime(1.0));

} // namespace

KESTLE_BENCHMARK_MAIN()
