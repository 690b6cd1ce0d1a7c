/*
 * Connects script calls to the path table, to single CPath objects and to an instance's own path
 * following. When an index names no path, duplicate, append and delete report a runtime error, the
 * editing calls do nothing, and the getters built on Answer give a fixed number. A CPath pointer
 * is looked up for one call and not kept, so scripts hold plain indices. Starting and ending a
 * path act on the calling instance and share StartPath.
 */
#include "objects/motion/builtins_paths.h"

#include "objects/instances/instance.h"
#include "objects/motion/path.h"
#include "objects/motion/path_table.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"

namespace {

// Null when argument 0 names no path, so callers test the pointer before use.
CPath* PathArg(const RValue* args) { return Path_Find(ArgGetInt32(args, 0)); }

// A getter's answer: the path's value, or `missing` when the argument names no path.
template <typename Read>
void Answer(RValue* result, const RValue* args, double missing, Read&& read) {
    // `read` runs only on a path that was found, so the getters' lambdas need no null test. The
    // cast lets integer and float getters share this template.
    const CPath* path = PathArg(args);
    RValue_SetReal(result, path != nullptr ? static_cast<double>(read(*path)) : missing);
}

} // namespace

BUILTIN(F_PathAdd, 0) { RValue_SetReal(result, Path_Add()); }

BUILTIN(F_PathDuplicate, 1) {
    const int32_t index = ArgGetInt32(args, 0);
    if (!Path_Exists(index)) return ReportRuntimeError("Trying to duplicate non-existing path.");
    RValue_SetReal(result, Path_Duplicate(index));
}

BUILTIN(F_PathAssign, 2) {
    // The table function does the checking for both indices, and its false becomes the error.
    if (!Path_Assign(ArgGetInt32(args, 0), ArgGetInt32(args, 1))) ReportRuntimeError("Error assigning a path.");
}

BUILTIN(F_PathAppend, 2) {
    // The destination is checked before the source, so with both missing the first message is the
    // one reported. Both arguments may name the same path; Append then gets the path itself as its
    // source.
    CPath* path = PathArg(args);
    if (path == nullptr) return ReportRuntimeError("Appending to non-existing path.");
    const CPath* added = Path_Find(ArgGetInt32(args, 1));
    if (added == nullptr) return ReportRuntimeError("Appending a non-existing path.");
    path->Append(added);
}

BUILTIN(F_PathDelete, 1) {
    const int32_t index = ArgGetInt32(args, 0);
    if (!Path_Exists(index)) {
        // The 0 is stored ahead of the error, so a failed delete reads the same as one that
        // Path_Delete refuses.
        RValue_SetReal(result, 0);
        return ReportRuntimeError("Trying to delete non-existing path.");
    }
    RValue_SetReal(result, Path_Delete(index) ? 1 : 0);
}

BUILTIN(F_PathExists, 1) { RValue_SetReal(result, Path_Exists(ArgGetInt32(args, 0)) ? 1 : 0); }

BUILTIN(F_PathAddPoint, 4) {
    // Without a path the remaining arguments are not even read, and no error is raised. The
    // editing calls below follow the same rule.
    if (CPath* path = PathArg(args))
        path->AddPoint(ArgGetFloat(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3));
}

BUILTIN(F_PathInsertPoint, 5) {
    if (CPath* path = PathArg(args))
        path->InsertPoint(ArgGetInt32(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3), ArgGetFloat(args, 4));
}

BUILTIN(F_PathChangePoint, 5) {
    if (CPath* path = PathArg(args))
        path->ChangePoint(ArgGetInt32(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3), ArgGetFloat(args, 4));
}

BUILTIN(F_PathDeletePoint, 2) {
    if (CPath* path = PathArg(args)) path->DeletePoint(ArgGetInt32(args, 1));
}

BUILTIN(F_PathClearPoints, 1) {
    if (CPath* path = PathArg(args)) path->ClearPoints();
}

BUILTIN(F_PathReverse, 1) {
    if (CPath* path = PathArg(args)) path->Reverse();
}

BUILTIN(F_PathMirror, 1) {
    if (CPath* path = PathArg(args)) path->Mirror();
}

BUILTIN(F_PathFlip, 1) {
    if (CPath* path = PathArg(args)) path->Flip();
}

BUILTIN(F_PathRotate, 2) {
    if (CPath* path = PathArg(args)) path->Rotate(ArgGetFloat(args, 1));
}

