#include <limits>

#include "game/frame/time_sources.h"
#include "game/registrars/game_registrars.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"

// The script face of the time sources: each built-in reads its arguments and hands them to the
// tree's operation of the same name. Ids that name no source are reported on the output console by
// the operations themselves; the built-ins return normally after them.

namespace {

// Getters give undefined for -1, whether the id named nothing, a source of the wrong kind, or the
// value really is -1 (a source that repeats forever).
void NumberOrUndefined(RValue* result, double value) {
    if (value == -1.0) return RValue_SetUndefined(result);
    RValue_SetReal(result, value);
}

// The configuration shared by create and reconfigure, read from arguments 1 to 6: the argument
// array, repetitions and expiry are optional (none, 1 and 1).
struct Configuration {
    double period;
    int32_t units;
    const RValue* callback;
    const RValue* callbackArguments;
    int64_t repetitions;
    int32_t expiry;
};

// False, after the running built-in's count error, when the call has not 4 to 7 arguments.
bool ReadConfiguration(int32_t argc, const RValue* args, Configuration* out) {
    if (!Builtin_HasArguments(argc, 4, 7, "%s: 4-7 arguments are required")) return false;
    out->period = ArgGetReal(args, 1);
    out->units = ArgGetInt32(args, 2);
    out->callback = &args[3];
    out->callbackArguments = argc >= 5 ? &args[4] : nullptr;
    out->repetitions = argc >= 6 ? ArgGetInt64(args, 5) : 1;
    out->expiry = argc >= 7 ? ArgGetInt32(args, 6) : 1;
    return true;
}

BUILTIN(F_TimeSourceCreate, 0) {
    RValue_SetReal(result, -1);
    Configuration c;
    if (!ReadConfiguration(argc, args, &c)) return;
    int32_t parent = ArgGetInt32(args, 0);
    RValue_SetReal(result, TimeSource_Create(parent, c.period, c.units, c.callback, c.callbackArguments,
                                             c.repetitions, c.expiry));
}

BUILTIN(F_TimeSourceReconfigure, 0) {
    Configuration c;
    if (!ReadConfiguration(argc, args, &c)) return;
    TimeSource_Reconfigure(ArgGetInt32(args, 0), c.period, c.units, c.callback, c.callbackArguments,
                           c.repetitions, c.expiry);
}

BUILTIN(F_TimeSourceDestroy, 1) {
    int32_t id = ArgGetInt32(args, 0);
    if (argc >= 2 && ArgGetBool(args, 1)) {
        TimeSource_DestroyTree(id);
    } else {
        TimeSource_Destroy(id);
    }
}

// The operations on one id that give nothing back.
BUILTIN(F_TimeSourceStart, 1) { TimeSource_Start(ArgGetInt32(args, 0)); }
BUILTIN(F_TimeSourceStop, 1) { TimeSource_Stop(ArgGetInt32(args, 0)); }
BUILTIN(F_TimeSourcePause, 1) { TimeSource_Pause(ArgGetInt32(args, 0)); }
BUILTIN(F_TimeSourceResume, 1) { TimeSource_Resume(ArgGetInt32(args, 0)); }
BUILTIN(F_TimeSourceReset, 1) { TimeSource_Reset(ArgGetInt32(args, 0)); }

// The getters of one id.
BUILTIN(F_TimeSourceGetPeriod, 1) { NumberOrUndefined(result, TimeSource_GetPeriod(ArgGetInt32(args, 0))); }
BUILTIN(F_TimeSourceGetRepsCompleted, 1) {
    NumberOrUndefined(result, static_cast<double>(TimeSource_GetRepsCompleted(ArgGetInt32(args, 0))));
}
BUILTIN(F_TimeSourceGetRepsRemaining, 1) {
    NumberOrUndefined(result, static_cast<double>(TimeSource_GetRepsRemaining(ArgGetInt32(args, 0))));
}
BUILTIN(F_TimeSourceGetUnits, 1) { NumberOrUndefined(result, TimeSource_GetUnits(ArgGetInt32(args, 0))); }
BUILTIN(F_TimeSourceGetTimeRemaining, 1) {
    NumberOrUndefined(result, TimeSource_GetTimeRemaining(ArgGetInt32(args, 0)));
}
BUILTIN(F_TimeSourceGetState, 1) { NumberOrUndefined(result, TimeSource_GetState(ArgGetInt32(args, 0))); }
BUILTIN(F_TimeSourceGetParent, 1) { NumberOrUndefined(result, TimeSource_GetParent(ArgGetInt32(args, 0))); }

BUILTIN(F_TimeSourceGetChildren, 1) {
    const std::vector<CConfigurableTimeSource*>* children = TimeSource_GetChildren(ArgGetInt32(args, 0));
    if (children == nullptr) return;
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(result, array);
    for (const CConfigurableTimeSource* child : *children) {
        RValue item = RValue_Number(child->m_id);
        RefDynamicArray_Push(array, &item);
    }
}

BUILTIN(F_TimeSourceExists, 1) { RValue_SetBool(result, TimeSource_Exists(ArgGetInt32(args, 0))); }

// Seconds per beat and beats per minute are each 60 over the other; nothing at or below 0 has a
// finite counterpart.
BUILTIN(F_TempoInvert, 1) {
    double value = ArgGetReal(args, 0);
    RValue_SetReal(result, value > 0 ? 60.0 / value : std::numeric_limits<double>::infinity());
}

constexpr BuiltinRow kTimeBuiltins[] = {
    {"time_source_create", F_TimeSourceCreate, -1},
    {"time_source_destroy", F_TimeSourceDestroy, -1},
    {"time_source_start", F_TimeSourceStart, 1},
    {"time_source_stop", F_TimeSourceStop, 1},
    {"time_source_pause", F_TimeSourcePause, 1},
    {"time_source_resume", F_TimeSourceResume, 1},
    {"time_source_reset", F_TimeSourceReset, 1},
    {"time_source_reconfigure", F_TimeSourceReconfigure, -1},
    {"time_source_get_period", F_TimeSourceGetPeriod, 1},
    {"time_source_get_reps_completed", F_TimeSourceGetRepsCompleted, 1},
    {"time_source_get_reps_remaining", F_TimeSourceGetRepsRemaining, 1},
    {"time_source_get_units", F_TimeSourceGetUnits, 1},
    {"time_source_get_time_remaining", F_TimeSourceGetTimeRemaining, 1},
    {"time_source_get_state", F_TimeSourceGetState, 1},
    {"time_source_get_parent", F_TimeSourceGetParent, 1},
    {"time_source_get_children", F_TimeSourceGetChildren, 1},
    {"time_source_exists", F_TimeSourceExists, 1},
    {"time_seconds_to_bpm", F_TempoInvert, 1},
    {"time_bpm_to_seconds", F_TempoInvert, 1},
};

} // namespace

void RegisterTimeSourceFunctions() { Function_AddTable(kTimeBuiltins); }
