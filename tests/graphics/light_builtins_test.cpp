/*
 * Defines lights, the ambient colour and the lighting flag through the script built-ins, then
 * reads them back from two places: the script's getters and the device's table in
 * GraphicsState_Get. The two differ in places, such as the sign of a direction and the starting
 * ambient colour, so the tests check them apart. The fixture resets the graphics state around each
 * test, which lets a test count on lights that start off.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/state/gpu_state.h"
#include "matrix_and_gpu_fixture.h"

namespace {

using LightBuiltins = MatrixAndGpuBuiltins;

const char* const kOutOfRange = "Light index out of range - must be between 0 and 7 (inclusive)";

// draw_light_get's [enabled, type, x, y, z, w, colour] after each definition.
TEST_F(LightBuiltins, DefinedLightsReadBackAsStored) {
    const struct {
        const char* name;
        // args[0] is the light index in each row, and is used again below to enable the light and
        // to read it back.
        std::vector<double> args;
        bool enable;
        // In the second row (3, 0, -4) has length 5, giving (0.6, 0, -0.8), which is read back as
        // (-0.6, 0, 0.8) with 1 after it.
        std::vector<double> got;
    } cases[] = {
        {"draw_light_define_direction", {0, 0, 0, 1, 16777215}, false, {0, 0, 0, 0, -1, 1, 4294967295.0}},
        // Made a unit vector and stored negated; the colour's alpha byte forced to 255.
        {"draw_light_define_direction", {3, 3, 0, -4, 0x0000FF}, true, {1, 0, -0.6, 0, 0.8, 1, 0xFF0000FF}},
        {"draw_light_define_point", {7, 10, 20, 30, 50, 0x804020}, true, {1, 1, 10, 20, 30, 50, 0xFF804020}},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double v : c.args) args.push_back(RValue_Number(v));
        ASSERT_EQ(CallBuiltinError(c.name, args), "") << c.name;
        if (c.enable) CallBuiltin("draw_light_enable", {args[0], RValue_Number(1)});
        const std::vector<double> got = CallBuiltinArray("draw_light_get", {args[0]});
        ASSERT_EQ(got.size(), 7u);
        for (size_t i = 0; i < 7; ++i) EXPECT_NEAR(got[i], c.got[i], 1e-6) << c.name << " value " << i;
    }
    // The device's table has the same lights, the direction as given (made unit).
    const GraphicsState& state = GraphicsState_Get();
    // For a directional light, position holds the direction, here without the negation that
    // draw_light_get shows.
    EXPECT_NEAR(state.lights[3].position[0], 0.6f, 1e-6f);
    EXPECT_NEAR(state.lights[3].position[2], -0.8f, 1e-6f);
    EXPECT_TRUE(state.lights[3].enabled);
    EXPECT_EQ(state.lights[7].type, kLightPoint);
    EXPECT_EQ(state.lights[7].range, 50.0f);
}

// The length is 0, so making the vector a unit one gives NaN in x, y and z instead of an error; w
// is still 1.
TEST_F(LightBuiltins, AZeroDirectionGivesNoNumbers) {
    CallBuiltin("draw_light_define_direction", Numbers({1, 0, 0, 0, 255}));
    const std::vector<double> got = CallBuiltinArray("draw_light_get", Numbers({1}));
    ASSERT_EQ(got.size(), 7u);
    for (size_t i = 2; i < 5; ++i) EXPECT_TRUE(std::isnan(got[i])) << "component " << i - 2;
    EXPECT_EQ(got[5], 1);
}

TEST_F(LightBuiltins, AmbientAndLightingReadBack) {
    EXPECT_EQ(CallBuiltinReal("draw_light_get_ambient", {}), 4294967295.0);
    CallBuiltin("draw_light_define_ambient", Numbers({0x102030}));
    // Unlike a light's colour, the ambient colour reads back with no alpha byte forced in.
    EXPECT_EQ(CallBuiltinReal("draw_light_get_ambient", {}), 0x102030);
    // Red is the colour's low byte, 0x30, so the first float is 48 / 255, about 0.188.
    EXPECT_NEAR(GraphicsState_Get().ambient[0], 0x30 / 255.0f, 1e-6f);
    EXPECT_EQ(CallBuiltinReal("draw_get_lighting", {}), 0);
    CallBuiltin("draw_set_lighting", Numbers({1}));
    EXPECT_EQ(CallBuiltinReal("draw_get_lighting", {}), 1);
    EXPECT_EQ(GPUState_GetRenderState(RS_LIGHTINGENABLE), 1u);
}

// Every light built-in that takes an index refuses -1 (compared unsigned) and 8.
TEST_F(LightBuiltins, AnIndexOutsideZeroToSevenIsReported) {
    for (double index : {-1.0, 8.0}) {
        const struct {
            const char* name;
            std::vector<RValue> args;
            const char* error;
        } cases[] = {
            {"draw_light_define_direction", Numbers({index, 0, 0, 1, 0}), kOutOfRange},
            {"draw_light_define_point", Numbers({index, 0, 0, 0, 10, 0}), kOutOfRange},
            {"draw_light_enable", Numbers({index, 1}), kOutOfRange},
            {"draw_light_get", Numbers({index}), "draw_light_get() - light index out of range"},
        };
        for (const auto& c : cases) EXPECT_EQ(CallBuiltinError(c.name, c.args), c.error) << c.name << " " << index;
    }
    EXPECT_EQ(CallBuiltinError("draw_light_get", {}), "draw_light_get() - wrong number of arguments - should take light index");
    for (const GraphicsLight& light : GraphicsState_Get().lights) EXPECT_FALSE(light.enabled);
}

// A new pass starts the lights again, in both tables.
TEST_F(LightBuiltins, ANewPassPutsTheLightsBack) {
    // The values set here differ from the starting ones, so a part that the pass start missed
    // would show.
    CallBuiltin("draw_light_define_point", Numbers({2, 1, 2, 3, 4, 0xFFFFFF}));
    CallBuiltin("draw_light_enable", Numbers({2, 1}));
    CallBuiltin("draw_light_define_ambient", Numbers({0x00FF00}));
    CallBuiltin("draw_set_lighting", Numbers({1}));
    GraphicsState_PassStart();
    EXPECT_EQ(CallBuiltinArray("draw_light_get", Numbers({2})), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CallBuiltinReal("draw_light_get_ambient", {}), 4294967295.0);
    EXPECT_EQ(CallBuiltinReal("draw_get_lighting", {}), 0);
    EXPECT_FALSE(GraphicsState_Get().lights[2].enabled);
    // The green defined above was 0xFF, or 1.0 here. The device's ambient goes back to 0 although
    // the script's reads back as white.
    EXPECT_EQ(GraphicsState_Get().ambient[1], 0.0f);
}

} // namespace
