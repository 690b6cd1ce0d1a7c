#pragma once

#include <cstdint>
#include <vector>

#include "foundation/containers/key_hash.h"
#include "foundation/containers/probe_hash_map.h"
#include "graphics/effects/effect_info.h"
#include "script/values/value.h"

// The registry of filter and effect descriptions, by name. A second registration of a name
// replaces the first; a name first asked for at run time is described from the global variable
// NAME_info when there is one, else by the default rule on its name.

using EffectInfoMap = CProbeHashMap<const char*, EffectInfo*, StringKeyTraits>;

class CInstance;
class CLayer;
class CRoom;
class CVObjectBase;
class EffectInstance;
class FilterHost;

// A surface of the filter pass's pool, kept by exact size and reused from frame to frame.
struct TempSurface {
    int32_t width;
    int32_t height;
    int32_t surface;
    int32_t releasedAt; // the step counter at its last release; -1 never released
    bool inUse;
};

// The effects' one record: the descriptions, the instances' shared parts and the surface pool.
struct EffectsManager {
    EffectInfoMap* registry = nullptr; // made on first use
    CInstance* dummySelf = nullptr;    // self of the effects' constructor scripts; a global root
    CVObjectBase* filterHostPrototype = nullptr;
    CVObjectBase* parameterObjectPrototype = nullptr;
    int32_t nextSerial = 0;
    int32_t stepCounter = 0;
    bool initialised = false;
    std::vector<TempSurface> pool;
};

EffectsManager& Effects_Manager();

// The FEDS chunk's reader: every description registered under its entry's name. A description that
// is not JSON is reported on the error console and registered empty; the load goes on.
bool FEDS_Load(uint8_t* body, uint32_t length, uint8_t* image);

// Takes ownership of `info`; replaces (and frees) an earlier description of the name.
void EffectsManager_Register(const char* name, EffectInfo* info);
// The description of a name, made and registered when it is new; never null.
EffectInfo* EffectsManager_GetInfo(const char* name);
// The registered description, or null, without making one.
const EffectInfo* EffectsManager_FindInfo(const char* name);
int32_t EffectsManager_InfoCount();

// Drops every description (package loading and package gone).
void EffectsManager_ForgetDescriptions();

// Instances ---------------------------------------------------------------------------------------

// A new instance of the named filter or effect with its defaults set, or null when its shader or
// constructor script does not exist.
EffectInstance* EffectsManager_CreateInstance(const char* name);
// The layer's effect as the room data gives it, or as its "effect_" or "filter_" name implies.
void EffectsManager_CreateLayerEffect(CRoom* room, CLayer* layer);
// Game start: the dummy self and every room's layer effects (once until the shut-down).
void EffectsManager_Init();
// Game end: every layer lets its effect go, the pool's surfaces are freed.
void EffectsManager_Shutdown();
bool EffectsManager_IsInitialised();
// Once a step: each layer takes its requested enabled flag; the effects of visible, enabled layers
// step once each; the pool is trimmed and the step counter advances. Null: the current room.
void Effects_Step(CRoom* room);
// Calls the member on every layer's effect host that has it (only visible layers when asked).
void Effects_BroadcastToLayers(const char* name, CRoom* room, bool visibleOnly);
// Everything a game made (descriptions, instances' record, pool) goes with its package.
void Effects_PackageGone();

// The filter pass --------------------------------------------------------------------------------

void FilterHost_AddHooks(FilterHost* host);
void FilterHost_LayerBegin(FilterHost* host, int32_t layerId);
void FilterHost_LayerEnd(FilterHost* host, int32_t layerId);
int32_t EffectsManager_AcquireTempSurface(int32_t width, int32_t height);
void EffectsManager_ReleaseTempSurface(int32_t surface);
void EffectsManager_TrimTempSurfaces();

// The host's own member of that name, or null; nothing is created.
const RValue* Effect_HostMember(CVObjectBase* host, const char* name);
