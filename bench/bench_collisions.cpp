// Collisions at scale, in a room sized so that each 16 x 16 box meets about two others, every box
// moving by up to 4 pixels a step.
//
// TreePass / BruteForcePass: the collision tree alone. One pass takes each box out under its old
// rectangle and in under its new one, then searches the tree with every box and counts the pairs
// (each unordered pair once, as the pass does through its pass marks); the brute-force pass tests
// every pair of boxes. "pairs" is the number found in the last pass (the two run different
// numbers of steps, so their rooms differ a little).
//
// HandleCollision / BruteForceCollision: the engine's collision-event pass over N instances of
// one object with a collision event with itself (an event without code), after every instance
// moved; beside it a pass that tests every pair with Collision_Instance. "pairs" counts the
// candidate pairs the pass found (boxes touching, events wanted) and the pairs that meet by the
// brute force.
//
// PlaceMeeting: 100,000 Command_PlaceMeeting calls (one iteration) of one instance at random places
// in a room of 5,000; "rewritten" counts the instances left waiting to be re-filed in the tree
// afterwards (0: the calls did not touch the tree).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_main.h"
#include "bench_sprites.h"
#include "foundation/memory/memory_manager.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/collision_pass.h"
#include "objects/collision/collision_queries.h"
#include "objects/collision/collision_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/collision/instance_rtree.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/gc/collector.h"

namespace {

struct Box;
using Tree = RTree<Box*, float, float, 6, 2>;

struct Box {
    float rect[4]; // left, top, right, bottom
    float dx, dy;
    int32_t index;
    int32_t passMark;
};

struct Field {
    std::vector<Box> boxes;
    float side;
    std::mt19937 random{1};

    explicit Field(int64_t count) {
        MemoryManager_EnablePools();
        // 16 x 16 boxes at a density where a box meets about two others.
        side = std::sqrt(static_cast<float>(count) * 16.0f * 16.0f * 2.0f);
        std::uniform_real_distribution<float> place(0.0f, side);
        std::uniform_real_distribution<float> speed(-4.0f, 4.0f);
        boxes.resize(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            const float x = place(random), y = place(random);
            boxes[i] = Box{{x, y, x + 16.0f, y + 16.0f}, speed(random), speed(random), static_cast<int32_t>(i), -1};
        }
    }

