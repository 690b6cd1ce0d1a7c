#pragma once

#include "script/builtin_functions.h"

// event_perform_async (subtype, map): posts the asynchronous event of that subtype with the
// ds_map, delivered by the next asynchronous-event pump (which then frees the map).
BuiltinRoutine F_EventPerformAsync;
