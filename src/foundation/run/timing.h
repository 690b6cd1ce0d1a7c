#pragma once

#include <cstdint>

// The engine's one microsecond clock, and sleeping on it. Every clock value of a run shares one
// origin: the clock starts when the program does and is never reset.

// Starts the clock unless it has started already (start-up calls it; so does the program's load).
void Timing_Init();
// Microseconds since the clock started. Any thread may call it.
int64_t Timing_Time();
// The counter value the clock started from, and the counter's ticks per second (0 when the clock
// runs on the millisecond fallback, whose start value is then milliseconds x 1000). Other code
// reads them to turn clock values into absolute times.
int64_t Timing_StartCounter();
int64_t Timing_CounterFrequency();
// A counter difference in microseconds, truncated, without the overflow that multiplying first
// would give on long runs.
int64_t Timing_CounterToMicroseconds(int64_t counterDelta, int64_t frequency);

// Waits `microseconds` (capped at 3 seconds; 0 or less returns at once). The coarse form is one
// kernel wait. The precise form waits on the kernel, toward an absolute deadline, for all but the
// spin margin and then spins, pumping window messages, until the time has come; it is for the main
// thread only.
void Timing_Sleep(int64_t microseconds, bool precise);

// Waits on the kernel until the clock reads `time` (at most 3 seconds from now; at once when it
// has passed): one wake-up, as late as the kernel makes it, and no spin.
void Timing_SleepUntil(int64_t time);

// The precise form's safety margin in milliseconds (the default unless "-sleepmargin",
// "SleepMargin" in "options.ini" or the game option "@@SleepMargin" set another).
constexpr int32_t TIMING_DEFAULT_SLEEP_MARGIN = 10;
void Timing_SetSleepMargin(int32_t milliseconds);
int32_t Timing_GetSleepMargin();

// The window layer's message pump, which the precise form calls while it spins; none while the
// engine runs without a window.
using MessagePump = void (*)();
void Timing_SetMessagePump(MessagePump pump);

// The precise form spins only as long as the kernel's wake-ups need: start-up tightens the calling
// thread's timer slack and measures how late its wake-ups come (short waits; the latest few passed
// over); from then on the spin margin is the median lateness of the precise form's own last 16
// wake-ups, never above the sleep margin. Until it is measured the sleep margin alone is the spin
// margin, and setting the measured part straight forgets the wake-ups seen.
void Timing_MeasureWakeMargin();
int64_t Timing_SpinMargin(); // microseconds
// The measured part set straight (-1: not measured), for tests that put it back.
void Timing_SetWakeMargin(int64_t microseconds);
int64_t Timing_GetWakeMargin();

// How a sleep is split: the kernel wait and whether a spin follows.
struct SleepPlan {
    int64_t kernelMicroseconds;
    bool spin;
};
SleepPlan Timing_PlanSleep(int64_t microseconds, bool precise, int64_t spinMarginMicroseconds);
