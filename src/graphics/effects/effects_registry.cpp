// The description registry of the effects manager.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "graphics/effects/effects_manager.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/global_object.h"
#include "script/structs/object_model.h"
#include "script/values/value_text.h"

namespace {

constexpr int32_t kRegistrySlots = 128;

// Releases one map entry: the key is the copy EffectsManager_Register made, while the description
// came from new, so each needs its own way of freeing.
void FreeEntry(const char** key, EffectInfo** info) {
    MemoryManager_Free(const_cast<char*>(*key));
    delete *info;
}

EffectInfoMap& Registry() {
    EffectsManager& manager = Effects_Manager();
    if (manager.registry == nullptr) manager.registry = new EffectInfoMap(kRegistrySlots, FreeEntry);
    return *manager.registry;
}

// The text of the global variable `name`_info, when a game defines one.
bool InfoVariableText(const char* name, std::string* text) {
    // Every early return leaves `text` alone and sends EffectsManager_GetInfo to its default rule.
    // For "_filter_blur" the variable looked up is "_filter_blur_info".
    if (GlobalObject == nullptr) return false;
    const std::string variable = std::string(name) + "_info";
    const int32_t id = Variable_FindId(variable.c_str());
    if (id < 0) return false;
    const RValue* value = Object_OwnSlot(GlobalObject, id);
    if (value == nullptr || RValue_Kind(value) == KIND_UNSET) return false;
    ScopedTextBuffer buffer(64);
    RValue_ToText(buffer.Get(), value);
    *text = buffer->start;
    return true;
}


} // namespace

EffectsManager& Effects_Manager() {
    static EffectsManager manager;
    return manager;
}

// The name is duplicated for the key, so the caller's string may go away. A null name registers
// nothing but still frees `info`, so ownership passes in either case.
void EffectsManager_Register(const char* name, EffectInfo* info) {
    if (name == nullptr) {
        delete info;
        return;
    }
    Registry().Insert(String_Duplicate(name), info);
}

const EffectInfo* EffectsManager_FindInfo(const char* name) {
    if (name == nullptr) return nullptr;
    EffectInfo** found = Registry().FindValue(name);
    return found != nullptr ? *found : nullptr;
}

// Tests the pointer first, so that counting does not create the map.
int32_t EffectsManager_InfoCount() { return Effects_Manager().registry != nullptr ? Registry().Count() : 0; }

// An unknown name is registered on its first request, so later calls return the same pointer and a
// global variable defined afterwards is not consulted until the registry is dropped or the name
// registered anew.
EffectInfo* EffectsManager_GetInfo(const char* name) {
    if (name == nullptr) name = "";
    if (EffectInfo** found = Registry().FindValue(name)) return *found;
    auto* info = new EffectInfo();
    std::string text;
    if (InfoVariableText(name, &text)) {
        OutputConsole->Output("Info string found for filter/effect \"%s\":\n%s\n", name, text.c_str());
        // Scripts are running here: a description they made that is not JSON is their error. The
        // empty description is registered first, so that the error leaves nothing behind.
        if (!EffectInfo_Parse(info, text.c_str())) {
            EffectsManager_Register(name, info);
            ReportRuntimeError("JSON parse error");
            return info;
        }
    } else {
        info->name = name;
        info->displayName = name;
        // By this rule "effect_rain" is an effect built by the script "effect_rain", while "rain"
        // is a filter using the shader "rain_shader".
        if (!EffectName_HasPrefix(name, "effect_") && !EffectName_HasPrefix(name, "_effect_")) {
            info->kind = EFFECT_INFO_FILTER;
            info->implementation = std::string(name) + "_shader";
        } else {
            info->kind = EFFECT_INFO_EFFECT;
            info->implementation = name;
        }
    }
    EffectsManager_Register(name, info);
    return info;
}

void EffectsManager_ForgetDescriptions() {
    EffectsManager& manager = Effects_Manager();
    // Pointers handed out by GetInfo or FindInfo must not be used after this. Clearing the field
    // lets Registry build a new map on the next request.
    delete manager.registry;
    manager.registry = nullptr;
}
