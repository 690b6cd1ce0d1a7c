/*
 * Counts frames per whole clock second, publishing a count when the second changes.
 */
#include "graphics/device/fps_counter.h"

#include <algorithm>

void FpsCounter_Start(FpsCounter* counter, int64_t now) {
    counter->secondStart = now;
    counter->framesThisSecond = 0;
    counter->fps = 0;
}

void FpsCounter_FrameBegun(FpsCounter* counter, int64_t now) {
    // A clock that steps back pulls the start back too, so counting resumes.
    counter->secondStart = std::min(counter->secondStart, now);
    if (now / 1000000 > counter->secondStart / 1000000) {
        counter->fps = counter->framesThisSecond;
        counter->framesThisSecond = 0;
        counter->secondStart = now;
    }
    ++counter->framesThisSecond;
}
