#pragma once

#include "script/builtins/builtin_functions.h"

// The path built-ins. The resource registrar (src/game/registrars/resource_registrar.cpp) registers the
// path_* family, the game registrar path_start and path_end.
BuiltinRoutine F_PathExists, F_PathGetName, F_PathGetLength, F_PathGetKind, F_PathGetClosed, F_PathGetPrecision,
    F_PathGetNumber, F_PathGetPointX, F_PathGetPointY, F_PathGetPointSpeed, F_PathGetX, F_PathGetY, F_PathGetSpeed,
    F_PathSetKind, F_PathSetClosed, F_PathSetPrecision, F_PathAdd, F_PathDuplicate, F_PathAssign, F_PathAppend,
    F_PathDelete, F_PathAddPoint, F_PathInsertPoint, F_PathChangePoint, F_PathDeletePoint, F_PathClearPoints,
    F_PathReverse, F_PathMirror, F_PathFlip, F_PathRotate, F_PathRescale, F_PathShift;
BuiltinRoutine F_PathStart, F_PathEnd;
