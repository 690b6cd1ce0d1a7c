// The physics world's frame against the library's own step: a pile of 500 dynamic boxes on a
// static floor, made straight in the library world with instances as their bodies' user data,
// settled for 120 frames, then one frame of `CPhysicsWorld::Step` (path walk, pre-step walk,
// sub-steps, forces cleared, copy-back to the instances) beside a bare `b2World::Step` of an
// identical pile with the same step length, frame after frame in the same run. Counters:
// engine_us and bare_us (mean microseconds a frame) and their ratio (the goal is at most 1.2),
// the bodies still awake, and whether both piles still stand alike.
//
// BodiesThroughBinds makes the pile as a game does, through binds of fixture templates: obj_box
// has collision events (empty code) with itself and with obj_floor, so every contact is recorded
// and becomes a pair of events. Two ratios in the same run: `CPhysicsWorld::StepBodies` (the step
// up to its collision pass: the contact recording, our contact filter, the walks before and after)
// against a bare `b2World::Step` of an identical pile (goal at most 1.2), and the collision pass's
// time per record against a plain loop calling `PerformInstanceEvent` for the same instance pairs
// (goal at most 1.3). bind_ms is the time the 500 binds took.
//
// JointedChainAgainstBareChain: a chain of 200 boxes hanging from a static body by revolute
// joints, swinging, its joints made through `CPhysicsWorld::CreateJoint` (so each has its record,
// and the world its destruction listener), one frame of `CPhysicsWorld::Step` beside a bare
// `b2World::Step` of an identical chain joined by the library alone (goal at most 1.2).
//
// FirstBindsOfManyBodies: the first binds of 500, 2,000 and 8,000 boxes, the mean time of one.

#include <benchmark/benchmark.h>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_world.h>

#include <chrono>
#include <utility>
#include <vector>

#include "bench_main.h"
#include "bench_package.h"
#include "foundation/memory/memory_manager.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "physics/physics_contacts.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joints.h"
#include "physics/physics_object.h"
#include "physics/physics_state.h"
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

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BareFrame(b2World* world) {
    world->Step(1.0f / static_cast<float>(kRate), CPhysicsWorld::kDefaultIterations, CPhysicsWorld::kDefaultIterations);
    world->ClearForces();
}

// The counters of the engine's frames beside the bare world's (mean microseconds a frame and their
// ratio), whether both worlds still stand body for body alike after the same steps (same = 1),
// and the bodies still awake; then the engine's world and instances go.
void CountAndFree(benchmark::State& state, Clock::duration engine, Clock::duration plain, int64_t frames,
                  CPhysicsWorld* world, const b2World* bare, CRoom* room, const std::vector<CInstance*>& instances) {
    state.counters["engine_us"] = Microseconds(engine) / static_cast<double>(frames);
    state.counters["bare_us"] = Microseconds(plain) / static_cast<double>(frames);
    state.counters["ratio"] = Microseconds(engine) / Microseconds(plain);
    bool same = true;
    for (const b2Body *ours = world->m_world->GetBodyList(), *theirs = bare->GetBodyList(); ours != nullptr && theirs != nullptr;
         ours = ours->GetNext(), theirs = theirs->GetNext())
        same = same && ours->GetPosition() == theirs->GetPosition() && ours->GetAngle() == theirs->GetAngle();
    state.counters["same"] = same ? 1 : 0;
    int32_t awake = 0;
    for (const b2Body* body = bare->GetBodyList(); body != nullptr; body = body->GetNext()) awake += body->IsAwake() ? 1 : 0;
    state.counters["awake"] = awake;
    delete world;
    for (CInstance* instance : instances) {
        room->RemoveInstance(instance, true);
        GC_FreeObject(instance, false);
    }
    Room_SetCurrent(nullptr);
    Object_FreeAll();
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
    CountAndFree(state, engine, plain, frames, world, &bare, &room, instances);
}

// The same 600 frames after settling for every run, so that both piles are in the same state.
BENCHMARK(PhysicsStepAgainstBareStep)->Iterations(BenchIterations(600))->Unit(benchmark::kMicrosecond)->UseRealTime();

// obj_box (0) collides with itself and with obj_floor (1); every event's code is empty. Pair mode
// (feature bit 57) keeps the pairs, which the collision categories read.
const char* const kBindSource = "gen8 {\n name \"PhysicsBinds\"\n feature_flags 144115188075855872\n}\n"
                                "code c_empty {\n exit\n}\n"
                                "object obj_box {\n event 4 0 c_empty\n event 4 1 c_empty\n}\n"
                                "object obj_floor {\n}\n";

