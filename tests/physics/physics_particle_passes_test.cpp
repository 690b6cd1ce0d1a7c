#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "physics/particles/particle_system.h"

// The solver's passes, each by what the particles do: a rigid group keeps its shape, a wall
// particle stays, a deformed elastic or spring group comes back, powder does not hold together
// while tensile particles do, viscous particles share their motion, colours mix towards the mean,
// a solid group pushes others out; particles carried ahead of a body that moves into them, and
// goodbyes said to the particles that ask for them. Each test builds its own world: particles of
// diameter 1 m (stride 0.75 m) in a library world with gravity only where it says so.

namespace {

constexpr float kDt = 1.0f / 60.0f;

class ParticlePassesTest : public ::testing::Test {
protected:
    // A box group of half extents (hw, hh) metres centred at `centre`, in that system.
    static ParticleGroup* Box(ParticleSystem& system, uint32_t flags, uint32_t groupFlags, b2Vec2 centre, float hw,
                              float hh, b2Vec2 velocity = b2Vec2(0.0f, 0.0f)) {
        b2PolygonShape box;
        box.SetAsBox(hw, hh);
        ParticleGroupDef def;
        def.flags = flags;
        def.groupFlags = groupFlags;
        def.position = centre;
        def.linearVelocity = velocity;
        def.shape = &box;
        return system.CreateParticleGroup(def);
    }
    // Every particle's place.
    static std::vector<b2Vec2> All(const ParticleSystem& system) {
        return {system.Positions(), system.Positions() + system.Count()};
    }
    // Frames as the world steps them: the bodies' places noted, the library step, the solve.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            m_system.BeforeStep();
            m_world.Step(kDt, 8, 3);
            m_system.Solve(kDt);
        }
    }
    std::vector<b2Vec2> Places(const ParticleGroup* group) const {
        return {m_system.Positions() + group->BufferIndex(), m_system.Positions() + group->BufferIndex() + group->Count()};
    }
    // The largest change in the distance between neighbours (closer than `reach` at `rest`).
    static float Deformation(const std::vector<b2Vec2>& rest, const std::vector<b2Vec2>& now, float reach = 1.5f) {
        float most = 0.0f;
        for (size_t i = 0; i < rest.size(); ++i)
            for (size_t j = i + 1; j < rest.size(); ++j) {
                const float d = b2Distance(rest[i], rest[j]);
                if (d < reach) most = std::max(most, std::fabs(b2Distance(now[i], now[j]) - d));
            }
        return most;
    }
    // The mean distance of the particles from their centre.
    static float Spread(const std::vector<b2Vec2>& places) {
        b2Vec2 centre(0.0f, 0.0f);
        for (const b2Vec2& p : places) centre += (1.0f / static_cast<float>(places.size())) * p;
        float sum = 0.0f;
        for (const b2Vec2& p : places) sum += b2Distance(p, centre);
        return sum / static_cast<float>(places.size());
    }

    b2World m_world{b2Vec2(0.0f, 0.0f)};
    ParticleSystem m_system{&m_world};
};



