#include "draw/primitives/primitives.h"
#include "draw/room_draw/instance_draw.h"
#include "draw/room_draw/layer_draw.h"
#include "draw/room_draw/layer_hooks.h"
#include "draw/room_draw/room_draw_state.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/object_event_lists.h"
#include "objects/object_type.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layer_walk.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "system/window/main_window.h"

namespace {

// One run of a draw event over the layers. The plain passes set each layer's depth before its
// instances; the pass that may clear leaves the depth alone and clears, once, right before the
// first instance whose event runs.
struct LayerEventPass {
    int32_t type;
    int32_t subtype;
    bool setsDepth;
    bool clear;
    bool cleared = false;

    void Run(CInstance* instance) {
        if (!Instance_ReachedByDrawEvents(instance)) return;
        CEvent* event = Instance_FindEvent(instance, type, subtype);
        if (event == nullptr) return;
        if (clear && !cleared) {
            Draw_Clear(Window_GetColour() | 0xFF000000u);
            cleared = true;
        }
        PerformResolvedEvent(instance, event, type, subtype);
    }

    void BeginLayer(CLayer* layer) {
        if (layer->m_fxActive) Layer_CallEffectMethod(layer, "layer_begin", type, subtype);
        Layer_ShaderOn(layer->m_shader);
        Layer_RunScript(layer->m_id, &layer->m_beginScript, type, subtype);
    }

    // A layer the pass destroyed runs no end script; what its start selected is put back.
    void EndLayer(CLayer* layer) {
        if (layer->m_retired == 0) Layer_RunScript(layer->m_id, &layer->m_endScript, type, subtype);
        Layer_ShaderOff(layer->m_shader);
        if (layer->m_fxActive) Layer_CallEffectMethod(layer, "layer_end", type, subtype);
    }

    // The leading run of instance elements: deactivated instances stand at its tail. The next
    // element is taken first, on the list's places.
    void RunLayerInstances(CLayer* layer) {
        LayerElementWalk place(&layer->m_elements);
        for (CLayerElementBase* element = layer->m_elements.first; element != nullptr; element = *place.Next()) {
            *place.Next() = element->m_next;
            if (element->m_type != LAYER_ELEMENT_INSTANCE) break;
            CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_instance;
            if (instance != nullptr) {
                if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0) break;
                Run(instance);
            }
        }
    }

    void FullWalk(CRoom* room) {
        Layer_WalkFromTop(room, [this](CLayer* layer) {
            if (!layer->m_visible) return;
            BeginLayer(layer);
            if (setsDepth) Layer_SetDrawDepth(layer);
            RunLayerInstances(layer);
            EndLayer(layer);
        });
    }
};

bool CandidateIsLive(const CInstance* instance) {
    return instance != nullptr && (instance->m_instanceFlags & (INSTANCE_DESTROYED | INSTANCE_ROLLBACK_DESTROY_PENDING)) == 0;
}

enum class FastPath { Nothing, Candidate, FullWalk };

// The common case of a single instance of a single object with the event: only its own layer
// needs visiting.
FastPath FindCandidate(int32_t type, int32_t subtype, CInstance** candidate) {
    int32_t count = 0;
    const int32_t* objects = Object_EventList(type, subtype, &count);
    for (int32_t i = 0; i < count; ++i) {
        CObject* object = Object_Find(objects[i]);
        if (object == nullptr) continue;
        auto* first = object->m_ownInstances.First();
        CInstance* instance = first != nullptr ? first->item : nullptr;
        if (!CandidateIsLive(instance)) continue;
        if (count == 1 && (first->next == nullptr || first->next->item == nullptr)) {
            *candidate = instance;
            return FastPath::Candidate;
        }
        return FastPath::FullWalk;
    }
    return FastPath::Nothing;
}

bool RunLayerEvent(const float cull[4], int32_t type, int32_t subtype, bool setsDepth, bool clear) {
    RoomDraw_SetCullRect(cull);
    LayerEventPass pass{type, subtype, setsDepth, clear};
    CRoom* room = Room_Current();
    if (room == nullptr) return false;
    if (room->m_layersFirst == nullptr) {
        for (CInstance* instance = room->m_active.last; instance != nullptr;) {
            CInstance* previous = instance->m_roomPrevious;
            pass.Run(instance);
            instance = previous;
        }
        return pass.cleared;
    }
    CInstance* candidate = nullptr;
    // Once a layer script has run, every visible layer's scripts must run in every pass.
    const FastPath fast = Layer_ScriptInstance() == nullptr ? FindCandidate(type, subtype, &candidate)
                                                            : FastPath::FullWalk;
    if (fast == FastPath::Nothing) return false;
    if (fast == FastPath::FullWalk) {
        pass.FullWalk(room);
        return pass.cleared;
    }
    CLayer* layer = Layer_FindById(room, candidate->m_layerId);
    if (layer == nullptr || !layer->m_visible) return false;
    const LayerHold hold(layer);
    pass.BeginLayer(layer);
    if ((candidate->m_instanceFlags & INSTANCE_DEACTIVATED) == 0) {
        if (setsDepth) Layer_SetDrawDepth(layer);
        pass.Run(candidate);
    }
    pass.EndLayer(layer);
    return pass.cleared;
}

} // namespace

void Room_DrawLayerEvent(const float cull[4], int eventType, int subtype) {
    RunLayerEvent(cull, eventType, subtype, true, false);
}

bool Room_DrawLayerEventWithClear(const float cull[4], int eventType, int subtype, bool clear) {
    return RunLayerEvent(cull, eventType, subtype, false, clear);
}
