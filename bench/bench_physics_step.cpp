// The physics world's frame against the library's own step: a pile of 500 dynamic boxes on a
// static floor, made straight in the library world with instances as their bodies' user data,
// settled for 120 frames, then one frame of `CPhysicsWorld::Step` (path walk, pre-step walk,
// sub-steps, forces cleared, copy-back to the instances) beside a bare `b2World::Step` of an
// identical pile with the same step length, frame after frame in the same run. Counters:
// engine_us and bare_us (mean microseconds a frame) and their ratio (the goal is at most 1.2),
// the bodies still awake, and whether both piles still stand alike.

#include <benchmark/benchmark.h>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <chrono>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/gc/collector.h"

namespace {

constexpr int kBoxes = 500;
constexpr int kSettleFrames = 120;
constexpr int32_t kRate = 60;
constexpr float kScale = 0.1f;

// A floor and 500 boxes in columns of 25, each box's body made the same way in both worlds; the
// engine's boxes belong to instances. Every fixture's filter words touch everything, as the
// library's own filter does in the bare world.
void BuildPile(b2World* world, std::vector<CInstance*>* instances) {
    b2BodyDef floorDefinition;
    b2Body* floor = world->CreateBody(&floorDefinition);
    b2PolygonShape ground;
    ground.SetAsBox(40.0f, 0.5f, b2Vec2(0.0f, 30.0f), 0.0f);
    floor->CreateFixture(&ground, 0.0f)->GetUserData().pointer = ~uintptr_t{0};
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int i = 0; i < kBoxes; ++i) {
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        definition.position.Set(-20.0f + 2.0f * static_cast<float>(i / 25) + 0.01f * static_cast<float>(i % 3),
                                29.0f - 1.05f * static_cast<float>(i % 25));
        CInstance* instance = nullptr;
        if (instances != nullptr) {
            instance = new CInstance(definition.position.x / kScale, definition.position.y / kScale,
                                     100001 + i, 0, true);
            instances->push_back(instance);
        }
        definition.userData.pointer = reinterpret_cast<uintptr_t>(instance);
        b2Body* body = world->CreateBody(&definition);
        body->CreateFixture(&box, 1.0f)->GetUserData().pointer = ~uintptr_t{0};
        if (instance != nullptr) instance->m_physicsObject = new CPhysicsObject(body);
    }
}

void BareFrame(b2World* world) {
    world->Step(1.0f / static_cast<float>(kRate), CPhysicsWorld::kDefaultIterations, CPhysicsWorld::kDefaultIterations);
    world->ClearForces();
}

void PhysicsStepAgainstBareStep(benchmark::State& state) {
    MemoryManager_EnablePools();
    Object_InitTable();
    Object_Add();
    CRoom room;
    Room_SetCurrent(&room);
    std::vector<CInstance*> instances;
    auto* world = new CPhysicsWorld(kScale, kRate);
    b2World bare(b2Vec2(0.0f, 10.0f));
    BuildPile(world->m_world, &instances);
    BuildPile(&bare, nullptr);
    for (CInstance* instance : instances) room.AddInstance(instance);
    for (int frame = 0; frame < kSettleFrames; ++frame) {
        world->Step(kRate, false);
        BareFrame(&bare);
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration engine{}, plain{};
    int64_t frames = 0;
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        world->Step(kRate, false);
        const Clock::time_point b = Clock::now();
        BareFrame(&bare);
        const Clock::time_point c = Clock::now();
        engine += b - a;
        plain += c - b;
        ++frames;
    }
    const double engineUs = std::chrono::duration<double, std::micro>(engine).count() / static_cast<double>(frames);
    const double bareUs = std::chrono::duration<double, std::micro>(plain).count() / static_cast<double>(frames);
    state.counters["engine_us"] = engineUs;
    state.counters["bare_us"] = bareUs;
    state.counters["ratio"] = engineUs / bareUs;
    // Both piles took the same steps: a 1 here says they still stand body for body alike.
    bool same = true;
    for (const b2Body *ours = world->m_world->GetBodyList(), *theirs = bare.GetBodyList(); ours != nullptr && theirs != nullptr;
         ours = ours->GetNext(), theirs = theirs->GetNext())
        same = same && ours->GetPosition() == theirs->GetPosition() && ours->GetAngle() == theirs->GetAngle();
    state.counters["same"] = same ? 1 : 0;
    int32_t awake = 0;
    for (const b2Body* body = bare.GetBodyList(); body != nullptr; body = body->GetNext()) awake += body->IsAwake() ? 1 : 0;
    state.counters["awake"] = awake;
    delete world;
    for (CInstance* instance : instances) {
        room.RemoveInstance(instance, true);
        GC_FreeObject(instance, false);
    }
    Room_SetCurrent(nullptr);
    Object_FreeAll();
}

// The same 600 frames after settling for every run, so that both piles are in the same state.
BENCHMARK(PhysicsStepAgainstBareStep)->Iterations(600)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
