/*
 * Holds a layer's begin script, end script and effect value, and keeps the collected objects among
 * them alive. The setters pass through Layer_StoreScriptValue, which gives the layer a
 * Layer_GCProxy at its first object value; the proxy is a global root whose Mark reaches the three
 * slots. Apart from that, one scratch instance, shared by all layers, is made and dropped here as
 * an engine root.
 */
#include "rooms/layers/layer_scripts.h"

#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/builtins/argument_readers.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/root_stack.h"
#include "script/package/package_data.h"

namespace {

// The layer-script instance is the first of the collector's engine roots.
constexpr int32_t kScriptInstanceRoot = 0;

} // namespace

Layer_GCProxy::Layer_GCProxy(CLayer* layer)
    : CVObjectBase(static_cast<uint32_t>(g_Package.instanceVariableCount), KIND_UNSET), m_layer(layer) {
    // The proxy makes itself a root so that the layer's values are marked even when no script
    // object leads to them.
    GC_EnterNewObject(this, OBJECT_KIND_CONTAINER);
    GC_AddGlobalRoot(this);
}

bool Layer_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
    // When the base returns false, the layer's values are not marked from this call.
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    // The slots are read afresh at each marking, so a newly stored value needs no registering.
    if (m_layer != nullptr) {
        GC_MarkValue(&m_layer->m_beginScript);
        GC_MarkValue(&m_layer->m_endScript);
        GC_MarkValue(&m_layer->m_fxValue);
    }
    return true;
}

void Layer_GCProxy::Free(bool keepMap) {
    // No list is passed here, while FreeOnGCThread hands its own on for deferred release. Both
    // delete the proxy last.
    FreeMembers(keepMap, nullptr);
    delete this;
}

void Layer_GCProxy::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    FreeMembers(keepMap, list);
    delete this;
}

void Layer_StoreScriptValue(CLayer* layer, RValue* slot, const RValue* value) {
    // The proxy must exist before the value is stored. Storing 5 makes none, storing a method
    // makes one, and storing -1 after that still goes through it.
    if (RValue_Kind(value) == KIND_OBJECT && layer->m_proxy == nullptr) layer->m_proxy = new Layer_GCProxy(layer);
    if (layer->m_proxy != nullptr) {
        const GCRootScope root(layer->m_proxy);
        RValue_Assign(slot, value);
    } else {
        RValue_Assign(slot, value);
    }
}

void Layer_SetBeginScript(CLayer* layer, const RValue* value) {
    // A null layer or a refused value leaves the slot as it was.
    if (layer == nullptr || !RValue_CheckScriptRef(value, "layer_script_begin")) return;
    Layer_StoreScriptValue(layer, &layer->m_beginScript, value);
}

void Layer_SetEndScript(CLayer* layer, const RValue* value) {
    if (layer == nullptr || !RValue_CheckScriptRef(value, "layer_script_end")) return;
    Layer_StoreScriptValue(layer, &layer->m_endScript, value);
}

void Layer_SetFxValue(CLayer* layer, const RValue* value) {
    // Not checked as a script reference, since an effect value need not be one.
    if (layer != nullptr) Layer_StoreScriptValue(layer, &layer->m_fxValue, value);
}

bool Layer_ScriptIsSet(const RValue* value) {
    // An object counts only if it is a method. Among numbers, 0 counts as a script and -1 does
    // not.
    if (RValue_Kind(value) == KIND_OBJECT) return value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_METHOD;
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        return ArgGetInt32(value, 0) >= 0;
    default:
        return false;
    }
}

bool Layer_HasBeginScript(const CLayer* layer) { return layer != nullptr && Layer_ScriptIsSet(&layer->m_beginScript); }
bool Layer_HasEndScript(const CLayer* layer) { return layer != nullptr && Layer_ScriptIsSet(&layer->m_endScript); }

CInstance* Layer_ScriptInstance() { return g_Rooms.layers.scriptInstance; }

void Layer_MakeScriptInstance() {
    // Repeated calls keep the existing instance, so callers may ask once for each layer.
    if (g_Rooms.layers.scriptInstance != nullptr) return;
    // Without an internal object, whose index is then negative, the instance is made from object
    // 0.
    const int32_t object = Object_InternalIndex() >= 0 ? Object_InternalIndex() : 0;
    g_Rooms.layers.scriptInstance = new CInstance(0.0f, 0.0f, 0, object, false);
    GC_SetEngineRoot(kScriptInstanceRoot, g_Rooms.layers.scriptInstance);
}

// The instance belongs to the collector: once it is no longer a root, it is freed.
void Layer_FreeScriptInstance() {
    if (g_Rooms.layers.scriptInstance == nullptr) return;
    // Cleared before the root goes, so Layer_ScriptInstance does not hand out an instance the
    // collector may free.
    g_Rooms.layers.scriptInstance = nullptr;
    GC_SetEngineRoot(kScriptInstanceRoot, nullptr);
}
