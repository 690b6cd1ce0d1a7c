#include <limits>

#include "game/game_registrars.h"
#include "game/time_sources.h"
#include "script/argument_readers.h"
#include "script/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/ref_array.h"

// The script face of the time sources: each built-in reads its arguments and hands them to the
// tree's operation of the same name. Ids that name no source are reported on the output console by
// the operations themselves; the built-ins return normally after them.

namespace {

void SetNumber(RValue* result, double value) {
    RValue_SetUndefined(result);
    result->real = value;
    result->kind = KIND_NUMBER;
}

// Getters give undefined for -1, whether the id named nothing, a source of the wrong kind, or the
// value really is -1 (a source that repeats forever).
void SetNumberOrUndefined(RValue* result, double value) {
    if (value == -1.0) {
        RValue_SetUndefined(result);
        return;
    }
    SetNumber(result, value);
}

// The first argument. Registered counts are not enforced at calls, so a call without one reads an
// undefined value, which the readers report, instead of reading past the caller's values.
const RValue* FirstArgument(int32_t argumentCount, const RValue* arguments) {
    static const RValue missing = [] {
        RValue value;
        RValue_InitUndefined(&value);
        return value;
    }();
    return argumentCount >= 1 ? arguments : &missing;
}

int32_t IdArgument(int32_t argumentCount, const RValue* arguments) {
    return ArgGetInt32(FirstArgument(argumentCount, arguments), 0);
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

// False, after the count error with the built-in's name, when the call has not 4 to 7 arguments.
bool ReadConfiguration(const char* name, int32_t argumentCount, const RValue* arguments, Configuration* out) {
    if (argumentCount < 4 || argumentCount > 7) {
        ReportRuntimeError("%s: 4-7 arguments are required", name);
        return false;
    }
    out->period = ArgGetReal(arguments, 1);
    out->units = ArgGetInt32(arguments, 2);
    out->callback = &arguments[3];
    out->callbackArguments = argumentCount >= 5 ? &arguments[4] : nullptr;
    out->repetitions = argumentCount >= 6 ? ArgGetInt64(arguments, 5) : 1;
    out->expiry = argumentCount >= 7 ? ArgGetInt32(arguments, 6) : 1;
    return true;
}

void F_TimeSourceCreate(RValue* result, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    SetNumber(result, -1);
    Configuration c;
    if (!ReadConfiguration("time_source_create", argumentCount, arguments, &c)) return;
    int32_t parent = ArgGetInt32(arguments, 0);
    SetNumber(result, TimeSource_Create(parent, c.period, c.units, c.callback, c.callbackArguments, c.repetitions,
                                        c.expiry));
}

void F_TimeSourceReconfigure(RValue*, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    Configuration c;
    if (!ReadConfiguration("time_source_reconfigure", argumentCount, arguments, &c)) return;
    TimeSource_Reconfigure(ArgGetInt32(arguments, 0), c.period, c.units, c.callback, c.callbackArguments,
                           c.repetitions, c.expiry);
}

void F_TimeSourceDestroy(RValue*, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    int32_t id = IdArgument(argumentCount, arguments);
    if (argumentCount >= 2 && ArgGetBool(arguments, 1)) {
        TimeSource_DestroyTree(id);
    } else {
        TimeSource_Destroy(id);
    }
}

// The built-ins that act on one id and give nothing back.
template <void (*Operation)(int32_t)>
void F_Action(RValue*, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    Operation(IdArgument(argumentCount, arguments));
}

// The getters of one id that give a number, or undefined for -1.
template <typename T, T (*Getter)(int32_t)>
void F_Getter(RValue* result, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    SetNumberOrUndefined(result, static_cast<double>(Getter(IdArgument(argumentCount, arguments))));
}

void F_TimeSourceGetChildren(RValue* result, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    const std::vector<CConfigurableTimeSource*>* children = TimeSource_GetChildren(IdArgument(argumentCount, arguments));
    if (children == nullptr) return;
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    result->arr = array;
    result->flags = 0;
    result->kind = KIND_ARRAY;
    RValue item;
    for (const CConfigurableTimeSource* child : *children) {
        SetNumber(&item, child->m_id);
        RefDynamicArray_Push(array, &item);
    }
}

void F_TimeSourceExists(RValue* result, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    RValue_SetUndefined(result);
    result->real = TimeSource_Exists(IdArgument(argumentCount, arguments)) ? 1.0 : 0.0;
    result->kind = KIND_BOOL;
}

// Seconds per beat and beats per minute are each 60 over the other; nothing at or below 0 has a
// finite counterpart.
void F_TempoInvert(RValue* result, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    double value = ArgGetReal(FirstArgument(argumentCount, arguments), 0);
    SetNumber(result, value > 0 ? 60.0 / value : std::numeric_limits<double>::infinity());
}

struct TimeBuiltin {
    const char* name;
    BuiltinFn routine;
    int32_t argumentCount;
};

const TimeBuiltin kTimeBuiltins[] = {
    {"time_source_create", F_TimeSourceCreate, -1},
    {"time_source_destroy", F_TimeSourceDestroy, -1},
    {"time_source_start", F_Action<TimeSource_Start>, 1},
    {"time_source_stop", F_Action<TimeSource_Stop>, 1},
    {"time_source_pause", F_Action<TimeSource_Pause>, 1},
    {"time_source_resume", F_Action<TimeSource_Resume>, 1},
    {"time_source_reset", F_Action<TimeSource_Reset>, 1},
    {"time_source_reconfigure", F_TimeSourceReconfigure, -1},
    {"time_source_get_period", F_Getter<double, TimeSource_GetPeriod>, 1},
    {"time_source_get_reps_completed", F_Getter<int64_t, TimeSource_GetRepsCompleted>, 1},
    {"time_source_get_reps_remaining", F_Getter<int64_t, TimeSource_GetRepsRemaining>, 1},
    {"time_source_get_units", F_Getter<int32_t, TimeSource_GetUnits>, 1},
    {"time_source_get_time_remaining", F_Getter<double, TimeSource_GetTimeRemaining>, 1},
    {"time_source_get_state", F_Getter<int32_t, TimeSource_GetState>, 1},
    {"time_source_get_parent", F_Getter<int32_t, TimeSource_GetParent>, 1},
    {"time_source_get_children", F_TimeSourceGetChildren, 1},
    {"time_source_exists", F_TimeSourceExists, 1},
    {"time_seconds_to_bpm", F_TempoInvert, 1},
    {"time_bpm_to_seconds", F_TempoInvert, 1},
};

} // namespace

void RegisterTimeSourceFunctions() {
    for (const TimeBuiltin& builtin : kTimeBuiltins) Function_Add(builtin.name, builtin.routine, builtin.argumentCount);
}
