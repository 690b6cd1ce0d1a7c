// The straight-line and potential-field planners in a room of solid 16 x 16 walls covering about a
// twentieth of it, an 8 x 8 mover planning from the left side to the right in steps of 4.
//
// LinearPath / PotentialPath: one plan per iteration, from a free place on the left to a free place
// on the right (factor 4 for the potential field); "points" is the last path's point count and
// "found" whether it reached the goal. Each step asks the collision tree whether the mover is free
// at one point (two for the potential field, and more while it turns aside).
//
// PathWrittenPointByPoint / PathWrittenOnce: writing a straight path of N points by adding one
// point at a time (the path computes its points and length after each change) beside writing it
// once from a list, as the planners do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "bench_main.h"
#include "bench_sprites.h"
#include "foundation/memory/memory_manager.h"
#include "objects/collision/collision_queries.h"
#include "objects/collision/collision_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "objects/motion/motion_planners.h"
#include "objects/motion/path.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/gc/collector.h"

namespace {

struct Walls {
    CRoom* room = new CRoom();
    std::vector<CInstance*> instances;
    CInstance* mover = nullptr;
    float side;
    float xStart = 0, yStart = 0, xGoal = 0, yGoal = 0;

    explicit Walls(int64_t count) {
        MemoryManager_EnablePools();
        // Walls of a 16 x 16 box, the walker an 8 x 8 box.
        Sprite_Init();
        const int32_t wallBox = Bench_AddBoxSprite(16);
        const int32_t walkerBox = Bench_AddBoxSprite(8);
        Object_InitTable();
        const int32_t wall = Object_Add();
        Object_Find(wall)->m_flags |= OBJECT_TYPE_SOLID;
        const int32_t walker = Object_Add();
        Room_SetCurrent(room);
        Collision_ResetState();
        side = std::sqrt(static_cast<float>(count) * 16.0f * 16.0f * 20.0f);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(0.0f, side);
        for (int64_t i = 0; i < count; ++i) Add(wall, wallBox, place(random), place(random));
        mover = Add(walker, walkerBox, 0, 0);
        CollisionTree_Rebuild(true);
        CollisionTree_ProcessDirty();
        xStart = 4;
        xGoal = side - 12;
        yStart = FreeY(xStart);
        yGoal = FreeY(xGoal);
    }
    // A free place for the mover at x, from the middle of the side down.
    float FreeY(float x) {
        float y = side / 2;
        while (!Command_PlaceFree(mover, x, y) && y < side) y += 8;
        return y;
    }
    CInstance* Add(int32_t object, int32_t sprite, float x, float y) {
        auto* instance = new CInstance(x, y, static_cast<int32_t>(100001 + instances.size()), object, true);
        instance->SetSpriteIndex(sprite);
        room->AddInstance(instance);
        instances.push_back(instance);
        return instance;
    }
    ~Walls() {
        for (CInstance* instance : instances) {
            room->RemoveInstance(instance, true);
            GC_FreeObject(instance, false);
        }
        delete room;
        Room_SetCurrent(nullptr);
        Collision_ResetState();
        Object_FreeAll();
        Sprite_Free();
    }
};

void LinearPath(benchmark::State& state) {
    Walls walls(state.range(0));
    walls.mover->SetPosition(walls.xStart, walls.yStart);
    CPath path;
    bool found = false;
    for (auto _ : state)
        found = Motion_LinearPath(walls.mover, &path, walls.xGoal, walls.yGoal, 4, -3, false);
    state.counters["points"] = path.GetCount();
    state.counters["found"] = found ? 1 : 0;
}

void PotentialPath(benchmark::State& state) {
    Walls walls(state.range(0));
    walls.mover->SetPosition(walls.xStart, walls.yStart);
    CPath path;
    bool found = false;
    for (auto _ : state)
        found = Motion_PotentialPath(walls.mover, &path, walls.xGoal, walls.yGoal, 4, 4, -3, false);
    state.counters["points"] = path.GetCount();
    state.counters["found"] = found ? 1 : 0;
}

void PathWrittenPointByPoint(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        CPath path;
        for (int32_t i = 0; i < count; ++i) path.AddPoint(static_cast<float>(i) * 4, 0, 100);
        benchmark::DoNotOptimize(path.GetLength());
    }
}

void PathWrittenOnce(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        CPath path;
        std::vector<PathPoint> points;
        for (int32_t i = 0; i < count; ++i) points.push_back({static_cast<float>(i) * 4, 0, 100});
        path.Set(PATH_STRAIGHT, 0, path.GetPrecision(), std::move(points));
        benchmark::DoNotOptimize(path.GetLength());
    }
}

} // namespace

BENCHMARK(LinearPath)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PotentialPath)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PathWrittenPointByPoint)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PathWrittenOnce)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

KESTLE_BENCHMARK_MAIN()
