#pragma once

#include "script/builtins/builtin_functions.h"

// The mp_grid_* built-ins over the grid table (objects/motion/mp_grid.h); every number argument is read
// as a 32-bit integer.
BuiltinRoutine F_MpGridCreate;
BuiltinRoutine F_MpGridDestroy;
BuiltinRoutine F_MpGridClearAll;
BuiltinRoutine F_MpGridClearCell;
BuiltinRoutine F_MpGridClearRectangle;
BuiltinRoutine F_MpGridAddCell;
BuiltinRoutine F_MpGridGetCell;
BuiltinRoutine F_MpGridAddRectangle;
// mp_grid_add_instances (id, obj, prec): every live instance of the target blocks its cells.
BuiltinRoutine F_MpGridAddInstances;
BuiltinRoutine F_MpGridDraw;
BuiltinRoutine F_MpGridToDsGrid;
// mp_grid_path (id, path, xstart, ystart, xgoal, ygoal, allowdiag): 1 when a route was found and
// written into the path; a path that does not exist is a runtime error.
BuiltinRoutine F_MpGridPath;
