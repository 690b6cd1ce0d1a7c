/*
 * Runs the event methods scripts attach to sequences, and gathers and delivers the message and
 * moment keys that playing sequences cross. An update empties the pending lists, collects keys as
 * instances step, then broadcasts the messages and runs the moments; sprite messages have a list
 * of their own, cleared separately. Listed keyframes and instances are kept from the collector by
 * one shared root holder, rebuilt from the remaining entries when a list is emptied. Event methods
 * are found by name on the sequence and called with the sequence instance as self.
 */
#include "sequences/playback/sequence_events.h"

#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "data/ds/text/async_maps.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_passes.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/gc/object_container.h"
#include "script/structs/function_object.h"
#include "script/structs/script_ref.h"
#include "script/values/value.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/typed_store.h"

namespace {

// The member's function with no self bound, called with the sequence instance as self and other.
// A method bound by a script is unbound for good: the function object itself changes.
void CallUnbound(CVObjectBase* holder, const char* member, CSequenceInstance* instance) {
    RValue* value = holder->FindMemberByName(member);
    // A member that is absent or isn't a method is passed over quietly, so a sequence need not
    // define every event.
    if (value == nullptr || RValue_Kind(value) != KIND_OBJECT || value->obj == nullptr ||
        value->obj->m_kind != OBJECT_KIND_METHOD)
        return;
    auto* function = static_cast<CScriptRef*>(value->obj);
    RValue_SetReal(&function->m_boundSelf, 0);
    // The member may be replaced by the call; the function object is held by this copy.
    RValue call = *value;
    RValue result;
    RValue_InitUndefined(&result);
    CallIfScriptRef(instance, &result, &call, 0, nullptr);
    RValue_Free(&result);
}

// Null for a type or subtype that sequences have no method for, which both callers take as nothing
// to run.
const char* MethodFor(int32_t type, int32_t subtype) {
    switch (type) {
    case EVENT_CREATE: return "event_create";
    case EVENT_DESTROY: return "event_destroy";
    case EVENT_CLEAN_UP: return "event_clean_up";
    case EVENT_STEP:
        switch (subtype) {
        case 0: return "event_step";
        case 1: return "event_step_begin";
        case 2: return "event_step_end";
        default: return nullptr;
        }
    case EVENT_OTHER:
        if (subtype == ASYNC_SYSTEM_EVENT) return "event_async_system";
        if (subtype == OTHER_BROADCAST_MESSAGE) return "event_broadcast_message";
        return nullptr;
    default: return nullptr;
    }
}

// A keyframe or sequence instance a pending list names, kept alive until the list lets it go.
void Hold(CVObjectBase* object) {
    if (object == nullptr) return;
    // A reference to the shared pointer, so a holder made below is kept for later calls.
    GCObjectContainer*& held = g_Sequences.pendingHeld;
    if (held == nullptr) {
        // Without the package's roots there is no collection to keep it from.
        if (GC_GetGlobalRootContainer() == nullptr) return;
        held = new GCObjectContainer();
        GC_AddGlobalRoot(held);
    }
    held->Add(object);
}

// After a list emptied: the holder is let go of, and a new one made for what the others name.
void HoldAgain() {
    if (g_Sequences.pendingHeld == nullptr) return;
    GC_RemoveGlobalRoot(g_Sequences.pendingHeld);
    // An object may be named by several entries and lists, so none is taken out singly: the holder
    // is dropped whole. With the pointer null, the first Hold below makes a fresh one; if all
    // lists are empty, none is made.
    g_Sequences.pendingHeld = nullptr;
    for (const auto* list : {&g_Sequences.pendingMessages, &g_Sequences.pendingMoments,
                             &g_Sequences.pendingSpriteMessages}) {
        for (const PendingKeyframe& entry : *list) {
            Hold(entry.keyframe);
            Hold(entry.instance);
        }
    }
}

// The crossing of one store by the instance's last step, appended to the list.
void Collect(IKeyframeStore* store, const CSequence* sequence, float speedScale, float direction, float previous,
             float head, bool wrapped, double fps, int32_t id, CSequenceInstance* instance,
             std::vector<PendingKeyframe>* list) {
    if (store == nullptr || store->GetKeyframeCount() == 0) return;
    double speed = sequence->m_playbackSpeed;
    // Type 0 speeds are per second and become per step: speed 30 at 60 fps gives 0.5. An fps of 0
    // gives speed 0 instead of a division by zero.
    if (sequence->m_playbackSpeedType == 0) speed = fps != 0.0 ? speed / fps : 0.0;
    if (speedScale != 0.0f) speed *= speedScale;
    // A negative speed moves the head against its direction, so the sign goes over to the
    // direction: speed -0.5 with direction 1 becomes 0.5 with direction -1.
    if (speed < 0.0) {
        speed = -speed;
        direction = -direction;
    }
    int32_t first[2], last[2];
    // Steps per unit of head travel: speed 0.5 gives 2. Zero stands for a head that doesn't move.
    const float inverse = speed != 0.0 ? static_cast<float>(1.0 / speed) : 0.0f;
    store->FindCrossedKeyframes(sequence->m_loopmode, inverse, sequence->m_length, previous, head, direction, first,
                                last, true, wrapped);
    // Two index ranges can come back, -1 marking an unused one. A range may run downward: first 5
    // and last 3 append 5, 4, 3. The last index belongs to the range, so the loop ends after
    // handling it.
    for (int32_t r = 0; r < 2; ++r) {
        if (first[r] == -1) continue;
        const int32_t step = first[r] <= last[r] ? 1 : -1;
        for (int32_t i = first[r];; i += step) {
            list->push_back({store->KeyframeAt(i), id, instance});
            Hold(list->back().keyframe);
            // Null for sprite messages, which Hold lets pass.
            Hold(instance);
            if (i == last[r]) break;
        }
    }
}

// Other event 76 for every instance whose object has it, as the asynchronous events are handed
// out: an instance made during the delivery waits for the next one.
void DeliverToInstances() {
    EventPass_Run(EVENT_OTHER, OTHER_BROADCAST_MESSAGE, [](CInstance* instance) {
        PerformEventUngated(instance, instance, instance->i_objindex, EVENT_OTHER, OTHER_BROADCAST_MESSAGE);
    });
}

// Each text of each message key gets a map of its own, which goes to the sequences' methods first
// and the objects' instances second. The map is gone before the next text, so a handler must copy
// what it wants to keep.
void Broadcast(const std::vector<PendingKeyframe>& pending, const char* eventType) {
    // Scripts run inside may collect more: the list is read by index.
    for (size_t p = 0; p < pending.size(); ++p) {
        // A copy, since a script that adds to the list can move its storage.
        const PendingKeyframe entry = pending[p];
        if (entry.keyframe == nullptr || entry.keyframe->m_keyClass != TRACK_KEY_MESSAGE_EVENT) continue;
        auto* key = Keyframe_FirstKeyOf(static_cast<const Keyframe<CMessageEventKey>*>(entry.keyframe));
        if (key == nullptr) continue;
        // Copied too: a handler may change the key while its texts are being sent.
        const std::vector<std::string> texts = key->m_events;
        for (const std::string& text : texts) {
            g_DsState.eventDataMap =
                CreateDsMap(3, "event_type", 0.0, eventType, "element_id", static_cast<double>(entry.id),
                            static_cast<const char*>(nullptr), "message", 0.0, text.c_str());
            g_Sequences.sequences.RunRoomEvent(Room_Current(), EVENT_OTHER, OTHER_BROADCAST_MESSAGE);
            DeliverToInstances();
            // A handler may have destroyed the map itself, so it is looked up again under the lock
            // first.
            if (g_DsState.eventDataMap >= 0) {
                const DsMutexGuard lock;
                if (DS_GetMap(g_DsState.eventDataMap) != nullptr) DS_DestroyMap(g_DsState.eventDataMap);
            }
            g_DsState.eventDataMap = -1;
        }
    }
}

} // namespace

