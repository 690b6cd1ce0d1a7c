/*
 * These built-ins connect scripts to the linear and potential planners, which either move the
 * calling instance one step or fill a path for it. Each planner comes in two forms that share one
 * Motion_ function: the plain form tests against SELECTOR_ALL and takes its last flag from the
 * script, while the Object form takes a target from the script and fixes that flag to true. Every
 * planner call writes 0 to result before anything can fail, so an early exit still answers 0.
 */
#include "objects/motion/builtins_motion_planners.h"

#include "objects/instances/instance.h"
#include "objects/motion/motion_planners.h"
#include "objects/motion/path_table.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/instance_selector.h"
#include "script/errors/runtime_error.h"

namespace {

// The path the planner writes into, or null after the runtime error.
CPath* PathToWrite(const RValue* args) {
    // The path index is argument 0 in every path built-in. Callers must stop on null, because the
    // planner would otherwise be given no path to write.
    const int32_t index = ArgGetInt32(args, 0);
    if (Path_Exists(index)) return Path_Find(index);
    ReportRuntimeError("Trying to assign to a non-existing path.");
    return nullptr;
}

void SetAnswer(RValue* result, bool answer) { RValue_SetReal(result, answer ? 1 : 0); }

} // namespace

// The planner runs only when Instance_SelfOrReport yields an instance; otherwise the 0 written
// first stands.
BUILTIN(F_MpLinearStep, 4) {
    RValue_SetReal(result, 0);
    if (CInstance* mover = Instance_SelfOrReport(self))
        SetAnswer(result, Motion_LinearStep(mover, ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetFloat(args, 2),
                                            SELECTOR_ALL, ArgGetBool(args, 3)));
}

// Argument 3 is the target here, where F_MpLinearStep has its flag, so the two forms cannot be
// swapped without changing the script's arguments.
BUILTIN(F_MpLinearStepObject, 4) {
    RValue_SetReal(result, 0);
    if (CInstance* mover = Instance_SelfOrReport(self))
        SetAnswer(result, Motion_LinearStep(mover, ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetFloat(args, 2),
                                            ArgGetInt32(args, 3), true));
}

// The path takes argument 0, which shifts the planner's numbers to 1 to 3 and the flag to 4. The
// path is checked before self, so a bad index is reported first and self is then not looked at.
BUILTIN(F_MpLinearPath, 5) {
    RValue_SetReal(result, 0);
    CPath* path = PathToWrite(args);
    if (path == nullptr) return;
    if (CInstance* mover = Instance_SelfOrReport(self))
        SetAnswer(result, Motion_LinearPath(mover, path, ArgGetFloat(args, 1), ArgGetFloat(args, 2),
                                            ArgGetFloat(args, 3), SELECTOR_ALL, ArgGetBool(args, 4)));
}

BUILTIN(F_MpLinearPathObject, 5) {
    RValue_SetReal(result, 0);
    CPath* path = PathToWrite(args);
    if (path == nullptr) return;
    if (CInstance* mover = Instance_SelfOrReport(self))
        SetAnswer(result, Motion_LinearPath(mover, path, ArgGetFloat(args, 1), ArgGetFloat(args, 2),
                                            ArgGetFloat(args, 3), ArgGetInt32(args, 4), true));
}

// Needs no instance and writes no result: the settings are passed on without a mover.
BUILTIN(F_MpPotentialSettings, 4) {
    Motion_PotentialSettings(ArgGetReal(args, 0), ArgGetReal(args, 1), ArgGetReal(args, 2), ArgGetBool(args, 3));
}

BUILTIN(F_MpPotentialStep, 4) {
    RValue_SetReal(result, 0);
    if (CInstance* mover = Instance_SelfOrReport(self))
        SetAnswer(result, Motion_PotentialStep(mover, ArgGetFloat(args, 0), ArgGetFloat(args, 1),
                                               ArgGetFloat(args, 2), SELECTOR_ALL, ArgGetBool(args, 3)));
}

BUILTIN(F_MpPotentialStepObject, 4) {
    RValue_SetReal(result, 0);
    if (CInstance* mover = Instance_SelfOrReport(self))
        SetAnswer(result, Motion_PotentialStep(mover, ArgGetFloat(args, 0), ArgGetFloat(args, 1),
                                               ArgGetFloat(args, 2), ArgGetInt32(args, 3), true));
}

// One more number than the linear form, at argument 4, moves the flag to argument 5.
BUILTIN(F_MpPotentialPath, 6) {
    RValue_SetReal(result, 0);
    CPath* path = PathToWrite(args);
    if (path == nullptr) return;
    if (CInstance* mover = Instance_SelfOrReport(self))
        SetAnswer(result, Motion_PotentialPath(mover, path, ArgGetFloat(args, 1), ArgGetFloat(args, 2),
                                               ArgGetFloat(args, 3), ArgGetFloat(args, 4), SELECTOR_ALL,
                                               ArgGetBool(args, 5)));
}

// Argument 5 is the target here, read as an integer, in the slot where the plain form reads its
// flag.
BUILTIN(F_MpPotentialPathObject, 6) {
    RValue_SetReal(result, 0);
    CPath* path = PathToWrite(args);
    if (path == nullptr) return;
    if (CInstance* mover = Instance_SelfOrReport(self))
        SetAnswer(result, Motion_PotentialPath(mover, path, ArgGetFloat(args, 1), ArgGetFloat(args, 2),
                                               ArgGetFloat(args, 3), ArgGetFloat(args, 4), ArgGetInt32(args, 5),
                                               true));
}
