/*
 * Implements the script functions that create effect objects, read and change their parameters,
 * and attach them to layers. Most of them follow one path: the result is set to a fallback, the
 * argument count and the effect argument are checked, and the work is handed to the effect
 * instance or the layer. A failed check returns early, so the script receives the fallback.
 */
#include "graphics/effects/builtins_fx.h"

#include "graphics/effects/effect_instance.h"
#include "graphics/effects/effects_manager.h"
#include "rooms/layers/builtins_layer_support.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

// The result starts at `fallback`; the count must be `count`; the first argument must be an effect.
EffectInstance* Begin(RValue* result, double fallback, int32_t argc, int32_t count, const RValue* args,
                      const char* notEffect) {
    // The fallback is written before the checks, so a caller can simply return when it gets null.
    // The count is checked before args[0] is read, and null stands for either failure: a wrong
    // count or a value that is not an effect.
    RValue_SetReal(result, fallback);
    if (!Builtin_HasArguments(argc, count, count, kLayerWrongCount)) return nullptr;
    EffectInstance* instance = Effect_InstanceFromValue(&args[0]);
    if (instance == nullptr) ReportRuntimeError("%s", notEffect);
    return instance;
}

bool IsStruct(const RValue* value) {
    // The kind is tested first because obj is meaningful just for object values, and the null test
    // must come before m_kind is read.
    return RValue_Kind(value) == KIND_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_STRUCT;
}

} // namespace

BUILTIN(F_FxCreate, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, kLayerWrongCount)) return;
    // When no instance can be made for the name, the result stays -1.
    if (EffectInstance* instance = EffectsManager_CreateInstance(ArgGetString(args, 0))) RValue_SetObject(result, instance);
}

BUILTIN(F_FxGetName, 1) {
    EffectInstance* instance = Begin(result, -1, argc, 1, args, "fx_get_name() - parameter should be an FX object");
    if (instance != nullptr && instance->info != nullptr) {
        RValue_SetUndefined(result);
        RValue_InitString(result, instance->info->name.c_str());
    }
}

BUILTIN(F_FxGetParameterNames, 1) {
    EffectInstance* instance =
        Begin(result, -1, argc, 1, args, "fx_get_parameter_names() - parameter should be an FX object");
    if (instance != nullptr) Effect_GetParameterNames(instance, result);
}

BUILTIN(F_FxGetParameter, 2) {
    EffectInstance* instance =
        Begin(result, -1, argc, 2, args, "fx_get_parameter() - first parameter should be an FX object");
    if (instance != nullptr) Effect_GetParameter(instance, ArgGetString(args, 1), result);
}

BUILTIN(F_FxGetParameters, 1) {
    EffectInstance* instance = Begin(result, -1, argc, 1, args, "fx_get_parameters() - parameter should be an FX object");
    if (instance == nullptr) return;
    RValue parameters;
    RValue_InitUndefined(&parameters);
    // The parameters are collected in a local value, so the result keeps its -1 when collecting
    // fails; the local is freed on both paths.
    if (Effect_GetParameters(instance, &parameters)) RValue_Assign(result, &parameters);
    RValue_Free(&parameters);
}

BUILTIN(F_FxGetSingleLayer, 1) {
    EffectInstance* instance =
        Begin(result, 0, argc, 1, args, "fx_get_single_layer() - parameter should be an FX object");
    if (instance == nullptr) return;
    // The fallback here is 0 instead of -1, so an effect whose host has no such member answers
    // false.
    const RValue* member = Effect_HostMember(instance->host, kSingleLayerMember);
    if (member != nullptr && ArgGetBool(member, 0)) RValue_SetReal(result, 1);
}

BUILTIN(F_FxSetParameter, 3) {
    RValue_SetReal(result, -1);
    // The shared start demands an exact count, so this function does its own checks: three
    // arguments or more.
    if (!Builtin_HasArguments(argc, 3, kAnyArgumentCount, kLayerWrongCount)) return;
    EffectInstance* instance = Effect_InstanceFromValue(&args[0]);
    if (instance == nullptr) return ReportRuntimeError("fx_set_parameter() - first parameter should be an FX object");
    // A single value is passed on as it is, so a script can hand over a whole array. Several
    // values are gathered into one: a call with 1, 2, 3 after the name has argc 5, and arguments 2
    // to 4 become the array [1, 2, 3].
    if (argc == 3) {
        Effect_SetParameter(instance, ArgGetString(args, 1), &args[2]);
        return;
    }
    RValue values;
    RValue_InitUndefined(&values);
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(&values, array);
    for (int32_t i = 2; i < argc; ++i) RefDynamicArray_Push(array, &args[i]);
    Effect_SetParameter(instance, ArgGetString(args, 1), &values);
    // Releases the local's hold on the array, which must last until the parameter has been set.
    RValue_Free(&values);
}

BUILTIN(F_FxSetParameters, 2) {
    EffectInstance* instance =
        Begin(result, -1, argc, 2, args, "fx_set_parameters() - first parameter should be an FX object");
    if (instance == nullptr) return;
    // The struct test must come before args[1].obj is used, since another kind of value need not
    // hold an object there.
    if (!IsStruct(&args[1])) return ReportRuntimeError("fx_set_parameters() - second parameter should be a parameter struct");
    Effect_SetParameters(instance, args[1].obj);
}

BUILTIN(F_FxSetSingleLayer, 2) {
    EffectInstance* instance =
        Begin(result, -1, argc, 2, args, "fx_set_single_layer() - first parameter should be an FX object");
    if (instance == nullptr) return;
    const double single = ArgGetBool(args, 1) ? 1.0 : 0.0;
    // The value is passed as a pointer to one double on this function's stack, so it is valid just
    // for the duration of the call.
    instance->SetParameter(kSingleLayerMember, EFFECT_PARAM_BOOL, 1, &single, nullptr);
}

BUILTIN(F_LayerSetFx, 2) {
    if (!LayerBuiltin_Begin(result, -1, argc, 2)) return;
    if (!Effect_IsInstanceValue(&args[1]))
        return ReportRuntimeError("layer_set_fx() - second parameter should be an FX object");
    // The same room serves for finding the layer and for recording it below, so the layer's id is
    // added to the room that was searched.
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = LayerBuiltin_Layer(room, args, 0);
    if (layer == nullptr) return;
    Layer_SetFxValue(layer, &args[1]);
    // The id is recorded after the value is stored, and not at all when the effect or the layer
    // was refused.
    room->AddFxLayer(layer->m_id);
}

BUILTIN(F_LayerGetFx, 1) {
    if (!LayerBuiltin_Begin(result, -1, argc, 1)) return;
    const CLayer* layer = LayerBuiltin_Layer(Layer_GetTargetRoom(), args, 0);
    // The stored value is tested again, so a layer without an effect object answers -1 and not
    // whatever the field holds.
    if (layer != nullptr && Effect_IsInstanceValue(&layer->m_fxValue)) RValue_Assign(result, &layer->m_fxValue);
}
