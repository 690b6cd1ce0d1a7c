// The effects of the rooms' layers: instances made from descriptions, made for every layer that
// asks for one when the game starts, stepped once a frame and told of room starts and ends.
#include <cstring>
#include <string>
#include <vector>

#include "graphics/device/surfaces.h"
#include "graphics/effects/effect_instance.h"
#include "graphics/effects/effects_manager.h"
#include "graphics/shaders/shaders.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/room_table.h"
#include "script/builtins/builtin_routine.h"
#include "script/builtins/builtins_internal.h"
#include "script/calls/scripts.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/root_stack.h"
#include "script/structs/function_object.h"

namespace {


bool NamedAsEffectLayer(const CLayer* layer) {
    return EffectName_HasPrefix(layer->m_name, "effect_") || EffectName_HasPrefix(layer->m_name, "filter_");
}

// Made once and kept by a global root, which Shutdown and PackageGone remove before clearing the
// pointer, so the next call makes a new one. Without an internal object index it falls back to
// object 0.
CInstance* DummySelf() {
    EffectsManager& manager = Effects_Manager();
    if (manager.dummySelf == nullptr) {
        const int32_t object = Object_InternalIndex() >= 0 ? Object_InternalIndex() : 0;
        manager.dummySelf = new CInstance(0.0f, 0.0f, 0, object, false);
        GC_AddGlobalRoot(manager.dummySelf);
    }
    return manager.dummySelf;
}

void SetSingleLayer(EffectInstance* instance, bool single) {
    const double value = single ? 1.0 : 0.0;
    instance->SetParameter(kSingleLayerMember, EFFECT_PARAM_BOOL, 1, &value, nullptr);
}

// The ids of the room's layers in order, so that hooks that change the layers walk what was there.
std::vector<int32_t> LayerIds(const CRoom* room) {
    // Ids are kept instead of pointers, so a layer that a hook destroys is simply not found by
    // Layer_FindById, where a stored pointer would dangle.
    std::vector<int32_t> ids;
    for (const CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) ids.push_back(layer->m_id);
    return ids;
}

// Widens the room's packed values to doubles, the one number type SetParameter takes. The type
// also fixes how `values` is laid out: floats, int32s, single bytes or string pointers. Bool bytes
// 0 and 7, for instance, become 0.0 and 1.0 and reach the host as the array 0, 1.
void ApplyRoomParameters(EffectInstance* instance, const LayerEffectInfo* effect) {
    for (int32_t i = 0; i < effect->paramCount; ++i) {
        const LayerEffectParam& p = effect->params[i];
        if (p.values == nullptr || p.count <= 0) continue;
        std::vector<double> numbers(static_cast<size_t>(p.count), 0.0);
        std::vector<std::string> names;
        for (int32_t v = 0; v < p.count; ++v) {
            switch (p.type) {
            case LAYER_EFFECT_PARAM_FLOAT:
                numbers[v] = static_cast<const float*>(p.values)[v];
                break;
            case LAYER_EFFECT_PARAM_INT:
                numbers[v] = static_cast<const int32_t*>(p.values)[v];
                break;
            case LAYER_EFFECT_PARAM_BOOL:
                numbers[v] = static_cast<const uint8_t*>(p.values)[v] != 0 ? 1.0 : 0.0;
                break;
            case LAYER_EFFECT_PARAM_TEXT: {
                const char* text = static_cast<char* const*>(p.values)[v];
                names.emplace_back(text != nullptr ? text : "");
                break;
            }
            default:
                break;
            }
        }
        // The room's type number is passed on as an EffectParameterType, so both enumerations must
        // agree number for number; texts are looked up as sprites only if their type equals
        // EFFECT_PARAM_SAMPLER.
        instance->SetParameter(p.name, static_cast<int32_t>(p.type), p.count, numbers.data(),
                               names.empty() ? nullptr : names.data());
    }
}

// The layer's value and the room's list of effect layers are set together here and cleared
// together in EffectsManager_Shutdown.
void SetLayerEffect(CRoom* room, CLayer* layer, EffectInstance* instance) {
    RValue value;
    RValue_InitUndefined(&value);
    RValue_SetObject(&value, instance);
    Layer_SetFxValue(layer, &value);
    room->AddFxLayer(layer->m_id);
}

} // namespace