void BodiesThroughBinds(benchmark::State& state) {
    Bench_LoadPackage(kBindSource, "bench_physics_step");
    Object_BuildEventLists();
    Physics_ResetState();
    auto* room = new CRoom();
    Room_SetCurrent(room);
    auto* world = new CPhysicsWorld(kScale, kRate);
    room->m_physicsWorld = world;
    CPhysicsFixture* ground = PhysicsFixture_Create();
    ground->SetBoxShape(40.0f, 0.5f);
    CPhysicsFixture* box = PhysicsFixture_Create();
    box->SetBoxShape(0.5f, 0.5f);
    box->m_definition.density = 1.0f;
    std::vector<CInstance*> instances;
    const auto place = [&](int32_t object, float x, float y, CPhysicsFixture* fixture) {
        auto* instance = new CInstance(x / kScale, y / kScale, 100001 + static_cast<int32_t>(instances.size()), object,
                                       true);
        room->AddInstance(instance);
        instances.push_back(instance);
        world->BindFixture(fixture, instance, 0.0f, 0.0f, false);
    };
    const Clock::time_point bindStart = Clock::now();
    place(1, 0.0f, 30.0f, ground);
    for (int i = 0; i < kBoxes; ++i)
        place(0, -20.0f + 2.0f * static_cast<float>(i / 25) + 0.01f * static_cast<float>(i % 3),
              29.0f - 1.05f * static_cast<float>(i % 25), box);
    const double bindMs = Microseconds(Clock::now() - bindStart) / 1000.0;

    // The bare pile stands where the engine's bodies stand, body for body.
    b2World bare(b2Vec2(0.0f, 10.0f));
    for (const b2Body* ours = world->m_world->GetBodyList(); ours != nullptr; ours = ours->GetNext()) {
        b2BodyDef definition;
        definition.type = ours->GetType();
        definition.position = ours->GetPosition();
        b2Body* body = bare.CreateBody(&definition);
        for (const b2Fixture* f = ours->GetFixtureList(); f != nullptr; f = f->GetNext())
            body->CreateFixture(f->GetShape(), f->GetDensity());
    }
    for (int frame = 0; frame < kSettleFrames; ++frame) {
        world->Step(kRate, false);
        BareFrame(&bare);
    }
    Clock::duration engine{}, plain{}, pass{}, loop{};
    int64_t frames = 0;
    int64_t records = 0;
    std::vector<std::pair<CInstance*, CInstance*>> pairs;
    for (auto _ : state) {
        // The bare step first, so that the pass meets the records as the engine's frame leaves them.
        const Clock::time_point a = Clock::now();
        BareFrame(&bare);
        const Clock::time_point b = Clock::now();
        world->StepBodies(kRate, false);
        const Clock::time_point c = Clock::now();
        pairs.clear();
        for (int32_t i = 0; i < world->m_contacts.Count(); ++i) {
            const PhysicsContactRecord& record = world->m_contacts.At(i);
            pairs.emplace_back(PhysicsBody_Instance(record.fixtureA->GetBody()),
                               PhysicsBody_Instance(record.fixtureB->GetBody()));
        }
        // Whichever runs first meets the instances and their events colder: the two take turns.
        const auto runPass = [&] {
            const Clock::time_point start = Clock::now();
            world->DispatchCollisions();
            pass += Clock::now() - start;
        };
        const auto runLoop = [&] {
            const Clock::time_point start = Clock::now();
            for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
                PerformInstanceEvent(it->first, it->second, EVENT_COLLISION, it->second->i_objindex);
                PerformInstanceEvent(it->second, it->first, EVENT_COLLISION, it->first->i_objindex);
            }
            loop += Clock::now() - start;
        };
        if (frames % 2 == 0) {
            runPass();
            runLoop();
        } else {
            runLoop();
            runPass();
        }
        plain += b - a;
        engine += c - b;
        records += static_cast<int64_t>(pairs.size());
        ++frames;
    }
    state.counters["engine_us"] = Microseconds(engine) / static_cast<double>(frames);
    state.counters["bare_us"] = Microseconds(plain) / static_cast<double>(frames);
    state.counters["ratio"] = Microseconds(engine) / Microseconds(plain);
    state.counters["records"] = static_cast<double>(records) / static_cast<double>(frames);
    state.counters["pass_ns"] = Microseconds(pass) * 1000.0 / static_cast<double>(records);
    state.counters["events_ns"] = Microseconds(loop) * 1000.0 / static_cast<double>(records);
    state.counters["event_ratio"] = Microseconds(pass) / Microseconds(loop);
    state.counters["bind_ms"] = bindMs;
    int32_t awake = 0;
    for (const b2Body* body = world->m_world->GetBodyList(); body != nullptr; body = body->GetNext())
        awake += body->IsAwake() ? 1 : 0;
    state.counters["awake"] = awake;
    room->m_physicsWorld = nullptr;
    delete world;
    for (CInstance* instance : instances) {
        room->RemoveInstance(instance, true);
        GC_FreeObject(instance, false);
    }
    delete room;
    Room_SetCurrent(nullptr);
    Physics_ResetState();
}

BENCHMARK(BodiesThroughBinds)->Iterations(BenchIterations(600))->Unit(benchmark::kMicrosecond)->UseRealTime();

