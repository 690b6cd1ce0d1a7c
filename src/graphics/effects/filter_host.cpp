// The hooks a filter's host answers, as native function members, and its shader's handles.
#include "foundation/run/timing.h"
#include "graphics/device/surfaces.h"
#include "graphics/effects/effect_instance.h"
#include "graphics/effects/effects_manager.h"
#include "graphics/shaders/shaders.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/gc/collector.h"
#include "script/structs/function_object.h"

namespace {

// Null for a missing self or an object of another kind, so a hook called on anything but a filter
// host does nothing. The kind is checked before the cast because the cast itself checks nothing.
FilterHost* HostOf(CVObjectBase* self) {
    return self != nullptr && self->m_kind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(self) : nullptr;
}

int32_t LayerArgument(int32_t argc, const RValue* args) { return argc > 0 ? ArgGetInt32(args, 0) : -1; }

} // namespace

// Only drops the host's hold on its layer surface; the surface itself is not freed here. Serves
// both "cleanup" and "@@Dispose@@".
BUILTIN(F_FilterHostForget, 0) {
    (void)result, (void)other, (void)argc, (void)args;
    if (FilterHost* host = HostOf(self)) host->layerSurface = -1;
}

BUILTIN(F_FilterHostStep, 0) {
    (void)result, (void)other, (void)argc, (void)args;
    FilterHost* host = HostOf(self);
    if (host == nullptr) return;
    const int64_t now = Timing_Time();
    // A negative start time means the clock has not started: the first step only records the start
    // and leaves elapsedTime as it was. Times are in microseconds, so a start at 5000000 and a
    // step at 7500000 give 2500000, which FilterHost_LayerEnd uploads as 2.5 seconds.
    if (host->startTime < 0)
        host->startTime = now;
    else
        host->elapsedTime = now - host->startTime;
}

BUILTIN(F_FilterHostLayerBegin, 0) {
    (void)result, (void)other;
    if (FilterHost* host = HostOf(self)) FilterHost_LayerBegin(host, LayerArgument(argc, args));
}

BUILTIN(F_FilterHostLayerEnd, 0) {
    (void)result, (void)other;
    if (FilterHost* host = HostOf(self)) FilterHost_LayerEnd(host, LayerArgument(argc, args));
}

BUILTIN(F_FilterHostNothing, 0) { (void)result, (void)self, (void)other, (void)argc, (void)args; }

BUILTIN(F_FilterHostRoomEnd, 0) {
    (void)result, (void)other, (void)argc, (void)args;
    FilterHost* host = HostOf(self);
    if (host == nullptr) return;
    // A surface is still held here only when a layer was begun and not ended. Its pool entry stays
    // behind, and EffectsManager_TrimTempSurfaces drops it once the surface no longer exists.
    if (host->layerSurface >= 0) Surface_Free(host->layerSurface, false);
    host->layerSurface = -1;
}

void FilterHost_AddHooks(FilterHost* host) {
    const struct {
        const char* name;
        BuiltinFn routine;
        int32_t argumentCount;
    } hooks[] = {
        {"cleanup", F_FilterHostForget, 0},       {"step", F_FilterHostStep, 0},
        {"layer_begin", F_FilterHostLayerBegin, 1}, {"layer_end", F_FilterHostLayerEnd, 1},
        {"room_start", F_FilterHostNothing, 0},   {"room_end", F_FilterHostRoomEnd, 0},
        {"@@Dispose@@", F_FilterHostForget, 0},
    };
    for (const auto& hook : hooks) {
        CScriptRef* function = CreateNativeFunctionObject(hook.routine, hook.argumentCount, false);
        host->SetMemberObject(hook.name, function, 0);
    }
    CShader* shader = host->shader;
    // Without a shader the handle lists stay empty, and SetParameters skips a host whose list
    // length differs from its parameter count.
    if (shader == nullptr) return;
    host->timeHandle = Shader_GetUniformIndex(shader, "vt_vTime");
    host->passTimeHandle = Shader_GetUniformIndex(shader, "vt_pTime");
    host->dimensionsHandle = Shader_GetUniformIndex(shader, "vt_pSurfaceDimensions");
    host->texelSizeHandle = Shader_GetUniformIndex(shader, "vt_pSurfaceTexelSize");
    host->camOffsetHandle = Shader_GetUniformIndex(shader, "vt_pCamOffset");
    host->premultiplyHandle = Shader_GetUniformIndex(shader, "vt_pPreMultiplyAlpha");
    if (host->info == nullptr) return;
    // Each parameter adds one entry to all three lists, with -1 where it has no size uniforms, so
    // one index serves the parameter and its handles. The lists are appended to, so run this once
    // per host.
    for (const EffectParameter& p : host->info->parameters) {
        if (p.type == EFFECT_PARAM_SAMPLER) {
            host->parameterHandles.push_back(Shader_GetSamplerIndex(shader, p.name.c_str()));
            host->dimensionHandles.push_back(Shader_GetUniformIndex(shader, (p.name + "Dimensions").c_str()));
            host->texelHandles.push_back(Shader_GetUniformIndex(shader, (p.name + "TexelSize").c_str()));
        } else {
            host->parameterHandles.push_back(Shader_GetUniformIndex(shader, p.name.c_str()));
            host->dimensionHandles.push_back(-1);
            host->texelHandles.push_back(-1);
        }
    }
}
