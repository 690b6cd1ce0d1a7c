#pragma once

#include <cstdint>

// A line per frame for measuring a game as it plays: when the environment variable
// KESTLE_FRAME_LOG names a file, each frame body adds "FRAME WORK_US GC_US RSS_KB" to it: the
// frame's number, the microseconds its body took (the wait for the frame period left out), the
// microseconds of that the collector's step took, and the resident size of the process after it.
// Nothing is written, or read from the environment again, without it.
void FrameLog_Record(int64_t workMicros);
// Closes the file (when the package goes).
void FrameLog_Close();
