/*
 * Script-facing entry points to the timeline table. Each routine reads its arguments, looks the
 * timeline up by index and hands the work to the table or to the CTimeLine found there. The lookup
 * answers null for a bad index or an empty slot, so its result is tested before use.
 */
#include "objects/timelines/builtins_timelines.h"

#include "foundation/text/console.h"
#include "objects/timelines/timeline.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/structs/method_values.h"
#include "script/values/conversions.h"
#include "script/values/ref_string.h"

BUILTIN(F_TimelineExists, 1) { RValue_SetReal(result, TimeLine_Exists(ArgGetInt32(args, 0)) ? 1 : 0); }

BUILTIN(F_TimelineGetName, 1) { RValue_SetString(result, TimeLine_GetName(ArgGetInt32(args, 0))); }

BUILTIN(F_TimelineAdd, 0) { RValue_SetReal(result, TimeLine_Add()); }

BUILTIN(F_TimelineDelete, 1) {
    const int32_t index = ArgGetInt32(args, 0);
    if (!TimeLine_Exists(index)) return RValue_SetRealAndReport(result, 0, "Trying to delete non-existing timeline.");
    TimeLine_Delete(index);
    RValue_SetReal(result, 1);
}

BUILTIN(F_TimelineMomentClear, 2) {
    CTimeLine* timeline = TimeLine_Find(ArgGetInt32(args, 0));
    if (timeline != nullptr) timeline->DeleteMoment(ArgGetInt32(args, 1));
}

BUILTIN(F_TimelineClear, 1) {
    if (CTimeLine* timeline = TimeLine_Find(ArgGetInt32(args, 0))) timeline->Clear();
}

BUILTIN(F_TimelineMomentAdd, 0) { OutputConsole->Output("timeline_moment_add :: deprecated function\n"); }

BUILTIN(F_TimelineMomentAddScript, 3) {
    CTimeLine* timeline = TimeLine_Find(ArgGetInt32(args, 0));
    if (timeline == nullptr) return;
    const int32_t step = ArgGetInt32(args, 1);
    // A function value is turned into its function index, and anything else is read as a number,
    // so the timeline stores a plain integer in both cases.
    const int32_t script = JS_IsCallable(&args[2]) ? Method_GetFunctionIndex(args[2].obj) : ArgGetInt32(args, 2);
    // The two calls complement each other: adding ignores a step that already has a moment, and
    // setting ignores a step that has none.
    if (timeline->FindMoment(step) < 0)
        timeline->AddScriptMoment(step, script);
    else
        timeline->SetMomentScript(step, script);
}

BUILTIN(F_TimelineSize, 1) {
    const CTimeLine* timeline = TimeLine_Find(ArgGetInt32(args, 0));
    RValue_SetReal(result, timeline != nullptr ? timeline->GetMomentCount() : -1);
}

BUILTIN(F_TimelineMaxMoment, 1) {
    const CTimeLine* timeline = TimeLine_Find(ArgGetInt32(args, 0));
    // Without moments this asks for index -1, which GetMomentTime answers with 0; that keeps an
    // empty timeline apart from a missing one, which gives -1.
    RValue_SetReal(result, timeline != nullptr ? timeline->GetMomentTime(timeline->GetMomentCount() - 1) : -1);
}