// Serves the events of a single instance, even a paused or finished one; Other events are left to
// RunRoomEvent. A null instance is ignored, so callers can pass on a failed lookup as it is.
void CSequenceManager::RunInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype) {
    if (instance == nullptr) return;
    const char* method = MethodFor(type, subtype);
    if (method == nullptr || type == EVENT_OTHER) return;
    CSequence* sequence = GetSequence(instance->m_sequence);
    if (sequence != nullptr) CallUnbound(sequence, method, instance);
}

// Sends step and Other events to each sequence element of the room whose instance is neither
// paused nor finished. Create, destroy and clean-up concern one instance and are refused here.
void CSequenceManager::RunRoomEvent(CRoom* room, int32_t type, int32_t subtype) {
    if (room == nullptr) return;
    const char* method = MethodFor(type, subtype);
    if (method == nullptr || type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_CLEAN_UP) return;
    // Scripts may add or take elements: the list is read by index each time round.
    for (int32_t i = 0; i < room->m_sequenceElements.count; ++i) {
        CLayerElementBase* base = Layer_FindElement(room, room->m_sequenceElements.ids[i], nullptr);
        if (base == nullptr || base->m_type != LAYER_ELEMENT_SEQUENCE) continue;
        CSequenceInstance* instance = GetInstance(static_cast<CLayerSequenceElement*>(base)->m_instanceId);
        if (instance == nullptr || instance->m_paused || instance->m_finished) continue;
        CSequence* sequence = GetSequence(instance->m_sequence);
        if (sequence != nullptr) CallUnbound(sequence, method, instance);
    }
}