// A script effect's dispose: the host's own "cleanup", when it has one.
BUILTIN(F_EffectHostDispose, 0) {
    (void)result, (void)other, (void)argc, (void)args;
    Effect_CallMember(self, "cleanup", 0, nullptr);
}

// The description's kind chooses the host: a constructor script's struct or a new FilterHost.
// Failures return null before an instance is made, yet an unknown name stays registered, because
// EffectsManager_GetInfo adds it.
EffectInstance* EffectsManager_CreateInstance(const char* name) {
    if (name == nullptr) return nullptr;
    EffectInfo* info = EffectsManager_GetInfo(name);
    CVObjectBase* host = nullptr;
    RValue hostValue;
    RValue_InitUndefined(&hostValue);
    if (info->kind == EFFECT_INFO_EFFECT) {
        const int32_t script = Script_FindByName(info->implementation.c_str());
        if (script < 0) return nullptr;
        RValue argument = RValue_Number(script);
        // The constructor gets the script index as its only argument and runs with the dummy as
        // self, as no instance is calling.
        F_NewVTLObject(&hostValue, DummySelf(), nullptr, 1, &argument);
        if (RValue_Kind(&hostValue) != KIND_OBJECT || hostValue.obj == nullptr) {
            RValue_Free(&hostValue);
            return nullptr;
        }
        host = hostValue.obj;
        GCRootScope hostRoot(host);
        // Attributes of 0 leave out ATTR_ENUMERABLE, so this member does not show up among the
        // struct's enumerable ones.
        host->SetMemberObject("@@Dispose@@", CreateNativeFunctionObject(F_EffectHostDispose, 0, false), 0);
    } else if (info->kind == EFFECT_INFO_FILTER) {
        const int32_t shader = Shader_FindByName(info->implementation.c_str());
        if (shader < 0) return nullptr;
        host = new FilterHost(Shader_Get(shader), info);
    } else {
        return nullptr;
    }
    // The root in the effect branch ended with that branch; this one protects either kind of host
    // while the instance is allocated.
    GCRootScope hostRoot(host);
    auto* instance = new EffectInstance(host, info);
    RValue_Free(&hostValue);
    GCRootScope instanceRoot(instance);
    EffectInstance_ApplyDefaults(instance);
    // Set after the defaults, so a described parameter of the same name cannot change the starting
    // value of false.
    SetSingleLayer(instance, false);
    return instance;
}

void EffectsManager_CreateLayerEffect(CRoom* room, CLayer* layer) {
    if (room == nullptr || layer == nullptr) return;
    if (const LayerEffectInfo* effect = layer->m_effectInfo) {
        EffectInstance* instance = EffectsManager_CreateInstance(effect->typeName);
        if (instance == nullptr) return;
        GCRootScope root(instance);
        SetLayerEffect(room, layer, instance);
        // Room values replace the defaults that creation set, and the single-layer flag comes
        // last, replacing the false from creation.
        ApplyRoomParameters(instance, effect);
        SetSingleLayer(instance, effect->affectsSingleLayer != 0);
        return;
    }
    // Without room data, a name creates an effect only while the layer's value is still undefined,
    // so one set earlier is kept.
    if (!NamedAsEffectLayer(layer) || RValue_Kind(&layer->m_fxValue) != KIND_UNDEFINED) return;
    // A layer called "filter_blur" asks for "_filter_blur", which the default rule describes as a
    // filter using the shader "_filter_blur_shader". "effect_rain" becomes "_effect_rain", an
    // effect whose constructor script has that same name.
    EffectInstance* instance = EffectsManager_CreateInstance((std::string("_") + layer->m_name).c_str());
    if (instance == nullptr) return;
    GCRootScope root(instance);
    SetLayerEffect(room, layer, instance);
    SetSingleLayer(instance, false);
}