// A rigid group thrown spinning at a wall under gravity keeps every distance between its particles
// and turns as one; water thrown the same way splashes.
TEST_F(ParticlePassesTest, RigidGroupsKeepTheirShapeWhereWaterSplashes) {
    for (const bool rigid : {true, false}) {
        SCOPED_TRACE(rigid ? "rigid" : "water");
        b2World world(b2Vec2(0.0f, 10.0f));
        ParticleSystem system(&world);
        b2BodyDef definition;
        b2PolygonShape wall;
        wall.SetAsBox(0.5f, 10.0f, b2Vec2(10.0f, 0.0f), 0.0f);
        world.CreateBody(&definition)->CreateFixture(&wall, 0.0f);
        b2PolygonShape box;
        box.SetAsBox(2.0f, 1.5f);
        ParticleGroupDef def;
        def.groupFlags = rigid ? uint32_t{kParticleGroupRigid} : 0u;
        def.linearVelocity.Set(8.0f, -3.0f);
        def.angularVelocity = 2.0f;
        def.shape = &box;
        const ParticleGroup* group = system.CreateParticleGroup(def);
        const std::vector<b2Vec2> rest(system.Positions(), system.Positions() + system.Count());
        for (int i = 0; i < 90; ++i) {
            system.BeforeStep();
            world.Step(kDt, 8, 3);
            system.Solve(kDt);
        }
        const std::vector<b2Vec2> now(system.Positions(), system.Positions() + system.Count());
        for (const b2Vec2& p : now) EXPECT_LT(p.x, 9.5f) << "nothing passes the wall";
        if (rigid) {
            EXPECT_LT(Deformation(rest, now), 1e-3f);
            EXPECT_GT(std::fabs(group->Angle()), 1.0f) << "its placement turns with it";
        } else {
            EXPECT_GT(Deformation(rest, now), 1.0f);
        }
    }
}

// Wall particles never move, under gravity or under water dropped on them; the water rests on
// their row.
TEST_F(ParticlePassesTest, WallParticlesStayPutAndHoldWaterUp) {
    m_world.SetGravity(b2Vec2(0.0f, 10.0f));
    const ParticleGroup* wall = Box(m_system, kParticleWall, 0, b2Vec2(0.0f, 6.0f), 12.0f, 0.5f);
    const ParticleGroup* water = Box(m_system, 0, 0, b2Vec2(0.0f, 2.0f), 1.0f, 1.0f);
    const std::vector<b2Vec2> row = Places(wall);
    Run(300);
    EXPECT_EQ(Places(wall), row);
    for (const b2Vec2& p : Places(water)) EXPECT_LT(p.y, 6.0f) << "above the wall's row";
}

// A group stretched outwards for a tenth of a second comes back when its particles are elastic or
// springs (every neighbour at its first distance again); water does not.
TEST_F(ParticlePassesTest, StretchedElasticAndSpringGroupsComeBack) {
    for (const uint32_t flags : {uint32_t{kParticleElastic}, uint32_t{kParticleSpring}, uint32_t{kParticleWater}}) {
        SCOPED_TRACE(flags);
        ParticleSystem system(&m_world);
        Box(system, flags, 0, b2Vec2(0.0f, 0.0f), 2.0f, 2.0f);
        const std::vector<b2Vec2> rest = All(system);
        for (int32_t i = 0; i < system.Count(); ++i) system.Velocities()[i] = 3.0f * rest[i];
        for (int i = 0; i < 6; ++i) system.Solve(kDt);
        // Neighbours along the grid, which springs hold.
        const float stretch = Deformation(rest, All(system), 1.0f);
        ASSERT_GT(stretch, 0.05f);
        for (int i = 0; i < 120; ++i) system.Solve(kDt);
        const float left = Deformation(rest, All(system), 1.0f);
        if (flags == kParticleWater) EXPECT_GT(left, stretch);
        else EXPECT_LT(left, 0.1f * stretch);
    }
}

