#pragma once

#include "script/builtins/builtin_functions.h"

// The collector's built-ins (newer packages only): a forced collection at the next step, the
// enabled switch, the step's time budget and a struct of statistics.
BuiltinRoutine F_GcCollect;
BuiltinRoutine F_GcEnable;
BuiltinRoutine F_GcIsEnabled;
// Microseconds; a negative budget becomes 0.
BuiltinRoutine F_GcTargetFrameTime;
BuiltinRoutine F_GcGetTargetFrameTime;
// "objects_touched", "objects_collected", "traversal_time", "collection_time", "gc_frame",
// "generation_collected", "num_generations" and "num_objects_in_generation" (an array of five).
BuiltinRoutine F_GcGetStats;
