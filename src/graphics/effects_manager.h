#pragma once

#include <cstdint>

#include "foundation/key_hash.h"
#include "foundation/probe_hash_map.h"
#include "graphics/effect_info.h"

// The registry of filter and effect descriptions, by name. A second registration of a name
// replaces the first; a name first asked for at run time is described from the global variable
// NAME_info when there is one, else by the default rule on its name.

using EffectInfoMap = CProbeHashMap<const char*, EffectInfo*, StringKeyTraits>;

struct EffectsManager {
    EffectInfoMap* registry = nullptr; // made on first use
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