// The first binds of n boxes (as BodiesThroughBinds makes its pile, without stepping), for n of
// 500, 2,000 and 8,000: bind_us is the mean time of one, which stays flat as n grows when a bind
// refilters only the bodies whose masks it changed.
void FirstBindsOfManyBodies(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    Bench_LoadPackage(kBindSource, "bench_physics_step");
    Object_BuildEventLists();
    Physics_ResetState();
    CPhysicsFixture* ground = PhysicsFixture_Create();
    ground->SetBoxShape(40.0f, 0.5f);
    CPhysicsFixture* box = PhysicsFixture_Create();
    box->SetBoxShape(0.5f, 0.5f);
    box->m_definition.density = 1.0f;
    Clock::duration binding{};
    int64_t binds = 0;
    for (auto _ : state) {
        auto* world = new CPhysicsWorld(kScale, kRate);
        std::vector<CInstance*> instances;
        const Clock::time_point start = Clock::now();
        for (int32_t i = 0; i <= count; ++i) {
            auto* instance = new CInstance(static_cast<float>(i % 100) * 20.0f, static_cast<float>(i / 100) * 20.0f,
                                           100001 + i, i == 0 ? 1 : 0, true);
            instances.push_back(instance);
            world->BindFixture(i == 0 ? ground : box, instance, 0.0f, 0.0f, false);
        }
        binding += Clock::now() - start;
        binds += count + 1;
        delete world;
        for (CInstance* instance : instances) GC_FreeObject(instance, false);
    }
    state.counters["bind_us"] = Microseconds(binding) / static_cast<double>(binds);
    Physics_ResetState();
}

BENCHMARK(FirstBindsOfManyBodies)->Arg(500)->Arg(2000)->Arg(8000)->Iterations(BenchIterations(3))->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kLinks = 200;

// A static hook and 200 boxes in a horizontal line from it, each pinned to the one before (the
// first to the hook) by a revolute joint at their shared end; let go, the chain swings down. The
// engine's boxes belong to instances and its joints are made through the world, with records.
void BuildChain(b2World* world, CPhysicsWorld* engine, std::vector<CInstance*>* instances) {
    b2BodyDef hookDefinition;
    hookDefinition.position.Set(0.0f, 5.0f);
    b2Body* previous = world->CreateBody(&hookDefinition);
    b2PolygonShape link;
    link.SetAsBox(0.25f, 0.0625f);
    for (int i = 0; i < kLinks; ++i) {
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        definition.position.Set(0.25f + 0.5f * static_cast<float>(i), 5.0f);
        CInstance* instance = nullptr;
        if (instances != nullptr) {
            instance = new CInstance(definition.position.x / kScale, definition.position.y / kScale, 100001 + i, 0, true);
            instances->push_back(instance);
        }
        definition.userData.pointer = reinterpret_cast<uintptr_t>(instance);
        b2Body* body = world->CreateBody(&definition);
        b2FixtureDef fixture;
        fixture.shape = &link;
        fixture.density = 20.0f;
        fixture.friction = 0.2f;
        // Neighbours overlap at the pins: as in the library's own chain sample, links do not touch.
        fixture.filter.groupIndex = -1;
        body->CreateFixture(&fixture)->GetUserData().pointer = 0;
        if (instance != nullptr) instance->m_physicsObject = new CPhysicsObject(body);
        b2RevoluteJointDef pin;
        pin.Initialize(previous, body, b2Vec2(0.5f * static_cast<float>(i), 5.0f));
        if (engine != nullptr) engine->CreateJoint(&pin, JointKind::Revolute);
        else world->CreateJoint(&pin);
        previous = body;
    }
}

void JointedChainAgainstBareChain(benchmark::State& state) {
    MemoryManager_EnablePools();
    Object_InitTable();
    Object_Add();
    Physics_ResetState();
    CRoom room;
    Room_SetCurrent(&room);
    std::vector<CInstance*> instances;
    auto* world = new CPhysicsWorld(kScale, kRate);
    b2World bare(b2Vec2(0.0f, 10.0f));
    BuildChain(world->m_world, world, &instances);
    BuildChain(&bare, nullptr, nullptr);
    for (CInstance* instance : instances) room.AddInstance(instance);
    for (int frame = 0; frame < 30; ++frame) {
        world->Step(kRate, false);
        BareFrame(&bare);
    }
    Clock::duration engine{}, plain{};
    int64_t frames = 0;
    for (auto _ : state) {
        // Whichever steps first meets the caches colder: the two take turns.
        const auto runEngine = [&] {
            const Clock::time_point start = Clock::now();
            world->Step(kRate, false);
            engine += Clock::now() - start;
        };
        const auto runBare = [&] {
            const Clock::time_point start = Clock::now();
            BareFrame(&bare);
            plain += Clock::now() - start;
        };
        if (frames % 2 == 0) {
            runEngine();
            runBare();
        } else {
            runBare();
            runEngine();
        }
        ++frames;
    }
    state.counters["joints"] = world->m_world->GetJointCount();
    CountAndFree(state, engine, plain, frames, world, &bare, &room, instances);
    Physics_ResetState();
}

BENCHMARK(JointedChainAgainstBareChain)->Iterations(BenchIterations(600))->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

KESTLE_BENCHMARK_MAIN()
