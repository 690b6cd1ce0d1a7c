/*
 * Checks that the game's speed can be set and read as frames per second (type 0) or as
 * microseconds per frame (type 1), both kept as one rate in GameSpeedTimer.
 */
#include <gtest/gtest.h>

#include "foundation/run/frame_timer.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

namespace {

TEST(GameSpeed, SetInEitherUnitAndReadBack) {
    // The timer is shared by the whole process, so its rate is put back at the end.
    const double saved = GameSpeedTimer.targetFps;
    struct Case {
        double value;
        double type;
        double rate; // the timer's rate afterwards
    };
    const Case cases[] = {
        {60, 0, 60},
        {20000, 1, 50},    // microseconds per frame
        {0, 1, 0},         // no division by zero
        {30, 0, 30},
        {60, 5, 30},       // an unknown type changes nothing
        {0, 7, 0},         // but 0 stops the rate whatever the type
    };
    // The rows run in order and build on each other: {60, 5} expects 30 because the row before it
    // left 30. For type 1 the rate is 1,000,000 / 20,000 = 50.
    for (const Case& c : cases) {
        CallBuiltin("game_set_speed", {Number(c.value), Number(c.type)});
        EXPECT_EQ(GameSpeedTimer.targetFps, c.rate) << c.value << " type " << c.type;
    }
    EXPECT_EQ(Describe(CallBuiltin("game_get_speed", {Number(0)})), "number 0") << "no fixed rate";

    // At 40 frames per second a frame lasts 1,000,000 / 40 = 25,000 microseconds.
    FrameTimer_SetFPS(&GameSpeedTimer, 40);
    EXPECT_EQ(Describe(CallBuiltin("game_get_speed", {Number(0)})), "number 40");
    EXPECT_EQ(Describe(CallBuiltin("game_get_speed", {Number(1)})), "number 25000");
    EXPECT_EQ(RaisedMessage([] { CallBuiltin("game_set_speed", {Number(-1), Number(0)}); }),
              "game_set_speed() - game time can't run backwards");
    EXPECT_EQ(GameSpeedTimer.targetFps, 40.0);
    FrameTimer_SetFPS(&GameSpeedTimer, saved);
}

} // namespace