// A blob flying apart: water and powder go their ways (nothing holds them), tensile particles
// pull each other back. Powder, which has no pressure, packed closer than its stride is pushed
// apart to it.
TEST_F(ParticlePassesTest, PowderDoesNotStickWhereTensileParticlesHold) {
    for (const uint32_t flags : {uint32_t{kParticleWater}, uint32_t{kParticlePowder}, uint32_t{kParticleTensile}}) {
        SCOPED_TRACE(flags);
        ParticleSystem system(&m_world);
        Box(system, flags, 0, b2Vec2(0.0f, 0.0f), 2.0f, 2.0f);
        const std::vector<b2Vec2> rest = All(system);
        for (int32_t i = 0; i < system.Count(); ++i) system.Velocities()[i] = 0.5f * rest[i];
        for (int i = 0; i < 120; ++i) system.Solve(kDt);
        const float spread = Spread(All(system));
        if (flags == kParticleTensile) EXPECT_LT(spread, Spread(rest));
        else EXPECT_GT(spread, 1.8f * Spread(rest));
    }
    {
        ParticleSystem system(&m_world);
        for (int i = 0; i < 12; ++i) {
            ParticleDef particle;
            particle.flags = kParticlePowder;
            particle.position.Set(0.4f * static_cast<float>(i), 0.0f);
            system.CreateParticle(particle);
        }
        for (int i = 0; i < 300; ++i) system.Solve(kDt);
        float nearest = b2_maxFloat;
        for (int32_t i = 0; i < system.Count(); ++i)
            for (int32_t j = i + 1; j < system.Count(); ++j)
                nearest = std::min(nearest, b2Distance(system.Positions()[i], system.Positions()[j]));
        EXPECT_GT(nearest, 0.95f * ParticleSystem::kStride);
    }
}

// Two rows sliding past each other: viscous particles share their motion, water keeps sliding.
TEST_F(ParticlePassesTest, ViscousParticlesShareTheirMotion) {
    for (const uint32_t flags : {uint32_t{kParticleViscous}, uint32_t{kParticleWater}}) {
        SCOPED_TRACE(flags);
        ParticleSystem system(&m_world);
        const ParticleGroup* upper = Box(system, flags, 0, b2Vec2(0.0f, 0.0f), 3.0f, 0.5f, b2Vec2(2.0f, 0.0f));
        const ParticleGroup* lower = Box(system, flags, 0, b2Vec2(0.0f, 0.75f), 3.0f, 0.5f, b2Vec2(-2.0f, 0.0f));
        for (int i = 0; i < 30; ++i) system.Solve(kDt);
        const float sliding = upper->LinearVelocity().x - lower->LinearVelocity().x;
        EXPECT_NEAR(upper->LinearVelocity().x, -lower->LinearVelocity().x, 1e-4f) << "momentum is kept";
        if (flags == kParticleViscous) EXPECT_LT(sliding, 0.3f);
        else EXPECT_GT(sliding, 3.0f);
    }
}

// A red block beside a blue one, both held in place (wall particles): where both mix, every
// particle's colour comes to the mean and each channel's sum stays as it was; where one of them
// does not, nothing changes.
TEST_F(ParticlePassesTest, ColourMixingAveragesAndKeepsEachSum) {
    for (const bool both : {true, false}) {
        SCOPED_TRACE(both ? "both mix" : "one mixes");
        ParticleSystem system(&m_world);
        b2PolygonShape box;
        box.SetAsBox(1.5f, 1.5f);
        ParticleGroupDef def;
        def.flags = kParticleWall | kParticleColourMixing;
        def.shape = &box;
        def.colour = ParticleColour{255, 0, 0, 255};
        system.CreateParticleGroup(def);
        def.flags = kParticleWall | (both ? uint32_t{kParticleColourMixing} : 0u);
        def.position.Set(3.0f, 0.0f);
        def.colour = ParticleColour{0, 0, 255, 255};
        system.CreateParticleGroup(def);
        const auto sums = [&] {
            int64_t red = 0, blue = 0;
            for (int32_t i = 0; i < system.Count(); ++i) {
                red += system.Colours()[i].r;
                blue += system.Colours()[i].b;
            }
            return std::pair<int64_t, int64_t>(red, blue);
        };
        const std::vector<ParticleColour> before(system.Colours(), system.Colours() + system.Count());
        const auto start = sums();
        for (int i = 0; i < 600; ++i) system.Solve(kDt);
        EXPECT_EQ(sums(), start);
        const float meanRed = static_cast<float>(start.first) / static_cast<float>(system.Count());
        const float meanBlue = static_cast<float>(start.second) / static_cast<float>(system.Count());
        for (int32_t i = 0; i < system.Count(); ++i) {
            const ParticleColour c = system.Colours()[i];
            if (both) {
                EXPECT_NEAR(c.r, meanRed, 16.0f) << i;
                EXPECT_NEAR(c.b, meanBlue, 16.0f) << i;
            } else {
                EXPECT_EQ(c.r, before[i].r) << i;
                EXPECT_EQ(c.b, before[i].b) << i;
            }
        }
    }
}