    // One step of motion, bouncing off the field's sides.
    void Move(Box& box) {
        if (box.rect[0] + box.dx < 0.0f || box.rect[2] + box.dx > side) box.dx = -box.dx;
        if (box.rect[1] + box.dy < 0.0f || box.rect[3] + box.dy > side) box.dy = -box.dy;
        box.rect[0] += box.dx;
        box.rect[2] += box.dx;
        box.rect[1] += box.dy;
        box.rect[3] += box.dy;
    }
};

struct PassContext {
    Box* self;
    int32_t pass;
    int64_t pairs;
};

bool CountPair(Box* other, void* context) {
    auto* pass = static_cast<PassContext*>(context);
    if (other != pass->self && other->passMark != pass->pass) ++pass->pairs;
    return true;
}

void TreePass(benchmark::State& state) {
    Field field(state.range(0));
    Tree tree(1024);
    for (Box& box : field.boxes) tree.Insert(&box.rect[0], &box.rect[2], &box);
    int32_t pass = 0;
    int64_t pairs = 0;
    for (auto _ : state) {
        for (Box& box : field.boxes) {
            const float old[4] = {box.rect[0], box.rect[1], box.rect[2], box.rect[3]};
            field.Move(box);
            if (tree.Remove(&old[0], &old[2], &box)) {
                const Tree::Rect cover = tree.Cover();
                tree.Remove(cover.min, cover.max, &box);
            }
            tree.Insert(&box.rect[0], &box.rect[2], &box);
        }
        PassContext context{nullptr, pass, 0};
        for (Box& box : field.boxes) {
            context.self = &box;
            tree.Search(&box.rect[0], &box.rect[2], CountPair, &context);
            box.passMark = pass;
        }
        ++pass;
        pairs = context.pairs;
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

void BruteForcePass(benchmark::State& state) {
    Field field(state.range(0));
    int64_t pairs = 0;
    for (auto _ : state) {
        for (Box& box : field.boxes) field.Move(box);
        pairs = 0;
        const size_t n = field.boxes.size();
        for (size_t i = 0; i < n; ++i) {
            const float* a = field.boxes[i].rect;
            for (size_t j = i + 1; j < n; ++j) {
                const float* b = field.boxes[j].rect;
                if (!(a[0] > b[2] || b[0] > a[2] || a[1] > b[3] || b[1] > a[3])) ++pairs;
            }
        }
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

// A room of N instances of one object that collides with itself.
struct Crowd {
    CRoom* room = new CRoom();
    std::vector<CInstance*> instances;
    std::vector<float> dx, dy;
    float side;
    std::mt19937 random{1};

    explicit Crowd(int64_t count) {
        MemoryManager_EnablePools();
        Sprite_Init();
        const int32_t box = Bench_AddBoxSprite(16);
        Object_InitTable();
        const int32_t object = Object_Add();
        CObject* record = Object_Find(object);
        record->AddOwnEvent(EVENT_COLLISION, object, new CEvent(nullptr, object));
        record->m_flags |= OBJECT_TYPE_COLLISION_PARTICIPANT;
        Room_SetCurrent(room);
        Collision_ResetState();
        side = std::sqrt(static_cast<float>(count) * 16.0f * 16.0f * 2.0f);
        std::uniform_real_distribution<float> place(0.0f, side);
        std::uniform_real_distribution<float> speed(-4.0f, 4.0f);
        for (int64_t i = 0; i < count; ++i) {
            auto* instance = new CInstance(place(random), place(random), static_cast<int32_t>(100001 + i), object, true);
            instance->SetSpriteIndex(box);
            room->AddInstance(instance);
            instances.push_back(instance);
            dx.push_back(speed(random));
            dy.push_back(speed(random));
        }
        CollisionTree_Rebuild(true);
        HandleCollision();
    }
    ~Crowd() {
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
    void Step() {
        for (size_t i = 0; i < instances.size(); ++i) {
            CInstance* instance = instances[i];
            if (instance->i_x + dx[i] < 0.0f || instance->i_x + dx[i] > side) dx[i] = -dx[i];
            if (instance->i_y + dy[i] < 0.0f || instance->i_y + dy[i] > side) dy[i] = -dy[i];
            instance->SetPosition(instance->i_x + dx[i], instance->i_y + dy[i]);
        }
    }
};

void HandleCollisionPass(benchmark::State& state) {
    Crowd crowd(state.range(0));
    int64_t pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        crowd.Step();
        state.ResumeTiming();
        HandleCollision();
        pairs = Collision_State().pairCount;
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

void BruteForceCollision(benchmark::State& state) {
    Crowd crowd(state.range(0));
    int64_t pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        crowd.Step();
        state.ResumeTiming();
        pairs = 0;
        const size_t n = crowd.instances.size();
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (Collision_Instance(crowd.instances[i], crowd.instances[j], true)) ++pairs;
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

void PlaceMeeting(benchmark::State& state) {
    Crowd crowd(5000);
    CInstance* self = crowd.instances.front();
    std::uniform_real_distribution<float> place(0.0f, crowd.side);
    std::vector<float> xs, ys;
    for (int i = 0; i < 100000; ++i) {
        xs.push_back(place(crowd.random));
        ys.push_back(place(crowd.random));
    }
    CollisionTree_ProcessDirty();
    int64_t met = 0;
    for (auto _ : state) {
        met = 0;
        for (size_t i = 0; i < xs.size(); ++i) met += Command_PlaceMeeting(self, -3, xs[i], ys[i]) ? 1 : 0;
    }
    int64_t waiting = 0;
    for (CInstance* i = Collision_State().dirty.head; i != nullptr; i = i->m_collisionDirtyLink.next) ++waiting;
    state.counters["met"] = static_cast<double>(met);
    state.counters["rewritten"] = static_cast<double>(waiting);
}

} // namespace

BENCHMARK(HandleCollisionPass)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BruteForceCollision)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(2));
BENCHMARK(PlaceMeeting)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(TreePass)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BruteForcePass)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

KESTLE_BENCHMARK_MAIN()
