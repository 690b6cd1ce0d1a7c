/*
 * Lets scripts define, enable and read back lights by converting their arguments and passing them
 * to the light state, which holds the values. Routines that take a light index test it first and
 * leave the light state untouched when it is out of range. The table at the end ties script names
 * to routines, and LightBuiltins hands it out for registration.
 */
#include "graphics/state/builtins_lights.h"

#include "graphics/state/light_state.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"

namespace {

// Writes *index even when it is refused, so callers must return on false before using it; the
// error has been reported by then.
bool LightIndex(const RValue* args, int32_t* index) {
    *index = ArgGetInt32(args, 0);
    if (LightState_IndexValid(*index)) return true;
    ReportRuntimeError("Light index out of range - must be between 0 and 7 (inclusive)");
    return false;
}

BUILTIN(F_DrawLightDefineDirection, 5) {
    int32_t index = 0;
    if (!LightIndex(args, &index)) return;
    // The cast keeps the bits of the last argument, so -1 arrives as 0xFFFFFFFF.
    LightState_DefineDirection(index, ArgGetFloat(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3),
                               static_cast<uint32_t>(ArgGetInt32(args, 4)));
}

BUILTIN(F_DrawLightDefinePoint, 6) {
    int32_t index = 0;
    if (!LightIndex(args, &index)) return;
    LightState_DefinePoint(index, ArgGetFloat(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3),
                           ArgGetFloat(args, 4), static_cast<uint32_t>(ArgGetInt32(args, 5)));
}

BUILTIN(F_DrawLightEnable, 2) {
    int32_t index = 0;
    if (!LightIndex(args, &index)) return;
    LightState_Enable(index, ArgGetBool(args, 1));
}

BUILTIN(F_DrawLightDefineAmbient, 1) { LightState_SetAmbient(static_cast<uint32_t>(ArgGetInt32(args, 0))); }

BUILTIN(F_DrawLightGet, 0) {
    // The macro is given 0 here while the table row says 1, so the count is checked before args[0]
    // is read.
    if (argc != 1) return ReportRuntimeError("draw_light_get() - wrong number of arguments - should take light index");
    const int32_t index = ArgGetInt32(args, 0);
    if (!LightState_IndexValid(index)) return ReportRuntimeError("draw_light_get() - light index out of range");
    double v[7];
    LightState_Get(index, v);
    CreateArrayOfReals(result, 7, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}

BUILTIN(F_DrawLightGetAmbient, 0) { RValue_SetReal(result, LightState_Ambient()); }
BUILTIN(F_DrawSetLighting, 1) { LightState_SetLighting(ArgGetBool(args, 0)); }
BUILTIN(F_DrawGetLighting, 0) { RValue_SetReal(result, LightState_Lighting() ? 1 : 0); }

constexpr BuiltinRow kLightBuiltins[] = {
    {"draw_light_define_direction", F_DrawLightDefineDirection, 5, BuiltinWhen::NewerFormat},
    {"draw_light_define_point", F_DrawLightDefinePoint, 6, BuiltinWhen::NewerFormat},
    {"draw_light_enable", F_DrawLightEnable, 2, BuiltinWhen::NewerFormat},
    {"draw_light_define_ambient", F_DrawLightDefineAmbient, 1, BuiltinWhen::NewerFormat},
    {"draw_light_get", F_DrawLightGet, 1, BuiltinWhen::NewerFormat},
    {"draw_light_get_ambient", F_DrawLightGetAmbient, 0, BuiltinWhen::NewerFormat},
    {"draw_set_lighting", F_DrawSetLighting, 1, BuiltinWhen::NewerFormat},
    {"draw_get_lighting", F_DrawGetLighting, 0, BuiltinWhen::NewerFormat},
};

} // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const BuiltinRow> LightBuiltins() { return kLightBuiltins; }
