#pragma once

#include "script/builtins/builtin_functions.h"

// The instance built-ins of the game family: creating, copying, changing, destroying, finding and
// counting instances, finding them by position, place and distance, activating and deactivating
// them, and changing or destroying those at a point. Ids come back as numbers and -4
// (noone) when nothing is found, except from the two creation built-ins, whose result is an
// instance reference.

BuiltinRoutine F_InstanceCreateDepth;
BuiltinRoutine F_InstanceCreateLayer;
BuiltinRoutine F_InstanceCopy;
BuiltinRoutine F_InstanceChange;
BuiltinRoutine F_InstanceDestroy;
BuiltinRoutine F_InstanceExists;
BuiltinRoutine F_InstanceFind;
BuiltinRoutine F_InstanceIdGet;
BuiltinRoutine F_InstanceDeactivateAll;
BuiltinRoutine F_InstanceDeactivateObject;
BuiltinRoutine F_InstanceActivateAll;
BuiltinRoutine F_InstanceActivateObject;
BuiltinRoutine F_InstanceNumber;
BuiltinRoutine F_InstancePosition;
BuiltinRoutine F_InstancePositionList;
BuiltinRoutine F_InstanceNearest;
BuiltinRoutine F_InstanceFurthest;
BuiltinRoutine F_InstancePlace;
BuiltinRoutine F_InstancePlaceList;
BuiltinRoutine F_InstanceDeactivateRegion;
BuiltinRoutine F_InstanceActivateRegion;
BuiltinRoutine F_PositionEmpty;
BuiltinRoutine F_PositionMeeting;
BuiltinRoutine F_PositionDestroy;
BuiltinRoutine F_PositionChange;

// An instance reference: kind ref, the id in the low 32 bits under the marker 0x7FF8000000000000.
void RValue_SetInstanceRef(RValue* value, int32_t id);