// Reads the head fields of the step just made, so it must run after the head has moved and
// wrapped, and before the next step overwrites them.
void SequenceInstance_CollectMessages(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps) {
    Collect(sequence->m_messageEventKeyframes, sequence, instance->m_speedScale, instance->m_headDirection,
            instance->m_previousHeadPosition, instance->m_headPosition, instance->m_headWrapped, fps, elementId,
            instance, &g_Sequences.pendingMessages);
}

void SequenceInstance_CollectMoments(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps) {
    Collect(sequence->m_momentKeyframes, sequence, instance->m_speedScale, instance->m_headDirection,
            instance->m_previousHeadPosition, instance->m_headPosition, instance->m_headWrapped, fps, elementId,
            instance, &g_Sequences.pendingMoments);
}

// A sprite has no sequence instance: the entries carry null for it, and the wrap flag is passed as
// false.
void Sequence_CollectSpriteMessages(CSequence* sequence, int32_t id, double fps, float speedScale, float direction,
                                    float previous, float position) {
    if (sequence == nullptr) return;
    Collect(sequence->m_messageEventKeyframes, sequence, speedScale, direction, previous, position, false, fps, id,
            nullptr, &g_Sequences.pendingSpriteMessages);
}

void Sequence_BroadcastMessages() { Broadcast(g_Sequences.pendingMessages, "sequence event"); }

void Sprite_BroadcastSequenceMessages() { Broadcast(g_Sequences.pendingSpriteMessages, "sprite event"); }

void Sprite_ClearSequenceMessages() {
    g_Sequences.pendingSpriteMessages.clear();
    HoldAgain();
}

void Sequence_ClearPendingKeys() {
    g_Sequences.pendingMessages.clear();
    g_Sequences.pendingMoments.clear();
    HoldAgain();
}

void Sequence_RunPendingMoments() {
    // The size is read anew each round and each entry copied, so moments added by a function that
    // runs here are run as well.
    for (size_t p = 0; p < g_Sequences.pendingMoments.size(); ++p) {
        const PendingKeyframe entry = g_Sequences.pendingMoments[p];
        if (entry.keyframe == nullptr || entry.instance == nullptr ||
            entry.keyframe->m_keyClass != TRACK_KEY_MOMENT_EVENT)
            continue;
        CMomentEventKey* key = Keyframe_FirstKeyOf(static_cast<const Keyframe<CMomentEventKey>*>(entry.keyframe));
        if (key != nullptr) CallUnbound(key, "event", entry.instance);
    }
}
