#pragma once

#include <cstdint>

// Frames begun in each whole second of the clock: `fps` shows the previous second's count (0 in
// the first second).
struct FpsCounter {
    int64_t secondStart;
    int32_t framesThisSecond;
    int32_t fps;
};
void FpsCounter_Start(FpsCounter* counter, int64_t now);
void FpsCounter_FrameBegun(FpsCounter* counter, int64_t now);
