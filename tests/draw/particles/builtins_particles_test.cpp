/*
 * Calls the particle functions by their script names and checks the outcome, either through other
 * script functions or directly in the particle tables. Those tables, the random generator and the
 * function table are shared by the whole process, so the fixture empties the particle tables and
 * seeds the generator before a test, then resets both after it. Within a test the calls build on
 * one another, and ids returned by one call are passed to the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "draw/draw_registrars.h"
#include "draw/particles/particles.h"
#include "foundation/random_well512.h"
#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"

namespace {

// The particle family in the table, the particle tables empty and the generator seeded.
class ParticleBuiltins : public testing::Test {
protected:
    void SetUp() override {
        int32_t index;
        // The function table outlives a test, so the family is registered only when its first
        // function can't be found. The index is needed just for the call.
        if (!Function_Find("part_type_create", &index)) RegisterParticleFunctions();
        Particles_Reset();
        // A fixed seed makes the random positions of an emitter's burst the same in every run.
        Random_SetSeed(3);
    }
    void TearDown() override {
        Particles_Reset();
        Random_Reset();
    }
};

RValue N(double number) { return RValue_Number(number); }

TEST_F(ParticleBuiltins, TypesComeAndGoByTheirIds) {
    const double type = CallBuiltinReal("part_type_create", {});
    EXPECT_EQ(CallBuiltinReal("part_type_exists", {N(type)}), 1.0);
    CallBuiltin("part_type_destroy", {N(type)});
    EXPECT_EQ(CallBuiltinReal("part_type_exists", {N(type)}), 0.0);
    // The id of a destroyed type is free again, and the next type made gets it.
    EXPECT_EQ(CallBuiltinReal("part_type_create", {}), type);
    // An id that was never handed out counts zero particles and raises no error.
    EXPECT_EQ(CallBuiltinReal("part_particles_count", {N(57)}), 0.0);
    EXPECT_EQ(CallBuiltinReal("part_system_exists", {N(0)}), 0.0);
}

// Each setter reaches its field, the colour spellings alike, with the arguments in their order.
TEST_F(ParticleBuiltins, SettersReachTheirFields) {
    const int32_t type = ParticleType_Create();
    // The pointer is fetched once and read after every call, so the setters must write into this
    // same object rather than replace it.
    const CParticleType* t = ParticleType_Get(type);
    // The cases run on one type and their effects pile up: the colour setters in turn overwrite
    // the mode, so a case checks only what it has just set. Values such as 1, 2, 3, 4 differ so
    // that swapped arguments would show. Two alphas fill three fields, the middle one halfway: (1
    // + 0) / 2 = 0.5.
    const struct {
        const char* name;
        std::vector<double> values;
        std::function<bool(const CParticleType*)> holds;
    } cases[] = {
        {"part_type_shape", {4}, [](const CParticleType* p) { return p->shape == 4 && p->sprite == -1; }},
        {"part_type_size", {1, 2, 3, 4},
         [](const CParticleType* p) { return p->size.min == 1 && p->size.max == 2 && p->size.increment == 3 && p->size.wiggle == 4; }},
        {"part_type_scale", {2, 3}, [](const CParticleType* p) { return p->xScale == 2 && p->yScale == 3; }},
        {"part_type_life", {7, 9}, [](const CParticleType* p) { return p->lifeMin == 7 && p->lifeMax == 9; }},
        {"part_type_step", {-2, 5}, [](const CParticleType* p) { return p->stepNumber == -2 && p->stepType == 5; }},
        {"part_type_death", {3, 6}, [](const CParticleType* p) { return p->deathNumber == 3 && p->deathType == 6; }},
        {"part_type_orientation", {1, 2, 3, 4, 1},
         [](const CParticleType* p) { return p->orientation.wiggle == 4 && p->orientationRelative; }},
        {"part_type_gravity", {0.5, 90}, [](const CParticleType* p) { return p->gravityAmount == 0.5f && p->gravityDirection == 90; }},
        {"part_type_color_rgb", {1, 2, 3, 4, 5, 6},
         [](const CParticleType* p) { return p->colourMode == PT_COLOUR_RGB && p->colours[0] == 1 && p->colours[5] == 6; }},
        {"part_type_colour3", {10, 20, 30},
         [](const CParticleType* p) { return p->colourMode == PT_COLOUR_THREE && p->colours[2] == 30; }},
        {"part_type_colour_mix", {7, 8},
         [](const CParticleType* p) { return p->colourMode == PT_COLOUR_MIX && p->colours[1] == 8; }},
        {"part_type_alpha2", {1, 0},
         [](const CParticleType* p) { return p->alpha1 == 1 && p->alpha2 == 0.5f && p->alpha3 == 0; }},
        {"part_type_blend", {1}, [](const CParticleType* p) { return p->additive; }},
        {"part_type_sprite", {3, 0, 1, 1},
         [](const CParticleType* p) { return p->sprite == 3 && !p->animate && p->stretch && p->randomStart; }},
    };
    for (const auto& c : cases) {
        // The type's id comes first in every setter, ahead of the values from the case.
        std::vector<RValue> arguments{N(type)};
        for (const double v : c.values) arguments.push_back(N(v));
        CallBuiltin(c.name, arguments);
        EXPECT_TRUE(c.holds(t)) << c.name;
    }
}

TEST_F(ParticleBuiltins, SystemsEmittersAndEffects) {
    const double system = CallBuiltinReal("part_system_create", {});
    const double type = CallBuiltinReal("part_type_create", {});
    CallBuiltin("part_particles_create_colour", {N(system), N(5), N(6), N(type), N(0x123456), N(3)});
    EXPECT_EQ(CallBuiltinReal("part_particles_count", {N(system)}), 3.0);
    // Index 2 is the last of the three particles, so the colour has to reach the end of the batch.
    EXPECT_EQ(ParticleSystem_Get(static_cast<int32_t>(system))->particles[2]->colour, 0x123456u);
    const double emitter = CallBuiltinReal("part_emitter_create", {N(system)});
    EXPECT_EQ(CallBuiltinReal("part_emitter_exists", {N(system), N(emitter)}), 1.0);
    CallBuiltin("part_emitter_region", {N(system), N(emitter), N(10), N(20), N(30), N(40), N(PT_EMITTER_LINE), N(0)});
    CallBuiltin("part_emitter_burst", {N(system), N(emitter), N(type), N(4)});
    // The burst adds its 4 to the 3 made by hand. The counts from here on are totals for the
    // system.
    EXPECT_EQ(CallBuiltinReal("part_particles_count", {N(system)}), 7.0);
    // Index 6 is the last particle of the burst. It is read right away because the update and the
    // clear below may change or remove it.
    const Particle& last = *ParticleSystem_Get(static_cast<int32_t>(system))->particles[6];
    EXPECT_GE(last.x, 10.0f);
    EXPECT_LE(last.y, 40.0f);
    CallBuiltin("part_emitter_stream", {N(system), N(emitter), N(type), N(2)});
    CallBuiltin("part_system_update", {N(system)});
    // One update brings the two streamed particles, 7 + 2 = 9, which also means that none of the
    // earlier seven has died in it.
    EXPECT_EQ(CallBuiltinReal("part_particles_count", {N(system)}), 9.0);
    CallBuiltin("part_particles_clear", {N(system)});
    EXPECT_EQ(CallBuiltinReal("part_particles_count", {N(system)}), 0.0);

    // Effects go into two systems of their own, held in the shared state, and not into the one
    // created above. Checking both counts shows that the particle went to the right side and
    // nowhere else.
    CallBuiltin("effect_create_below", {N(EF_RING), N(1), N(2), N(1), N(0xFF)});
    EXPECT_EQ(Particles_Count(Particles_State().effectBelow), 1);
    EXPECT_EQ(Particles_Count(Particles_State().effectAbove), 0);
    CallBuiltin("effect_create_above", {N(EF_STAR), N(1), N(2), N(1), N(0xFF)});
    EXPECT_EQ(Particles_Count(Particles_State().effectAbove), 1);
    CallBuiltin("effect_clear", {});
    // The sum is zero only if both systems were emptied.
    EXPECT_EQ(Particles_Count(Particles_State().effectBelow) + Particles_Count(Particles_State().effectAbove), 0);
}

// Arguments are read from the last to the first: of two bad ones the later is reported.
TEST_F(ParticleBuiltins, LaterArgumentsAreReadFirst) {
    RValue bad;
    RValue_InitUndefined(&bad);
    // The undefined values stand first and fourth, and messages count arguments from 1. Reading
    // from the front would stop at argument 1, so finding "argument 4" in the text shows the
    // order.
    EXPECT_NE(CallBuiltinError("part_type_size", {bad, N(1), N(2), bad, N(4)}).find("argument 4"), std::string::npos);
    EXPECT_NE(CallBuiltinError("part_emitter_region", {bad, N(0), N(1), N(2), N(3), N(4), N(5), bad}).find("argument 8"),
              std::string::npos);
    EXPECT_NE(CallBuiltinError("effect_create_above", {bad, N(0), N(1), bad, N(0)}).find("argument 4"),
              std::string::npos);
}

} // namespace