// Water thrown hard at a block of wall particles ends up inside the block unless the block is a
// solid group, which pushes it out by how deep it went.
TEST_F(ParticlePassesTest, SolidGroupsPushOthersOut) {
    for (const bool solid : {true, false}) {
        SCOPED_TRACE(solid ? "solid" : "not solid");
        ParticleSystem system(&m_world);
        Box(system, kParticleWall, solid ? uint32_t{kParticleGroupSolid} : 0u, b2Vec2(0.0f, 0.0f), 3.0f, 3.0f);
        const ParticleGroup* water = Box(system, 0, 0, b2Vec2(-6.0f, 0.0f), 1.0f, 1.0f, b2Vec2(40.0f, 0.0f));
        for (int i = 0; i < 90; ++i) system.Solve(kDt);
        int32_t inside = 0;
        for (int32_t i = water->BufferIndex(); i < water->BufferIndex() + water->Count(); ++i) {
            const b2Vec2 p = system.Positions()[i];
            if (std::fabs(p.x) < 2.2f && std::fabs(p.y) < 2.2f) ++inside;
        }
        if (solid) EXPECT_EQ(inside, 0);
        else EXPECT_GT(inside, 0);
    }
}

// A body that moves or turns into particles faster than they can be pushed aside within a step
// carries them ahead of it: after every frame none is inside it. Small particles (diameter 0.2 m)
// and a fast body (1 m a frame, or a bar turning 6 radians a second) make the case.
TEST_F(ParticlePassesTest, ParticlesFollowBodyThatMovesOrTurnsIntoThem) {
    enum Kind { kMovingBox, kTurningBar, kMovingSpinningCircle };
    for (const Kind kind : {kMovingBox, kTurningBar, kMovingSpinningCircle}) {
        SCOPED_TRACE(kind);
        b2World world(b2Vec2(0.0f, 0.0f));
        ParticleSystem system(&world);
        system.SetRadius(0.1f);
        b2BodyDef definition;
        definition.type = b2_kinematicBody;
        b2Body* body = world.CreateBody(&definition);
        b2PolygonShape box;
        b2CircleShape circle;
        switch (kind) {
        case kMovingBox:
            box.SetAsBox(1.0f, 2.0f);
            body->CreateFixture(&box, 0.0f);
            body->SetLinearVelocity(b2Vec2(60.0f, 0.0f));
            break;
        case kTurningBar:
            box.SetAsBox(3.0f, 0.3f);
            body->CreateFixture(&box, 0.0f);
            body->SetAngularVelocity(6.0f);
            break;
        case kMovingSpinningCircle:
            circle.m_radius = 1.5f;
            body->CreateFixture(&circle, 0.0f);
            body->SetLinearVelocity(b2Vec2(60.0f, 0.0f));
            body->SetAngularVelocity(20.0f);
            break;
        }
        for (int i = 0; i < 6; ++i) {
            ParticleDef particle;
            if (kind == kTurningBar) particle.position.Set(1.0f + 0.35f * static_cast<float>(i), 0.6f);
            else particle.position.Set(2.2f, -1.5f + 0.6f * static_cast<float>(i));
            system.CreateParticle(particle);
        }
        for (int frame = 0; frame < 20; ++frame) {
            system.BeforeStep();
            world.Step(kDt, 8, 3);
            system.Solve(kDt);
            for (int32_t i = 0; i < system.Count(); ++i)
                EXPECT_FALSE(body->GetFixtureList()->TestPoint(system.Positions()[i])) << "frame " << frame << " particle " << i;
        }
        if (kind == kMovingBox) {
            for (int32_t i = 0; i < system.Count(); ++i)
                EXPECT_GT(system.Positions()[i].x, body->GetPosition().x + 1.0f) << "ahead of its face";
        }
    }
}