void EffectsManager_Init() {
    EffectsManager& manager = Effects_Manager();
    if (manager.initialised) return;
    DummySelf();
    for (int32_t i = 0; i < Room_Count(); ++i) {
        CRoom* room = Room_Find(i);
        if (room == nullptr) continue;
        for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next) {
            if (layer->m_effectInfo == nullptr && !NamedAsEffectLayer(layer)) continue;
            // Registers the description even when the layer already holds an effect and the next
            // call therefore makes none.
            if (layer->m_effectInfo == nullptr) EffectsManager_GetInfo((std::string("_") + layer->m_name).c_str());
            EffectsManager_CreateLayerEffect(room, layer);
        }
    }
    manager.initialised = true;
}

// Setting the layers back to undefined is what lets a later Init create effects by layer name
// again. The descriptions stay registered.
void EffectsManager_Shutdown() {
    EffectsManager& manager = Effects_Manager();
    RValue none;
    RValue_InitUndefined(&none);
    for (int32_t i = 0; i < Room_Count(); ++i) {
        CRoom* room = Room_Find(i);
        if (room == nullptr) continue;
        for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next)
            Layer_SetFxValue(layer, &none);
        room->ClearFxLayers();
    }
    if (manager.dummySelf != nullptr) GC_RemoveGlobalRoot(manager.dummySelf);
    manager.dummySelf = nullptr;
    // A pooled surface may already be gone, so each is checked before it is freed.
    for (const TempSurface& entry : manager.pool)
        if (Surface_Exists(entry.surface)) Surface_Free(entry.surface, false);
    manager.pool.clear();
    manager.initialised = false;
}

bool EffectsManager_IsInitialised() { return Effects_Manager().initialised; }

void Effects_Step(CRoom* room) {
    if (room == nullptr) room = Room_Current();
    if (room == nullptr) return;
    EffectsManager& manager = Effects_Manager();
    for (int32_t id : LayerIds(room)) {
        CLayer* layer = Layer_FindById(room, id);
        if (layer == nullptr) continue;
        // Taken before the tests below, so hidden layers pick up their requested flag too.
        layer->m_fxActive = layer->m_fxRequested;
        EffectInstance* instance = Effect_InstanceFromValue(&layer->m_fxValue);
        if (layer->m_visible == 0 || layer->m_fxActive == 0 || instance == nullptr) continue;
        // An instance shared by two layers steps once: the first visit stamps it with the counter
        // and the second finds the stamp. New instances hold -1, so they also step when the
        // counter is 0.
        if (instance->lastStepped == manager.stepCounter) continue;
        instance->lastStepped = manager.stepCounter;
        // The hook may replace the layer's effect, so the root keeps this instance alive until the
        // call returns.
        GCRootScope root(instance);
        Effect_CallMember(instance->host, "step", 0, nullptr);
    }
    // Trimming comes before the increment, so it still runs under this step's number.
    EffectsManager_TrimTempSurfaces();
    ++manager.stepCounter;
}

// Unlike the step, this ignores the enabled flag and has no once-only stamp: an instance on two
// layers is called twice.
void Effects_BroadcastToLayers(const char* name, CRoom* room, bool visibleOnly) {
    if (room == nullptr) room = Room_Current();
    if (room == nullptr) return;
    for (int32_t id : LayerIds(room)) {
        CLayer* layer = Layer_FindById(room, id);
        if (layer == nullptr || (visibleOnly && layer->m_visible == 0)) continue;
        EffectInstance* instance = Effect_InstanceFromValue(&layer->m_fxValue);
        if (instance == nullptr || instance->host == nullptr) continue;
        GCRootScope root(instance);
        Effect_CallMember(instance->host, name, 0, nullptr);
    }
}

void Effects_PackageGone() {
    EffectsManager& manager = Effects_Manager();
    // The rooms went before: only what this record holds is let go of here.
    if (manager.dummySelf != nullptr) GC_RemoveGlobalRoot(manager.dummySelf);
    manager.dummySelf = nullptr;
    for (const TempSurface& entry : manager.pool)
        if (Surface_Exists(entry.surface)) Surface_Free(entry.surface, false);
    manager.pool.clear();
    manager.initialised = false;
    manager.stepCounter = 0;
    // Instances point at these descriptions through `info`, so none may be used after this.
    EffectsManager_ForgetDescriptions();
}
