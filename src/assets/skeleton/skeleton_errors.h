#pragma once

#include <cstdint>

// The error hook of the skeletal-animation runtime: every error is printed on the output console
// and counted, and the last one is kept, so that start-up can report them once the game runs.
void SkeletonRuntime_Error(const char* message);
int32_t SkeletonRuntime_ErrorCount();
// The last message, cut to 1,023 bytes; "" when there was none.
const char* SkeletonRuntime_LastError();
// Puts a composed report in place of the last message (the count stays).
void SkeletonRuntime_SetLastError(const char* message);
