#pragma once

#include "script/builtins/builtin_functions.h"

// The animation-curve built-ins, registered by the resource family (newer package format only).
BuiltinRoutine F_AnimcurveGet;
BuiltinRoutine F_AnimcurveGetChannel;
BuiltinRoutine F_AnimcurveGetChannelIndex;
BuiltinRoutine F_AnimcurveChannelEvaluate;
BuiltinRoutine F_AnimcurveCreate;
BuiltinRoutine F_AnimcurveDestroy;
BuiltinRoutine F_AnimcurveExists;
BuiltinRoutine F_AnimcurveChannelNew;
BuiltinRoutine F_AnimcurvePointNew;
