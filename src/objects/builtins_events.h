#pragma once

#include <cstdint>

#include "script/value.h"

class CVObjectBase;

// event_perform_async (subtype, map): posts the asynchronous event of that subtype with the
// ds_map, delivered by the next asynchronous-event pump (which then frees the map).
void F_EventPerformAsync(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                         RValue* arguments);
