#pragma once

#include <cstdint>

// The system timer period that the program asks for at the start of every pass (the device's
// smallest), and that scheduler_resolution_set changes. While a period is in force the sleep
// margin is at most that period; ending the period puts the margin back as it was.

// Ends the period in force (logging "Unsetting previous scheduler resolution of %d\n" and
// restoring the sleep margin), then, for a period above 0, sets the period clamped to what the
// device allows ("Setting scheduler resolution to %d\n") and lowers the margin to it.
void SetSchedulerResolution(int32_t milliseconds);
// The period in force, or -1 when none is.
int32_t GetSchedulerResolution();
