#include "draw/room_draw/layer_hooks.h"

#include "objects/events/event_context.h"
#include "objects/instances/instance.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/rooms_state.h"
#include "script/builtins/argument_readers.h"
#include "script/calls/scripts.h"
#include "script/structs/function_object.h"

namespace {

// The layer-script instance belongs to the layer only while its script runs, also when the script
// raises an error.
class LayerScriptLink {
public:
    LayerScriptLink(CInstance* instance, int32_t layerId) : m_instance(instance) {
        m_instance->m_instanceFlags |= INSTANCE_ON_LAYER;
        m_instance->m_layerId = layerId;
    }
    ~LayerScriptLink() {
        m_instance->m_instanceFlags &= ~INSTANCE_ON_LAYER;
        m_instance->m_layerId = -1;
    }
    LayerScriptLink(const LayerScriptLink&) = delete;
    LayerScriptLink& operator=(const LayerScriptLink&) = delete;

private:
    CInstance* m_instance;
};

class LayerScriptResult {
public:
    LayerScriptResult() { RValue_InitUndefined(&value); }
    ~LayerScriptResult() { RValue_SetUndefined(&value); }
    LayerScriptResult(const LayerScriptResult&) = delete;
    LayerScriptResult& operator=(const LayerScriptResult&) = delete;
    RValue value;
};

CInstance* LayerMethodSelf() {
    if (g_Rooms.cameras.m_scriptInstance != nullptr) return g_Rooms.cameras.m_scriptInstance;
    // Before any room has started the cameras have no instance: the layers' own one stands in.
    Layer_MakeScriptInstance();
    return Layer_ScriptInstance();
}

} // namespace

void Layer_RunScript(int32_t layerId, const RValue* script, int32_t eventType, int32_t subtype) {
    if (script == nullptr) return;
    const CurrentEventScope running(eventType, subtype, layerId);
    LayerScriptResult result;
    if (RValue_Kind(script) == KIND_OBJECT) {
        CInstance* self = LayerMethodSelf();
        CallIfScriptRef(self, &result.value, script, 0, nullptr);
        return;
    }
    switch (RValue_Kind(script)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        break;
    default:
        return; // the layer's setters let nothing else in; a slot never set holds no script
    }
    const int32_t index = ArgGetInt32(script, 0);
    if (index == -1) return;
    Layer_MakeScriptInstance();
    CInstance* instance = Layer_ScriptInstance();
    if (instance == nullptr) return;
    const LayerScriptLink link(instance, layerId);
    Script_Execute(index, instance, instance, 0, &result.value, nullptr);
}
