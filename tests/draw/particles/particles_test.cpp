/*
 * Checks the particle tables and their update without a graphics device: types, systems, emitters,
 * particle records and the ready-made effects. Tests build a type, create particles from it by
 * hand or through an emitter, run updates and read the records back. The tables and the random
 * generator are global, so the fixture empties and seeds them around a test. Several tests set the
 * seed again and repeat the expected draws by hand, which ties them to the exact number and order
 * of random calls. The effect tests also fix the game speed and the measured frame rate, since
 * effect speed depends on both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assets/textures/embedded_textures.h"
#include "draw/particles/particles.h"
#include "foundation/colour.h"
#include "foundation/random_well512.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "graphics/device/frame_pacer.h"
#include "graphics/device/vertex_batch.h"
#include "rooms/room.h"
#include "script/errors/runtime_error.h"
#include "support/console_capture.h"

namespace {

// Red sits in the lowest byte and blue in the third, the same order the random colour test builds
// its word in.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

// Every test starts from empty tables and a known seed, and leaves them empty.
class Particles : public testing::Test {
protected:
    // The package format is saved here because the effect tests derived from this fixture switch
    // it; TearDown puts it back.
    void SetUp() override {
        Particles_Reset();
        Random_SetSeed(1234);
        m_newer = RunSettings_NewPackageFormat();
    }
    void TearDown() override {
        Particles_Reset();
        Random_Reset();
        RunSettings_SetNewPackageFormat(m_newer);
    }
    // Looks the record up by its place in the system's array, where older particles come first.
    // The index must be below Particles_Count. An update can move another particle into the same
    // place, so look it up again after one.
    static Particle& At(int32_t system, int32_t index) {
        return *ParticleSystem_Get(system)->particles[index];
    }

private:
    bool m_newer = false;
};

// A type with fixed start values: no range is drawn from.
int32_t FixedType(int32_t life) {
    // A particle of life n is gone after its nth update: with 3 it is still there at age 2 and the
    // third update removes it. Life 0 goes in the first update, as life 1 does.
    const int32_t type = ParticleType_Create();
    ParticleType_SetLife(type, life, life);
    return type;
}

void UpdateTimes(int32_t system, int32_t times) {
    for (int32_t i = 0; i < times; ++i) ParticleSystem_Update(system);
}

// The behaviour of types over a particle's life, one scenario a row.
TEST_F(Particles, TypeBehaviourOverLife) {
    // Each row gets a system of its own and makes its own types, so a new behaviour can be added
    // as a row without touching the loop at the end.
    const struct {
        const char* name;
        std::function<void(int32_t system)> run;
    } cases[] = {
        {"life 0 to 0 dies in the first pass",
         [](int32_t system) {
             // Creation does not turn away a life of 0: the three particles are counted first, and
             // it is the update that removes them.
             const int32_t type = FixedType(0);
             Particles_Create(system, 0, 0, type, 3);
             ASSERT_EQ(Particles_Count(system), 3);
             ParticleSystem_Update(system);
             EXPECT_EQ(Particles_Count(system), 0);
         }},
        {"alpha2(1, 0) over a life of 10",
         [](int32_t system) {
             // Alpha is a straight line from the first value to the second by age over life: at
             // age 3 of 10 it is 1 - 3 / 10 = 0.7.
             const int32_t type = FixedType(10);
             ParticleType_SetAlpha2(type, 1, 0);
             Particles_Create(system, 0, 0, type, 1);
             EXPECT_FLOAT_EQ(At(system, 0).alpha, 1.0f);
             const struct {
                 int32_t age;
                 float alpha;
             } ages[] = {{1, 0.9f}, {3, 0.7f}, {5, 0.5f}, {8, 0.2f}};
             int32_t age = 0;
             for (const auto& a : ages) {
                 // The ages in the table are totals, so just the difference is run: from age 3 to
                 // age 5 takes two updates.
                 UpdateTimes(system, a.age - age);
                 age = a.age;
                 ASSERT_EQ(At(system, 0).age, a.age);
                 EXPECT_NEAR(At(system, 0).alpha, a.alpha, 1e-6f) << "age " << a.age;
             }
         }},
        {"two colours merge over the life",
         [](int32_t system) {
             // Five updates of a life of 10 put the mix at 0.5. The last check guards against a
             // merge that hands back the first colour unchanged.
             const int32_t type = FixedType(10);
             ParticleType_SetColour2(type, kRed, kBlue);
             Particles_Create(system, 0, 0, type, 1);
             EXPECT_EQ(At(system, 0).colour, kRed);
             UpdateTimes(system, 5);
             EXPECT_EQ(At(system, 0).colour, Colour_Merge(kRed, kBlue, 0.5f));
             EXPECT_NE(At(system, 0).colour, kRed);
         }},
        {"gravity moves a particle at rest",
         [](int32_t system) {
             // Direction 270 points down the screen, where y grows. Gravity changes the speed
             // before the move of the same update, so one update already takes y from 20 to 20.5,
             // while yPrevious keeps the 20.
             const int32_t type = FixedType(100);
             ParticleType_SetGravity(type, 0.5f, 270);
             Particles_Create(system, 10, 20, type, 1);
             ParticleSystem_Update(system);
             const Particle& p = At(system, 0);
             EXPECT_NEAR(p.speed, 0.5f, 1e-6f);
             EXPECT_NEAR(p.direction, 270.0f, 1e-3f);
             EXPECT_NEAR(p.x, 10.0f, 1e-5f);
             EXPECT_NEAR(p.y, 20.5f, 1e-5f);
             EXPECT_FLOAT_EQ(p.yPrevious, 20.0f);
         }},
        {"a step number of -1 makes one particle a step",
         [](int32_t system) {
             // A negative number -n stands for a chance of one in n, so -1 is a certainty. The ten
             // particles add ten an update, from 10 to 20 to 30; the spawned type has no step of
             // its own, so growth stays even.
             const int32_t spawned = FixedType(100);
             const int32_t type = FixedType(100);
             ParticleType_SetStep(type, -1, spawned);
             Particles_Create(system, 0, 0, type, 10);
             ParticleSystem_Update(system);
             EXPECT_EQ(Particles_Count(system), 20);
             ParticleSystem_Update(system);
             EXPECT_EQ(Particles_Count(system), 30);
         }},
        {"a death number of -3 makes one in three",
         [](int32_t system) {
             // About 1000 of the 3000 deaths should leave a particle. The spread is near 26, so
             // limits of 150 either side leave ample room for chance. With a life of 1 the parents
             // all die in the one update, so the loop finds the spawned type alone.
             const int32_t spawned = FixedType(100);
             const int32_t type = FixedType(1);
             ParticleType_SetDeath(type, -3, spawned);
             Particles_Create(system, 0, 0, type, 3000);
             ParticleSystem_Update(system);
             EXPECT_GT(Particles_Count(system), 850);
             EXPECT_LT(Particles_Count(system), 1150);
             for (int32_t i = 0; i < Particles_Count(system); ++i) EXPECT_EQ(At(system, i).type, spawned);
         }},
        {"negative increments stop at 0",
         [](int32_t system) {
             // Speed runs 1, 0.6, 0.2 and would be -0.2 after the third update; size runs 1, 0.7,
             // 0.4, 0.1 and would be -0.2 after the fourth. Both are held at 0. Four more updates
             // show that neither goes negative later and that x no longer changes.
             const int32_t type = FixedType(100);
             ParticleType_SetSpeed(type, 1, 1, -0.4f, 0);
             ParticleType_SetSize(type, 1, 1, -0.3f, 0);
             Particles_Create(system, 0, 0, type, 1);
             UpdateTimes(system, 4);
             EXPECT_EQ(At(system, 0).speed, 0.0f);
             EXPECT_EQ(At(system, 0).size, 0.0f);
             const float x = At(system, 0).x;
             UpdateTimes(system, 4);
             EXPECT_EQ(At(system, 0).speed, 0.0f);
             EXPECT_EQ(At(system, 0).size, 0.0f);
             EXPECT_EQ(At(system, 0).x, x);
         }},
        {"a destroyed type's particles age and die but do not move",
         [](int32_t system) {
             // Life is copied into the particle when it is made, so ageing and death go on without
             // the type, while movement needs the type and stops: x stays 0 despite a speed of 2.
             const int32_t type = FixedType(3);
             ParticleType_SetSpeed(type, 2, 2, 0, 0);
             Particles_Create(system, 0, 0, type, 1);
             ParticleType_Destroy(type);
             UpdateTimes(system, 2);
             EXPECT_EQ(At(system, 0).x, 0.0f);
             EXPECT_EQ(At(system, 0).age, 2);
             ParticleSystem_Update(system);
             EXPECT_EQ(Particles_Count(system), 0);
         }},
    };
    // Tables and seed are set afresh for each row, so a row's result does not hang on the rows
    // before it. An ASSERT that fails inside a row leaves that row's function and the loop goes
    // on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Particles_Reset();
        Random_SetSeed(99);
        const int32_t system = ParticleSystem_Create(-1, false);
        c.run(system);
    }
}

// Six distinct channel values show how far the clear reaches: the checked entries 0 and 2 return
// to white, while entries 3 and 5 still hold the 4 and 6 given before. The additive flag survives
// too; life and gravity direction go back to their defaults.
TEST_F(Particles, ClearKeepsTheBlendAndLastColours) {
    const int32_t type = ParticleType_Create();
    ParticleType_SetBlend(type, true);
    ParticleType_SetColourRGB(type, 1, 2, 3, 4, 5, 6);
    ParticleType_SetLife(type, 5, 6);
    ParticleType_Clear(type);
    const CParticleType* t = ParticleType_Get(type);
    EXPECT_TRUE(t->additive);
    EXPECT_EQ(t->colourMode, PT_COLOUR_ONE);
    EXPECT_EQ(t->colours[0], 0xFFFFFF);
    EXPECT_EQ(t->colours[2], 0xFFFFFF);
    EXPECT_EQ(t->colours[3], 4);
    EXPECT_EQ(t->colours[5], 6);
    EXPECT_EQ(t->lifeMin, 100);
    EXPECT_EQ(t->gravityDirection, 270.0f);
}

TEST_F(Particles, IdsReuseTheFirstFreeSlotAndBadIdsAreIgnored) {
    const int32_t a = ParticleType_Create(), b = ParticleType_Create(), c = ParticleType_Create();
    EXPECT_EQ(b, a + 1);
    ParticleType_Destroy(a);
    ParticleType_Destroy(b);
    EXPECT_EQ(ParticleType_Count(), 1);
    EXPECT_EQ(ParticleType_Create(), a);
    // The four bad ids are a negative one, a freed slot, one past the last type and one far beyond
    // the table. The setters must leave them alone, and must not bring a type into being either.
    for (const int32_t bad : {-1, b, c + 1, 1 << 30}) {
        ParticleType_SetLife(bad, 1, 1);
        ParticleType_SetShape(bad, 3);
        EXPECT_FALSE(ParticleType_Exists(bad)) << bad;
    }
    const int32_t s0 = ParticleSystem_Create(-1, false), s1 = ParticleSystem_Create(-1, false);
    ParticleSystem_Destroy(s0);
    EXPECT_EQ(ParticleSystem_Create(-1, false), s0);
    EXPECT_EQ(ParticleSystem_Count(), 2);
    // A system that does not exist counts as empty, and asking it for an emitter gives -1.
    EXPECT_EQ(Particles_Count(s1 + 5), 0);
    EXPECT_EQ(ParticleEmitter_Create(s1 + 5), -1);
}

// Start values are drawn in a fixed order: speed, direction, orientation, life, then the colour,
// size, start frame and seed; a range given with max <= min draws nothing.
TEST_F(Particles, CreationDrawsInItsOrder) {
    const int32_t type = ParticleType_Create();
    ParticleType_SetSpeed(type, 1, 3, 0, 0);
    ParticleType_SetDirection(type, 50, 50, 0, 0); // draws nothing
    ParticleType_SetOrientation(type, 10, 20, 0, 0, false);
    ParticleType_SetLife(type, 30, 60);
    ParticleType_SetColourMix(type, kRed, kBlue);
    ParticleType_SetSize(type, 2, 1, 0, 0); // backwards: its first value, nothing drawn
    ParticleType_SetSprite(type, -1, true, false, true);
    const int32_t system = ParticleSystem_Create(-1, false);
    // Seeded after the type and system exist and right before creation, so the sequence belongs to
    // the two particles alone.
    Random_SetSeed(777);
    Particles_Create(system, 5, 6, type, 2);

    // The same seed is replayed and the draws are repeated by hand. The second pass carries on
    // where the first stopped, so one draw too many or too few in the first particle upsets the
    // second as well.
    Random_SetSeed(777);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const float speed = static_cast<float>(1.0 + Random_Real(1) * 2.0);
        const float orientation = static_cast<float>(10.0 + Random_Real(1) * 10.0);
        // The drawn life is rounded to float and then cut to a whole number, so a draw of 0.55
        // gives 30 + 16.5 = 46.5 and a life of 46. The double cast repeats that rounding, which
        // matters for an exact comparison.
        const int32_t life = static_cast<int32_t>(static_cast<float>(30.0 + Random_Real(1) * 30.0));
        const uint32_t colour = Colour_Merge(kRed, kBlue, static_cast<float>(Random_Real(1)));
        const int32_t startFrame = Random_IntBelow(10000);
        const int32_t seed = Random_IntBelow(100000);
        const Particle& p = At(system, i);
        EXPECT_EQ(p.speed, speed);
        EXPECT_EQ(p.direction, 50.0f);
        EXPECT_EQ(p.orientation, orientation);
        EXPECT_EQ(p.life, life);
        EXPECT_EQ(p.colour, colour);
        EXPECT_EQ(p.size, 2.0f);
        EXPECT_EQ(p.startFrame, startFrame);
        EXPECT_EQ(p.seed, seed);
        EXPECT_EQ(p.x, 5.0f);
        EXPECT_EQ(p.yPrevious, 6.0f);
    }
}

// Random colours: each channel drawn from its range in turn, a range of one value drawing nothing.
TEST_F(Particles, RandomColoursDrawEachChannelInTurn) {
    // Green has the single value 30 and saturation the single value 128, so each colour takes two
    // draws instead of three. The types' other start values are fixed, which leaves the seed as
    // the one further draw.
    const int32_t rgb = ParticleType_Create(), hsv = ParticleType_Create();
    ParticleType_SetColourRGB(rgb, 10, 20, 30, 30, 200, 250);
    ParticleType_SetColourHSV(hsv, 0, 255, 128, 128, 100, 200);
    const int32_t system = ParticleSystem_Create(-1, false);
    Random_SetSeed(31);
    Particles_Create(system, 0, 0, rgb, 1);
    Particles_Create(system, 0, 0, hsv, 1);
    Random_SetSeed(31);
    const auto channel = [](double min, double max) {
        return static_cast<int32_t>(static_cast<float>(min + Random_Real(1) * (max - min)));
    };
    // The declarations on one line run from left to right, so red is drawn before blue, as in the
    // code under test.
    const int32_t red = channel(10, 20), blue = channel(200, 250);
    // This takes the place of the first particle's seed; without it the hue below would be
    // compared with the wrong draw.
    Random_IntBelow(100000);
    EXPECT_EQ(At(system, 0).colour, static_cast<uint32_t>(red | 30 << 8 | blue << 16));
    const int32_t hue = channel(0, 255), value = channel(100, 200);
    EXPECT_EQ(At(system, 1).colour, ColourHSV_ToColour(ColourHSV_Set(static_cast<float>(hue), 128, static_cast<float>(value))));
    // Neither changes over the life.
    const uint32_t first = At(system, 0).colour;
    ParticleSystem_Update(system);
    EXPECT_EQ(At(system, 0).colour, first);
}

TEST_F(Particles, ArrayGrowsByHundredsAndCompactionKeepsOrderAndRecords) {
    const int32_t system = ParticleSystem_Create(-1, false);
    const int32_t shortLived = FixedType(1), longLived = FixedType(50);
    Particles_Create(system, 0, 0, longLived, 1);
    EXPECT_EQ(ParticleSystem_Get(system)->capacity, 100);
    // One particle at a time, the 101st no longer fits in 100 slots and the array grows to 200.
    // Odd places are short-lived, so one update removes 50 particles and leaves those at x = 0, 2,
    // 4 up to 100.
    for (int32_t i = 1; i <= 100; ++i) Particles_Create(system, static_cast<float>(i), 0, i % 2 ? shortLived : longLived, 1);
    EXPECT_EQ(ParticleSystem_Get(system)->capacity, 200);
    Particle* const* slots = ParticleSystem_Get(system)->particles;
    // The record pointers are noted before the update, to tell moved contents from moved pointers.
    std::vector<Particle*> records(slots, slots + 101);
    ParticleSystem_Update(system);
    ASSERT_EQ(Particles_Count(system), 51);
    // Survivors keep their order, so slot i holds the particle made at x = 2 * i. Slot i also
    // still points at the record it had before: the values were copied down into the earlier
    // records and the pointers stayed where they were.
    for (int32_t i = 0; i < 51; ++i) {
        EXPECT_EQ(At(system, i).x, static_cast<float>(2 * i)) << i;
        EXPECT_EQ(ParticleSystem_Get(system)->particles[i], records[static_cast<size_t>(i)]);
    }
    // A burst sizes the array once, to exactly the count it needs.
    const int32_t emitter = ParticleEmitter_Create(system);
    // The 51 survivors and 400 new particles need 451 slots, which is the capacity expected, not
    // the 500 that steps of a hundred would give.
    ParticleEmitter_Burst(system, emitter, longLived, 400);
    EXPECT_EQ(ParticleSystem_Get(system)->capacity, 451);
    EXPECT_EQ(Particles_Count(system), 451);
}

// A type that steps into itself: the error comes once the update is over, with the dead gone and
// the later passes run.
TEST_F(Particles, SpawningItselfReportsAfterTheUpdate) {
    // The dying particle is made first, so the selfish one must move down to index 0. A count of 1
    // shows that the dead one was removed and that no copy was spawned; x = 2 and alpha 0.9 show
    // that movement and the alpha change still ran.
    const int32_t system = ParticleSystem_Create(-1, false);
    const int32_t dying = FixedType(1);
    const int32_t selfish = FixedType(10);
    ParticleType_SetStep(selfish, 1, selfish);
    ParticleType_SetSpeed(selfish, 2, 2, 0, 0);
    ParticleType_SetAlpha2(selfish, 1, 0);
    Particles_Create(system, 0, 0, dying, 1);
    Particles_Create(system, 0, 0, selfish, 1);
    {
        // The inner block ends this capture before the second one below begins, so the error of
        // the first update cannot count against the second.
        const ErrorCaptureScope capture;
        ParticleSystem_Update(system);
        EXPECT_TRUE(capture.Failed());
    }
    ASSERT_EQ(Particles_Count(system), 1);
    EXPECT_EQ(At(system, 0).type, selfish);
    EXPECT_FLOAT_EQ(At(system, 0).x, 2.0f);
    EXPECT_FLOAT_EQ(At(system, 0).alpha, 0.9f);
    // With no step number the same type is no error.
    ParticleType_SetStep(selfish, 0, selfish);
    const ErrorCaptureScope capture;
    ParticleSystem_Update(system);
    EXPECT_FALSE(capture.Failed());
}

TEST_F(Particles, MissingSystemOrTypeMakesNothingAndSaysSo) {
    const int32_t system = ParticleSystem_Create(-1, false);
    const int32_t type = FixedType(5);
    ConsoleCapture console;
    // Two particles are asked for but the message comes once, as the system is checked before any
    // is made.
    Particles_Create(system + 1, 0, 0, type, 2);
    EXPECT_EQ(console.Take(), "part_particles_create :: particle system does not exist!");
    Particles_CreateColour(system, 0, 0, type + 1, kRed, 2);
    EXPECT_EQ(console.Take(), "part_particles_create :: particle type does not exist!");
    // Amounts of 0 and below are silent as well as empty: the next text taken from the console
    // holds the burst's messages alone.
    Particles_Create(system, 0, 0, type, 0);
    Particles_Create(system, 0, 0, type, -4);
    EXPECT_EQ(Particles_Count(system), 0);
    // Each particle of a burst of a missing type says it again.
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_Burst(system, emitter, type + 1, 2);
    EXPECT_EQ(console.Take(), "part_particles_create :: particle type does not exist!"
                              "part_particles_create :: particle type does not exist!");
}

// The flag governs UpdateAll alone: a direct ParticleSystem_Update still ages the system that has
// it off.
TEST_F(Particles, UpdateAllSkipsSystemsWithoutAutomaticUpdate) {
    const int32_t type = FixedType(10);
    const int32_t on = ParticleSystem_Create(-1, false), off = ParticleSystem_Create(-1, false);
    ParticleSystem_SetAutoUpdate(off, false);
    Particles_Create(on, 0, 0, type, 1);
    Particles_Create(off, 0, 0, type, 1);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(At(on, 0).age, 1);
    EXPECT_EQ(At(off, 0).age, 0);
    ParticleSystem_Update(off);
    EXPECT_EQ(At(off, 0).age, 1);
}

// The value is a triangle wave: it climbs from -1 to 1 over the first half of the period and falls
// back over the second. Phase 6 of 24 is a quarter of the way, so -1 + 4 * 0.25 = 0. The other
// periods show that the fraction counts, not the phase itself.
TEST_F(Particles, WiggleRunsFromMinusOneToOneAndBack) {
    const struct {
        int32_t phase, period;
        float value;
    } cases[] = {{0, 24, -1}, {6, 24, 0}, {12, 24, 1}, {18, 24, 0}, {24, 24, -1}, {5, 20, 0}, {15, 20, 0}, {4, 16, 0}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(Particle_Wiggle(c.phase, c.period), c.value) << c.phase << "/" << c.period;
}

// Fraction of points with at least one coordinate in the outer sixth of its range.
double NearEdgeShare(int32_t distribution) {
    // Each call makes a system of its own, so the points of one distribution never mix with those
    // of another in the same test.
    const int32_t system = ParticleSystem_Create(-1, false);
    const int32_t type = FixedType(10);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, 0, 1, 0, 1, PT_EMITTER_RECTANGLE, distribution);
    ParticleEmitter_Burst(system, emitter, type, 4000);
    int32_t near = 0;
    for (int32_t i = 0; i < Particles_Count(system); ++i) {
        const Particle& p = *ParticleSystem_Get(system)->particles[i];
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 1.0f);
        // The two outer sixths make up a third of the range, so a uniform coordinate falls in the
        // middle with a chance of 2 / 3.
        const auto outer = [](float v) { return v < 1.0f / 6 || v > 5.0f / 6; };
        if (outer(p.x) || outer(p.y)) ++near;
    }
    return static_cast<double>(near) / Particles_Count(system);
}

// Uniform: 1 - (2/3)^2; gaussian: both crowd the middle; inverse gaussian: one coordinate uniform,
// the other at the edges with about 0.68.
TEST_F(Particles, DistributionsSpreadAsTheyShould) {
    // Uniform gives 1 - 4 / 9 = 0.556, and inverse gaussian 1 - (2 / 3) * (1 - 0.68), about 0.787;
    // both lie inside their limits. With 4000 points the uniform share strays by less than 0.01 as
    // a rule, so the three ranges can stay apart without failing by chance.
    const struct {
        int32_t distribution;
        double low, high;
    } cases[] = {{PT_DISTR_LINEAR, 0.51, 0.60}, {PT_DISTR_GAUSSIAN, 0.04, 0.14}, {PT_DISTR_INVGAUSSIAN, 0.75, 0.84}};
    for (const auto& c : cases) {
        const double share = NearEdgeShare(c.distribution);
        EXPECT_GT(share, c.low) << c.distribution;
        EXPECT_LT(share, c.high) << c.distribution;
    }
}

TEST_F(Particles, RegionsKeepTheirShapes) {
    const int32_t type = FixedType(10);
    // The bounds are given as x1, x2, y1, y2, not as corner pairs. A region of 0 to 100 both ways
    // makes the ellipse a circle of radius 50 about (50, 50) and the diamond the points whose
    // distances in x and y sum to 50 at most. The line runs from (0, 0) to (100, 50), hence y = x
    // / 2. The small margins allow for float rounding.
    const struct {
        int32_t shape, distribution;
        float x1, x2, y1, y2;
        std::function<bool(float x, float y)> inside;
    } cases[] = {
        {PT_EMITTER_ELLIPSE, PT_DISTR_LINEAR, 0, 100, 0, 100,
         [](float x, float y) { return std::hypot(x - 50, y - 50) <= 50.001f; }},
        {PT_EMITTER_ELLIPSE, PT_DISTR_INVGAUSSIAN, 0, 100, 0, 100,
         [](float x, float y) { return std::hypot(x - 50, y - 50) <= 50.001f; }},
        {PT_EMITTER_DIAMOND, PT_DISTR_GAUSSIAN, 0, 100, 0, 100,
         [](float x, float y) { return std::fabs(x - 50) + std::fabs(y - 50) <= 50.001f; }},
        {PT_EMITTER_LINE, PT_DISTR_LINEAR, 0, 100, 0, 50,
         [](float x, float y) { return x >= 0 && x <= 100 && std::fabs(y - x / 2) < 1e-4f; }},
        {PT_EMITTER_LINE, PT_DISTR_INVGAUSSIAN, 0, 100, 0, 50,
         [](float x, float y) { return x >= 0 && x <= 100 && std::fabs(y - x / 2) < 1e-4f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " distribution " << c.distribution);
        const int32_t system = ParticleSystem_Create(-1, false);
        const int32_t emitter = ParticleEmitter_Create(system);
        ParticleEmitter_SetRegion(system, emitter, c.x1, c.x2, c.y1, c.y2, c.shape, c.distribution);
        ParticleEmitter_Burst(system, emitter, type, 3000);
        ASSERT_EQ(Particles_Count(system), 3000);
        // Strays are counted and checked once, so a broken shape gives one number instead of
        // thousands of failures.
        int32_t outside = 0;
        for (int32_t i = 0; i < 3000; ++i)
            if (!c.inside(At(system, i).x, At(system, i).y)) ++outside;
        EXPECT_EQ(outside, 0);
        ParticleSystem_Destroy(system);
    }
}

TEST_F(Particles, StreamsAndBursts) {
    const int32_t type = FixedType(1); // each particle lives one update: the count is what the last made
    const int32_t system = ParticleSystem_Create(-1, false);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_Burst(system, emitter, type, 0);
    EXPECT_EQ(Particles_Count(system), 0);
    // A stream of -5 makes a particle in one update out of five on average: about 1000 in 5000
    // updates, with a spread near 28, so the limits of 120 either side are wide.
    ParticleEmitter_Stream(system, emitter, type, -5);
    int32_t made = 0;
    for (int32_t i = 0; i < 5000; ++i) {
        // The old particle is removed in the same update that may stream a new one, so the count
        // never passes 1 and can be summed without counting a particle twice.
        ParticleSystem_Update(system);
        EXPECT_LE(Particles_Count(system), 1);
        made += Particles_Count(system);
    }
    EXPECT_GT(made, 880);
    EXPECT_LT(made, 1120);

    ParticleEmitter_Stream(system, emitter, type, 3);
    ParticleSystem_Update(system);
    EXPECT_EQ(Particles_Count(system), 3);
    // A destroyed emitter streams nothing, even when its stream is set again.
    ParticleEmitter_Destroy(system, emitter);
    EXPECT_FALSE(ParticleEmitter_Exists(system, emitter));
    ConsoleCapture console;
    // The destroyed emitter's slot is still in the table, so setting its stream prints nothing,
    // unlike the id past the end further down. The update then makes no particles from it.
    ParticleEmitter_Stream(system, emitter, type, 3);
    EXPECT_EQ(console.Take(), "");
    ParticleSystem_Update(system);
    EXPECT_EQ(Particles_Count(system), 0);
    EXPECT_EQ(ParticleEmitter_Count(), 0);
    // The next create takes the slot with a fresh record.
    EXPECT_EQ(ParticleEmitter_Create(system), emitter);
    ParticleSystem_Update(system);
    EXPECT_EQ(Particles_Count(system), 0);
    ParticleEmitter_Stream(system, emitter + 1, type, 3);
    EXPECT_EQ(console.Take(), "part_emitter_stream :: specified emitter does not exist");
    ParticleEmitter_Stream(system + 1, emitter, type, 3);
    EXPECT_EQ(console.Take(), "part_emitter_stream :: particle system does not exist!");
}

// The count spans the systems: 3 + 1 - 1 = 3. Clearing a system takes its emitters along, which
// leaves the one of b, and destroying b takes that too.
TEST_F(Particles, EmitterCountFollowsSystems) {
    const int32_t a = ParticleSystem_Create(-1, false), b = ParticleSystem_Create(-1, false);
    for (int32_t i = 0; i < 3; ++i) ParticleEmitter_Create(a);
    ParticleEmitter_Create(b);
    ParticleEmitter_Destroy(a, 1);
    EXPECT_EQ(ParticleEmitter_Count(), 3);
    ParticleSystem_Clear(a, false);
    EXPECT_EQ(ParticleEmitter_Count(), 1);
    ParticleSystem_Destroy(b);
    EXPECT_EQ(ParticleEmitter_Count(), 0);
}

// The older format's depth order: systems within 0.01 of a depth draw together and are skipped
// together; systems that do not draw themselves take no part. Without a device the batch counts what
// a draw reserved: one run of six vertices a particle.
TEST_F(Particles, DepthQueriesGroupCloseSystems) {
    EmbeddedTextures_InitProgram();
    Particles_CreateTextures();
    const int32_t type = FixedType(10);
    ParticleType_SetShape(type, PT_SHAPE_SQUARE);
    // The amounts are powers of two, so a total tells exactly which systems took part: 19 can only
    // be 1 + 2 + 16.
    const struct {
        float depth;
        bool autoDraw;
        int32_t particles;
    } systems[] = {{10, true, 1}, {10.005f, true, 2}, {5, true, 4}, {20, false, 8}, {9.995f, true, 16}};
    for (const auto& s : systems) {
        const int32_t id = ParticleSystem_Create(-1, false);
        ParticleSystem_SetDepth(id, s.depth);
        ParticleSystem_SetAutoDraw(id, s.autoDraw);
        Particles_Create(id, 0, 0, type, s.particles);
    }
    // The deepest value in the table is 20, but that system does not draw itself, so 10.005 is the
    // answer. Stepping down then gives 10, 9.995 and 5, and -1e9 stands for no depth left.
    EXPECT_FLOAT_EQ(ParticleSystem_MaxDepth(), 10.005f);
    EXPECT_FLOAT_EQ(ParticleSystem_NextDepthBelow(10.005f), 10.0f);
    EXPECT_FLOAT_EQ(ParticleSystem_NextDepthBelow(10), 9.995f);
    EXPECT_FLOAT_EQ(ParticleSystem_NextDepthBelow(9.995f), 5.0f);
    EXPECT_EQ(ParticleSystem_NextDepthBelow(5), -1e9f);
    // The reservation counter is not reset by the test, so the draw is measured as a difference.
    // Depths 10.005 and 9.995 are both 0.005 away from 10 and draw with it.
    const int32_t before = VertexBatch_Figures().reservations;
    ParticleSystem_DrawAtDepth(10);
    EXPECT_EQ(VertexBatch_Figures().reservations - before, 1 + 2 + 16);
    EXPECT_EQ(VertexBatch_Pending().count % 4, 0) << "whole quads";
    GR_FlushBatch();
    Particles_Shutdown();
    // After the shutdown no system remains, and the answer is the same -1e9 as when nothing lies
    // below.
    EXPECT_EQ(ParticleSystem_MaxDepth(), -1e9f);
}

// The game runs at 60 and is measured at 60: effects run at half speed per step.
class Effects : public Particles {
protected:
    // The base SetUp must come first: it saves the package format before this one switches it on.
    // Both rates are global, so they are saved here and put back in TearDown.
    void SetUp() override {
        Particles::SetUp();
        m_fps = FrameTimer_GetFPS(&GameSpeedTimer);
        m_measured = GR_GetFramePacer().frameCounter.fps;
        RunSettings_SetNewPackageFormat(true);
        FrameTimer_SetFPS(&GameSpeedTimer, 60);
        GR_GetFramePacer().frameCounter.fps = 60;
    }
    void TearDown() override {
        FrameTimer_SetFPS(&GameSpeedTimer, m_fps);
        GR_GetFramePacer().frameCounter.fps = m_measured;
        Particles::TearDown();
    }

private:
    double m_fps = 0;
    int32_t m_measured = 0;
};

TEST_F(Effects, SpeedFactorFollowsTheRates) {
    // In most rows the factor is 30 over the slower of the two rates: 30 / 40 = 0.75, and 30 / 60
    // = 0.5 for a game at 120 measured at 60. A measured 55 against 60 still gives 0.5, not 30 /
    // 55 = 0.545, so a small shortfall changes nothing.
    const struct {
        double rate;
        int32_t measured;
        float factor;
    } cases[] = {{60, 60, 0.5f}, {30, 60, 1.0f}, {60, 30, 1.0f}, {60, 40, 0.75f}, {60, 55, 0.5f}, {120, 60, 0.5f}};
    for (const auto& c : cases) {
        FrameTimer_SetFPS(&GameSpeedTimer, c.rate);
        GR_GetFramePacer().frameCounter.fps = c.measured;
        EXPECT_FLOAT_EQ(Effect_SpeedFactor(), c.factor) << c.rate << " at " << c.measured;
    }
}

TEST_F(Effects, SmallRingLivesItsStretchedRange) {
    Effect_Create(false, EF_RING, 10, 20, 0, kRed);
    // The id is read after the effect was made, because the tables start empty and the first
    // effect creates the systems it needs.
    const int32_t above = Particles_State().effectAbove;
    ASSERT_EQ(Particles_Count(above), 1);
    const Particle& p = At(above, 0);
    const CParticleType* t = ParticleType_Get(p.type);
    // At the fixture's factor of 0.5 the range is 20 to 24 steps, as long as 10 to 12 would be at
    // full speed. The type is checked first, then the life the particle drew from it.
    EXPECT_EQ(t->lifeMin, 20);
    EXPECT_EQ(t->lifeMax, 24);
    EXPECT_GE(p.life, 20);
    EXPECT_LE(p.life, 24);
    EXPECT_EQ(p.colour, kRed);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(ParticleSystem_Get(above)->depth, -15000.0f);
}

TEST_F(Effects, KindsMakeTheirParticles) {
    // Kinds 12 and -1 are unknown and make nothing. Rain and snow are expected to make nothing
    // either, in a test that sets up no room; the room test below does get particles from them.
    const struct {
        int32_t kind, size, count;
    } cases[] = {{EF_EXPLOSION, 1, 21}, {EF_FIREWORK, 0, 75}, {EF_FIREWORK, 2, 250}, {EF_SMOKE, 2, 16},
                 {EF_SMOKEUP, 0, 6},    {EF_STAR, 0, 1},      {EF_CLOUD, 5, 1},      {12, 1, 0},
                 {-1, 1, 0},            {EF_RAIN, 2, 0},      {EF_SNOW, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.size);
        Particles_Reset();
        Effect_Create(true, c.kind, 50, 50, c.size, kBlue);
        // Even a kind that makes no particle sets up both effect systems and the 35 types. The
        // first argument, true, sends the particles to the lower system, so the upper one stays
        // empty.
        EXPECT_EQ(ParticleSystem_Count(), 2);
        EXPECT_EQ(ParticleType_Count(), 35);
        EXPECT_EQ(Particles_Count(Particles_State().effectBelow), c.count);
        EXPECT_EQ(Particles_Count(Particles_State().effectAbove), 0);
    }
    // The explosion's last particle is the black one; a small star starts at its minimum size.
    Particles_Reset();
    Effect_Create(true, EF_EXPLOSION, 0, 0, 1, kBlue);
    EXPECT_EQ(At(Particles_State().effectBelow, 20).colour, 0u);
    // The star is added without a reset, so it follows the explosion's 21 particles at index 21.
    Effect_Create(true, EF_STAR, 0, 0, 0, kBlue);
    EXPECT_EQ(At(Particles_State().effectBelow, 21).size, 0.4f);
    Effect_Clear();
    EXPECT_EQ(Particles_Count(Particles_State().effectBelow), 0);
}

TEST_F(Effects, RainAndSnowFallAcrossTheRoom) {
    // The room lives on the stack and is made current before the effect, which reads its width.
    // The former room has to be current again before this one goes out of scope.
    CRoom room;
    room.m_width = 300;
    room.m_height = 200;
    CRoom* const saved = Room_Current();
    Room_SetCurrent(&room);
    Random_SetSeed(5);
    Effect_Create(false, EF_SNOW, 0, 0, 1, kBlue);
    const int32_t above = Particles_State().effectAbove;
    ASSERT_EQ(Particles_Count(above), 3);
    // Each particle: its place (a, then b), then its own start values (speed, direction,
    // orientation, size, seed).
    Random_SetSeed(5);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The place is drawn before the start values. With a width of 300, a = 0.5 gives 300 * 0.5
        // * 1.2 - 60 = 120, and x as a whole ranges from -60 to 300. y lies between -30 and -10,
        // just above the top edge.
        const double a = Random_Real(1), b = Random_Real(20);
        // Speed, direction and orientation are not compared, but their draws have to be used up so
        // that the size lines up.
        for (int32_t draw = 0; draw < 3; ++draw) Random_Real(1);
        // The limits are floats widened to double, as 0.1f is not the same number as 0.1 and the
        // size is compared exactly.
        const float size = static_cast<float>(static_cast<double>(0.1f) + Random_Real(1) * (static_cast<double>(0.25f) - static_cast<double>(0.1f)));
        Random_IntBelow(100000);
        EXPECT_EQ(At(above, i).x, static_cast<float>(300 * a * 1.2 - 60));
        EXPECT_EQ(At(above, i).y, static_cast<float>(b - 30));
        EXPECT_EQ(At(above, i).size, size);
        EXPECT_EQ(At(above, i).life, 200);
    }
    // Rain joins the snow in the same upper system: two more particles after the three, at indices
    // 3 and 4.
    Effect_Create(false, EF_RAIN, 0, 0, 0, kBlue);
    EXPECT_EQ(Particles_Count(above), 5);
    EXPECT_EQ(At(above, 4).life, 80);
    Room_SetCurrent(saved);
}

} // namespace
