/*
 * Converts between a script's two speed units and the frames per second that the game-speed timer
 * holds.
 */
#include "game/frame/builtins_game_speed.h"

#include "foundation/run/frame_timer.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

namespace {
constexpr double kMicrosecondsPerSecond = 1000000.0;
}

BUILTIN(F_GameSetSpeed, 2) {
    const double value = ArgGetReal(args, 0);
    const int32_t type = ArgGetInt32(args, 1);
    if (value < 0.0) return ReportRuntimeError("%s() - game time can't run backwards", CurrentBuiltinName);
    double rate = 0.0;
    // Tested before the type, so the division below never meets a zero.
    if (value == 0.0) {
        rate = 0.0;
    } else if (type == 0) {
        rate = value;
    } else if (type == 1) {
        // 20000 microseconds per frame gives 1000000 / 20000 = 50 frames per second.
        rate = kMicrosecondsPerSecond / value;
    } else {
        return;
    }
    FrameTimer_SetFPS(&GameSpeedTimer, rate);
}

BUILTIN(F_GameGetSpeed, 1) {
    const int32_t type = ArgGetInt32(args, 0);
    double speed = 0.0;
    // Without a positive target the answer stays 0 and nothing is divided.
    if (GameSpeedTimer.targetFps > 0.0) {
        const double fps = FrameTimer_GetFPS(&GameSpeedTimer);
        speed = type == 0 ? fps : kMicrosecondsPerSecond / fps;
    }
    RValue_SetReal(result, speed);
}
