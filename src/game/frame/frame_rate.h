#pragma once

#include <cstdint>

#include "graphics/device/fps_counter.h"

// The arithmetic of the frame tick's rate control, apart from any clock so that it can be tried
// with any times.

// Microseconds left to wait in a frame of `rate` frames per second after `elapsed` microseconds of
// work, computed in 32-bit floats as the engine always has: never below 0, never above a second.
// A rate below 1 counts as 1 (a rate of 0 would divide by zero).
int32_t FrameRate_WaitBudget(int32_t rate, int64_t elapsed);

// Whether the present's vertical-blank wait can pace the frame instead of the sleep: when the
// display's refresh rate is within a tenth of a whole multiple n (1 to 4) of the game's rate. The
// swap interval starts at 1 with vsync on, else 0, and with the lock is at least n.
struct SwapIntervalChoice {
    int32_t swapInterval;
    bool lock; // the wait budget becomes 0
};
SwapIntervalChoice FrameRate_ChooseSwapInterval(float refreshRate, int32_t rate, bool vsyncEnabled);
