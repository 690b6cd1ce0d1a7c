#include "draw/room_draw/layer_hooks.h"

#include "graphics/effects/effect_instance.h"
#include "objects/events/event_context.h"
#include "rooms/layers/layer.h"
#include "script/gc/root_stack.h"

// Only the Draw event's layer drawing reaches a layer's effect; the running event is the one the
// layer is drawn for while the hook runs, so that a filter knows it is inside the Draw event.
void Layer_CallEffectMethod(CLayer* layer, const char* name, int32_t eventType, int32_t subtype) {
    if (layer == nullptr || name == nullptr || eventType != EVENT_DRAW) return;
    CVObjectBase* host = Effect_GetHostFromValue(&layer->m_fxValue);
    if (host == nullptr) return;
    const CurrentEventScope scope(eventType, subtype, CurrentEvent.object);
    GCRootScope root(host);
    RValue id = RValue_Number(layer->m_id);
    Effect_CallMember(host, name, 1, &id);
}
