/*
 * Script built-ins that unpack a call's arguments and hand them to the MPGrid functions, which
 * find the grid by its id. Creating a grid, reading a cell and finding a path write a result; the
 * other calls leave it untouched. Adding instances and finding a path do more than forward: one
 * walks and filters the target's instances, the other checks the destination path before the
 * search starts.
 */
#include "objects/motion/builtins_mp_grid.h"

#include "objects/instances/instance.h"
#include "objects/instances/instance_iterator.h"
#include "objects/motion/mp_grid.h"
#include "objects/motion/path_table.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

BUILTIN(F_MpGridCreate, 6) {
    RValue_SetReal(result, MPGrid_Create(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2),
                                         ArgGetInt32(args, 3), ArgGetInt32(args, 4), ArgGetInt32(args, 5)));
}

BUILTIN(F_MpGridDestroy, 1) { MPGrid_Destroy(ArgGetInt32(args, 0)); }

BUILTIN(F_MpGridDraw, 1) { MPGrid_Draw(ArgGetInt32(args, 0)); }

BUILTIN(F_MpGridClearAll, 1) { MPGrid_ClearAll(ArgGetInt32(args, 0)); }

BUILTIN(F_MpGridClearCell, 3) { MPGrid_ClearCell(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2)); }

BUILTIN(F_MpGridClearRectangle, 5) {
    MPGrid_ClearRectangle(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3),
                          ArgGetInt32(args, 4));
}

BUILTIN(F_MpGridAddCell, 3) { MPGrid_AddCell(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2)); }

BUILTIN(F_MpGridGetCell, 3) {
    RValue_SetReal(result, MPGrid_GetCell(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2)));
}

BUILTIN(F_MpGridAddRectangle, 5) {
    MPGrid_AddRectangle(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3),
                        ArgGetInt32(args, 4));
}

// Destroyed, deactivated and deferred instances are no obstacles.
BUILTIN(F_MpGridAddInstances, 3) {
    const int32_t id = ArgGetInt32(args, 0);
    const bool precise = ArgGetBool(args, 2);
    // A grid id that names nothing ends the call quietly, before the target is resolved and its
    // instances are walked.
    if (MPGrid_Get(id) == nullptr) return;
    CInstanceIterator it;
    it.Init(ArgGetInt32(args, 1), self, other, false);
    for (CVObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current()) {
        // The iterator hands out base pointers and the static_cast below checks nothing, so the
        // kind test has to come first.
        if (o->m_kind != OBJECT_KIND_INSTANCE) continue;
        auto* instance = static_cast<CInstance*>(o);
        if (Instance_IsLive(instance)) MPGrid_AddInstance(id, instance, precise);
    }
}

BUILTIN(F_MpGridToDsGrid, 2) { MPGrid_ToDsGrid(ArgGetInt32(args, 0), ArgGetInt32(args, 1)); }

BUILTIN(F_MpGridPath, 7) {
    // Written before the path check, so the error return still leaves a number in the result.
    RValue_SetReal(result, 0);
    const int32_t path = ArgGetInt32(args, 1);
    // Checked here because the found route is written into this path. The grid id gets no such
    // check and goes to MPGrid_Path as given.
    if (!Path_Exists(path)) return ReportRuntimeError("Trying to assign to a non-existing path.");
    RValue_SetReal(result, MPGrid_Path(ArgGetInt32(args, 0), path, ArgGetInt32(args, 2), ArgGetInt32(args, 3),
                                       ArgGetInt32(args, 4), ArgGetInt32(args, 5), ArgGetBool(args, 6))
                               ? 1
                               : 0);
}
