#pragma once

#include <cstdint>

// The game-speed timer: the frame rate a game of the newer package format runs at, and the length
// of the frame just ended when no rate is set. One global instance.
struct CFrameTimer {
    int64_t total;     // microseconds summed over the frame periods while not paused
    int64_t lastTime;  // the last frame boundary, on the engine clock
    bool paused;       // while set, advancing adds nothing to the total
    double targetFps;  // 0 or less: no fixed rate
    int64_t lastDelta; // microseconds of the last frame period
};

extern CFrameTimer GameSpeedTimer;

// The target rate when above 0; else 1,000,000 / the last frame period when that is above 0;
// else 30.
double FrameTimer_GetFPS(const CFrameTimer* timer);
// Stores the rate and restarts the timer: total, last period and pause cleared, the last boundary
// now (or 0 without a rate). A rate above 0 is kept between 1 and 1,000,000 frames a second; one
// that is no number means none.
void FrameTimer_SetFPS(CFrameTimer* timer, double fps);
// The same restart, keeping the rate.
void FrameTimer_Reset(CFrameTimer* timer);
// One frame boundary: with a rate, exactly one whole-microsecond period later than the last, so
// the timer never drifts; without one, now.
void FrameTimer_Advance(CFrameTimer* timer);
