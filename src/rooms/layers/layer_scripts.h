#pragma once

#include <cstdint>

#include "script/gc/object_base.h"
#include "script/values/value.h"

class CInstance;
class CLayer;

// The collector's view of a layer whose script values hold objects: a global root from its making
// until the layer record is released, marking the layer's begin and end scripts and effect value.
class Layer_GCProxy final : public CVObjectBase {
public:
    explicit Layer_GCProxy(CLayer* layer);

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;

    CLayer* m_layer; // null once the layer is gone
};

// The layer's three script values. The two script setters refuse what cannot be a script
// ("%s :: invalid script reference" under "layer_script_begin" or "layer_script_end"); an object
// value gives the layer its proxy, which then stays until the layer record is released.
void Layer_SetBeginScript(CLayer* layer, const RValue* value);
void Layer_SetEndScript(CLayer* layer, const RValue* value);
void Layer_SetFxValue(CLayer* layer, const RValue* value);
// Stores a value in one of the layer's slots with the proxy's protection, unchecked (the room
// copy and the setters above).
void Layer_StoreScriptValue(CLayer* layer, RValue* slot, const RValue* value);

// Whether the value names a script: a non-object reading as an integer of 0 or more, or a method.
bool Layer_ScriptIsSet(const RValue* value);
bool Layer_HasBeginScript(const CLayer* layer);
bool Layer_HasEndScript(const CLayer* layer);

// The scratch instance layer scripts run for (a collector root while it exists): made on demand,
// let go at room end and when the pools are filled again.
CInstance* Layer_ScriptInstance();
void Layer_MakeScriptInstance();
void Layer_FreeScriptInstance();