// Two elastic blocks side by side, the second sent away: joined, the triangles made across their
// seam pull it back and they stay side by side; not joined, it goes.
TEST_F(ParticlePassesTest, JoinedElasticGroupsHoldAcrossTheirSeam) {
    for (const bool joined : {true, false}) {
        SCOPED_TRACE(joined ? "joined" : "apart");
        ParticleSystem system(&m_world);
        ParticleGroup* first = Box(system, kParticleElastic, 0, b2Vec2(0.0f, 0.0f), 1.5f, 1.5f);
        ParticleGroup* second = Box(system, kParticleElastic, 0, b2Vec2(3.0f, 0.0f), 1.5f, 1.5f);
        const int32_t firstCount = first->Count();
        const int32_t count = system.Count();
        if (joined) system.JoinParticleGroups(first, second);
        ASSERT_EQ(system.AllGroups().size(), joined ? 1u : 2u);
        for (int32_t i = firstCount; i < count; ++i) system.Velocities()[i].Set(6.0f, 0.0f);
        for (int i = 0; i < 120; ++i) system.Solve(kDt);
        const auto meanX = [&](int32_t from, int32_t to) {
            float x = 0.0f;
            for (int32_t i = from; i < to; ++i) x += system.Positions()[i].x / static_cast<float>(to - from);
            return x;
        };
        const float apart = meanX(firstCount, count) - meanX(0, firstCount);
        if (joined) EXPECT_LT(apart, 4.0f);
        else EXPECT_GT(apart, 10.0f);
    }
}

// Particles carrying the destruction-listener flag are told of as they go, whichever way they are
// deleted, with their index and their data still in place; others go without a word.
TEST_F(ParticlePassesTest, DestructionListenerHearsTheFlaggedParticlesAsTheyGo) {
    struct Heard {
        std::vector<int32_t> indexes;
        std::vector<b2Vec2> places;
    } heard;
    m_system.SetParticleGone(
        [](void* context, const ParticleSystem* system, int32_t index) {
            auto* h = static_cast<Heard*>(context);
            h->indexes.push_back(index);
            h->places.push_back(system->Positions()[index]);
        },
        &heard);
    // Every other particle along a line asks to be told; then the left half goes by region, one
    // of the right half by index and another by its zombie flag.
    for (int i = 0; i < 10; ++i) {
        ParticleDef particle;
        particle.flags = i % 2 == 0 ? uint32_t{kParticleDestructionListener} : 0u;
        particle.position.Set(2.0f * static_cast<float>(i), 0.0f);
        m_system.CreateParticle(particle);
    }
    b2PolygonShape left;
    left.SetAsBox(4.5f, 1.0f);
    EXPECT_EQ(m_system.DestroyParticlesInShape(left, b2Transform(b2Vec2(4.0f, 0.0f), b2Rot(0.0f))), 5);
    m_system.DestroyParticle(6);
    m_system.DestroyParticle(7);
    m_system.Flags()[8] |= kParticleZombie;
    EXPECT_TRUE(heard.indexes.empty()) << "nothing goes before the solve";
    m_system.Solve(kDt);
    EXPECT_EQ(heard.indexes, (std::vector<int32_t>{0, 2, 4, 6, 8}));
    for (size_t k = 0; k < heard.places.size(); ++k) EXPECT_EQ(heard.places[k].x, 2.0f * static_cast<float>(heard.indexes[k]));
    EXPECT_EQ(m_system.Count(), 2);
    m_system.Solve(kDt);
    EXPECT_EQ(heard.indexes.size(), 5u) << "once each";
}

} // namespace
