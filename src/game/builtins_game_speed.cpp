/*
 * Sets and reads the game speed timer's rate for scripts, either in frames per second (type 0) or
 * in microseconds per frame. The timer itself is always given frames per second, so the other unit
 * is converted on the way in and out.
 */
#include "game/builtins_game_speed.h"

#include "foundation/frame_timer.h"
#include "script/argument_readers.h"
#include "script/errors/runtime_error.h"

namespace {
constexpr double kMicrosecondsPerSecond = 1000000.0;
}

void F_GameSetSpeed(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue* arguments) {
    const double value = ArgGetReal(arguments, 0);
    const int32_t type = ArgGetInt32(arguments, 1);
    if (value < 0.0) {
        ReportRuntimeError("game_set_speed() - game time can't run backwards");
        return;
    }
    double rate = 0.0;
    // Zero is taken before the type is looked at, which keeps it out of the division below.
    if (value == 0.0) {
        rate = 0.0;
    } else if (type == 0) {
        rate = value;
    } else if (type == 1) {
        // 20,000 µs per frame becomes 50 frames per second.
        rate = kMicrosecondsPerSecond / value;
    } else {
        // An unknown type leaves the timer as it was, without an error.
        return;
    }
    FrameTimer_SetFPS(&GameSpeedTimer, rate);
}

void F_GameGetSpeed(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue* arguments) {
    const int32_t type = ArgGetInt32(arguments, 0);
    double speed = 0.0;
    // Without a positive target the answer is 0 in either unit.
    if (GameSpeedTimer.targetFps > 0.0) {
        const double fps = FrameTimer_GetFPS(&GameSpeedTimer);
        speed = type == 0 ? fps : kMicrosecondsPerSecond / fps;
    }
    RValue_SetReal(result, speed);
}
