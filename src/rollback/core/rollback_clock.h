#pragma once

#include <cstdint>

// The rollback core's millisecond clock: the engine's clock (Timing_Time) in milliseconds, truncated
// to 32 bits.
// It wraps after 49.7 days, so callers compare two readings by their unsigned difference, never by
// order.
uint32_t Rollback_Milliseconds();

// A manual source for tests (the log's prefix, the protocols' timers): while installed, the clock
// reads the value set here and moves only when told to.
void Rollback_SetManualClock(uint32_t milliseconds);
void Rollback_AdvanceManualClock(uint32_t milliseconds);
// Back to the system's clock.
void Rollback_UseSystemClock();
