#pragma once

#include <cstdint>

#include "foundation/run/timing.h"
#include "graphics/device/fps_counter.h"

// The present's own frame pacing: before a present it waits (letting idle jobs use the time) until
// shortly before the frame is due, then for the output's vertical blank, and presents with one
// blank per frame; a late frame is presented at once. It gives the vertical-blank wait up when the
// device cannot wait for it or too many waits run long, and then presents with the vsync setting
// as the swap interval. After every present it takes the display's refresh rate again. The frame
// tick writes the game's rate and the blanks per frame before each frame and reads back whether
// the present takes the frame's wait off its hands.

constexpr int32_t kPacerSamples = 60;
// Vertical-blank waits over 1.1 refresh periods among the last 59 that end the blank pacing.
constexpr int32_t kPacerOverLongLimit = 10;

// The wait the pacer does by default: queued idle jobs first, then one kernel wait to the end of
// the time given, or to the clock time `due` (`Timing_Time`).
void GR_FramePacer_IdleWait(int64_t microseconds);
void GR_FramePacer_IdleWaitUntil(int64_t due);

// Where the pacer reads the time and how it waits; the engine's clock and the idle-job wait unless
// a test gives its own.
struct FramePacerClock {
    int64_t (*now)() = Timing_Time;
    void (*wait)(int64_t microseconds) = GR_FramePacer_IdleWait;
};

struct GR_FramePacer {
    int64_t lastTime = -1;     // the end of the last pacing pass; -1 before the first
    int64_t previousTime = -1; // the end of the pass before this one
    int64_t slack = 0;         // carried timing error, within one refresh period either way
    int64_t waitSamples[kPacerSamples] = {};
    int32_t writeIndex = 0;
    int32_t oldestIndex = 0;
    int32_t overLongCount = 0;
    int32_t targetFps = 60;           // never 0: a rate of 0 keeps the last one
    int32_t framesPerRefreshSync = 0; // 0: this frame is not paced here
    float refreshRate = 60.0f;        // Hz, never 0
    float dwmRefreshRate = 60.0f;     // the compositor's last rate
    bool refreshRateKnown = false;    // a source has told a rate since the device started
    int32_t lastDisplay = -1;         // the display the window was on at the last present
    bool sleepTiming = false;         // timing method 0: no vertical-blank pacing
    bool vsyncTimingFailed = false;   // vertical-blank pacing was given up
    int64_t pacingWait = 0;           // microseconds the last present's pacing took
    int32_t swapInterval = -1;        // the interval last given to the device (-1: none yet)
    bool swapIntervalTaken = false;   // and whether the device took it
    FpsCounter frameCounter = {0, 0, 0}; // the measured rate (the variable fps)
    FramePacerClock clock;
};

// The pacer for the frame tick and the display built-ins, which write its settings.
GR_FramePacer& GR_GetFramePacer();
// Everything back to the start, the engine's clock and wait with it.
void GR_FramePacer_Reset();
// What the frame tick writes before each frame: the game's rate (0 or less keeps the last one) and
// the vertical blanks per frame (0: no pacing here).
void GR_FramePacer_SetTarget(int32_t fps, int32_t framesPerRefreshSync);
// Whether the present waits out the frame itself (its pacing runs, or the device's swap interval
// blocks on a display whose rate is known), so that the tick need not sleep a frame locked to the
// display's rate.
bool GR_FramePacer_PacesFrames();
// Whether presents now block for the vertical blank: the device took a swap interval above 0 and
// the display's refresh rate is known.
bool GR_FramePacer_PresentWaitsForBlank();

// Paces one frame; true when it was not paced here (late, or pacing off), false when it was (or
// the blank pacing failed just now, or a window change is about to be applied).
bool GR_D3D_PaceFrame();
// The swap interval of this frame's present, pacing the frame when the blank pacing is on (its
// time goes to pacingWait).
int32_t GR_D3D_ChooseSyncInterval();
// Hands the interval to the device when it differs from the last one.
void GR_D3D_ApplySwapInterval(int32_t interval);
// Takes the display's refresh rate again after a present; a new display turns the blank pacing on
// again.
void GR_D3D_TrackRefreshRate();
// Forgets the interval given to the device and the display's rate (a device was made).
void GR_FramePacer_DeviceMade();
// A window mode change tries the blank pacing again.
void GR_FramePacer_WindowModeChanged();

float GR_D3D_GetRefreshRate();
// 0: sleep timing, 1: vertical-blank timing (the default); other values change nothing.
void GR_SetTimingMethod(int32_t method);
int32_t GR_GetTimingMethod();
