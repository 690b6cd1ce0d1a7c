#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/effects/effect_info.h"
#include "script/gc/object_base.h"

struct CShader;
class CRoom;
class CLayer;

// A layer's effect as scripts hold it: one description and the host that carries it out, a
// `FilterHost` for a filter or the struct its constructor script built for an effect. The host's
// members hold the parameters' current values and answer the hooks "cleanup", "step",
// "layer_begin", "layer_end", "room_start" and "room_end".
class EffectInstance : public CVObjectBase {
public:
    EffectInstance(CVObjectBase* host, EffectInfo* info);

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;
    void ClearWeakRefs() override;

    // The host member `name` becomes `count` values of `type`, one value as it is and two or more as
    // an array: floats as numbers, ints as int32, bools as int32 0 or 1, samplers as the sprite index
    // of each name (-1 for none). Numbers come from `numbers`, sprite names from `names`.
    void SetParameter(const char* name, int32_t type, int32_t count, const double* numbers,
                      const std::string* names);

    CVObjectBase* host = nullptr;
    EffectInfo* info = nullptr; // the registry's
    int32_t serial = 0;
    int32_t lastStepped = -1;
};

// A filter's host: its shader, the layer surface of a single-layer pass and the step times; the
// shader's uniform handles, looked up once.
class FilterHost : public CVObjectBase {
public:
    FilterHost(CShader* shader, EffectInfo* info);

    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;

    CShader* shader;
    EffectInfo* info;
    int32_t layerSurface = -1;
    int64_t startTime = -1;
    int64_t elapsedTime = 0;
    int32_t timeHandle = -1;        // vt_vTime
    int32_t passTimeHandle = -1;    // vt_pTime
    int32_t dimensionsHandle = -1;  // vt_pSurfaceDimensions
    int32_t texelSizeHandle = -1;   // vt_pSurfaceTexelSize
    int32_t camOffsetHandle = -1;   // vt_pCamOffset
    int32_t premultiplyHandle = -1; // vt_pPreMultiplyAlpha
    // One entry a parameter: a sampler's bind slot and its "Dimensions" and "TexelSize" uniforms, any
    // other parameter's uniform and -1, -1. Empty without both a shader and a description.
    std::vector<int32_t> parameterHandles;
    std::vector<int32_t> dimensionHandles;
    std::vector<int32_t> texelHandles;
};

// The member through which a host says whether its filter works on its own layer only.
inline constexpr const char* kSingleLayerMember = "vtAffectsSingleLayerOnly";

// The parameters' defaults of the description, set on the host.
void EffectInstance_ApplyDefaults(EffectInstance* instance);

bool Effect_IsInstanceValue(const RValue* value);
EffectInstance* Effect_InstanceFromValue(const RValue* value); // null unless an instance
CVObjectBase* Effect_GetHostFromValue(const RValue* value);

// Calls the host's member when it is a method, with the host as self; otherwise nothing.
void Effect_CallMember(CVObjectBase* host, const char* name, int32_t argumentCount, RValue* arguments);

// What the effect built-ins read and write.
// `result` becomes an array of the parameter names in order; nothing without a host or parameters.
void Effect_GetParameterNames(EffectInstance* instance, RValue* result);
// Copies the parameter's current value into `out`; false when the description has no such one.
bool Effect_GetParameter(EffectInstance* instance, const char* name, RValue* out);
// A new "EffectParameterObject" struct of every parameter's value; false (nothing made) without one.
bool Effect_GetParameters(EffectInstance* instance, RValue* out);
bool Effect_SetParameter(EffectInstance* instance, const char* name, const RValue* value);
bool Effect_SetParameters(EffectInstance* instance, CVObjectBase* values);
// Copies the host's member into `out`; false when it has none.
bool Effect_GetHostMember(EffectInstance* instance, const char* name, RValue* out);
