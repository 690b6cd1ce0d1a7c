#pragma once

#include <cstdint>

#include "script/value.h"

class CVObjectBase;

// The collector's built-ins (newer packages only): a forced collection at the next step, the
// enabled switch, the step's time budget and a struct of statistics.
void F_GcCollect(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount, RValue* arguments);
void F_GcEnable(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount, RValue* arguments);
void F_GcIsEnabled(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                   RValue* arguments);
// Microseconds; a negative budget becomes 0.
void F_GcTargetFrameTime(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                         RValue* arguments);
void F_GcGetTargetFrameTime(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                            RValue* arguments);
// "objects_touched", "objects_collected", "traversal_time", "collection_time", "gc_frame",
// "generation_collected", "num_generations" and "num_objects_in_generation" (an array of five).
void F_GcGetStats(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                  RValue* arguments);