BUILTIN(F_PathRescale, 3) {
    if (CPath* path = PathArg(args)) path->Rescale(ArgGetFloat(args, 1), ArgGetFloat(args, 2));
}

BUILTIN(F_PathShift, 3) {
    if (CPath* path = PathArg(args)) path->Shift(ArgGetFloat(args, 1), ArgGetFloat(args, 2));
}

BUILTIN(F_PathSetKind, 2) {
    if (CPath* path = PathArg(args)) path->SetKind(ArgGetInt32(args, 1));
}

BUILTIN(F_PathSetClosed, 2) {
    if (CPath* path = PathArg(args)) path->SetClosed(ArgGetBool(args, 1) ? 1 : 0);
}

BUILTIN(F_PathSetPrecision, 2) {
    if (CPath* path = PathArg(args)) path->SetPrecision(ArgGetInt32(args, 1));
}

// No lookup happens here: a missing index gets whatever name Path_GetName gives for it.
BUILTIN(F_PathGetName, 1) { RValue_InitString(result, Path_GetName(ArgGetInt32(args, 0))); }

BUILTIN(F_PathGetLength, 1) {
    Answer(result, args, -1, [](const CPath& p) { return p.GetLength(); });
}
BUILTIN(F_PathGetKind, 1) {
    Answer(result, args, -1, [](const CPath& p) { return p.GetKind(); });
}
BUILTIN(F_PathGetClosed, 1) {
    // A missing path answers 0 here and so reads as open, while the other getters answer -1.
    Answer(result, args, 0, [](const CPath& p) { return static_cast<uint8_t>(p.GetClosed()); });
}
BUILTIN(F_PathGetPrecision, 1) {
    Answer(result, args, -1, [](const CPath& p) { return p.GetPrecision(); });
}
BUILTIN(F_PathGetNumber, 1) {
    Answer(result, args, -1, [](const CPath& p) { return p.GetCount(); });
}
BUILTIN(F_PathGetPointX, 2) {
    // Read outside the lambda, which receives only the path, and captured by value. The index is
    // not range-checked here; GetPoint gets it as the script gave it. A coordinate of -1 looks the
    // same as the answer for a missing path.
    const int32_t n = ArgGetInt32(args, 1);
    Answer(result, args, -1, [n](const CPath& p) { return p.GetPoint(n).x; });
}
BUILTIN(F_PathGetPointY, 2) {
    const int32_t n = ArgGetInt32(args, 1);
    Answer(result, args, -1, [n](const CPath& p) { return p.GetPoint(n).y; });
}
BUILTIN(F_PathGetPointSpeed, 2) {
    const int32_t n = ArgGetInt32(args, 1);
    Answer(result, args, -1, [n](const CPath& p) { return p.GetPoint(n).speed; });
}
BUILTIN(F_PathGetX, 2) {
    // A position along the path rather than a point index: 0 is the start and 1 the end, as
    // StartPath and AdvancePath use it.
    const float t = ArgGetFloat(args, 1);
    Answer(result, args, -1, [t](const CPath& p) { return p.GetX(t); });
}
BUILTIN(F_PathGetY, 2) {
    const float t = ArgGetFloat(args, 1);
    Answer(result, args, -1, [t](const CPath& p) { return p.GetY(t); });
}
BUILTIN(F_PathGetSpeed, 2) {
    const float t = ArgGetFloat(args, 1);
    Answer(result, args, -1, [t](const CPath& p) { return p.GetSpeed(t); });
}

// An instance's own path: a self that is not an instance has none to start or end.
BUILTIN(F_PathStart, 4) {
    if (self == nullptr || self->m_kind != OBJECT_KIND_INSTANCE) return;
    // The script's order is path, speed, end action, absolute, so arguments 2 and 3 swap places
    // here. The last one is also negated, because StartPath asks for relative: absolute true
    // arrives as relative false. Scale 1 and orientation 0 reset what an earlier path left behind.
    static_cast<CInstance*>(self)->StartPath(ArgGetInt32(args, 0), ArgGetFloat(args, 1), 1.0f, 0.0f,
                                             !ArgGetBool(args, 3), ArgGetInt32(args, 2));
}

BUILTIN(F_PathEnd, 0) {
    if (self == nullptr || self->m_kind != OBJECT_KIND_INSTANCE) return;
    // A negative index makes StartPath return right after storing it, so the other values here
    // have no effect and the instance stays where it is.
    static_cast<CInstance*>(self)->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}
