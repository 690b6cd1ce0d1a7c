// The layer built-ins: layers of the target room made, found, changed and destroyed, elements moved
// between layers, instances put on layers and switched on and off a layer at a time.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/text/console.h"
#include "objects/instances/instance.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "rooms/layers/builtins_layer_support.h"
#include "rooms/layers/layer_builtin_tables.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layer_walk.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/instance_selector.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

// Gives scripts their calls on layers and on the elements and instances that layers hold. Most
// routines start in LayerOf or ElementOf, which store a default result, check the count, pick the
// target room and resolve argument 0; the routine then changes the layer or overwrites the default
// with its answer. Changes that touch live instances are also queued in the run's pending lists
// for depth and activation. The target room and the forced draw depth are shared state in
// g_Rooms.layers, kept from one call to the next. The table at the end ties script names to
// routines.
constexpr float kMostForcedDepth = 16000.0f;

// Keeps a pending list free of duplicates: an instance changed twice before the list is handled is
// still entered once. The search is linear, so the cost grows with the list.
void AddOnce(List<CInstance*>& list, CInstance* instance) {
    if (std::find(list.begin(), list.end(), instance) == list.end()) list.Add(instance);
}

// The kind has to be tested before the cast, because elements carry no run-time type besides
// m_type. Null also comes back for an instance element whose instance is not attached yet, so
// callers must test the result.
CInstance* AttachedInstance(CLayerElementBase* element) {
    if (element->m_type != LAYER_ELEMENT_INSTANCE) return nullptr;
    return static_cast<CLayerInstanceElement*>(element)->m_instance;
}

// A layer built-in's first steps: the result and count, the room, the layer of argument 0.
CLayer* LayerOf(RValue* result, double fallback, int32_t argc, int32_t count, const RValue* args,
                CRoom** room = nullptr, const char* message = kLayerWrongCount) {
    // Cleared before the count check, so a caller that reads the room after a failed call finds
    // null and not an unset pointer.
    if (room != nullptr) *room = nullptr;
    if (!LayerBuiltin_Begin(result, fallback, argc, count, message)) return nullptr;
    CRoom* target = Layer_GetTargetRoom();
    // Handed out before the layer lookup, which lets the caller tell a missing room from a missing
    // layer.
    if (room != nullptr) *room = target;
    return LayerBuiltin_Layer(target, args, 0);
}

// A missing layer is worth a line only when the call was whole and there is a room to look in.
bool Missing(int32_t argc, int32_t count, const CRoom* room) { return argc == count && room != nullptr; }

// The name is optional and arguments after the second are ignored. The result is -1 when there is
// no room.
BUILTIN(F_LayerCreate, 2) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, kAnyArgumentCount, "%s() - must have at least 1 argument")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    const int32_t depth = ArgGetInt32(args, 0);
    CLayer* layer = Layer_Create(room, depth, argc > 1 ? ArgGetString(args, 1) : nullptr);
    // The made-up name needs the id, so it can only be set after creation: id 26 gives
    // "_layer_1a". The buffer fits exactly: 7 characters of prefix, at most 8 hex digits and the
    // closing zero make 16.
    if (layer->m_name == nullptr) {
        char name[16];
        std::snprintf(name, sizeof name, "%s_%x", "_layer", static_cast<uint32_t>(layer->m_id));
        Layer_SetName(layer, name);
    }
    RValue_SetReal(result, layer->m_id);
}

BUILTIN(F_LayerDestroy, 1) {
    CRoom* room;
    CLayer* layer = LayerOf(result, -1, argc, 1, args, &room);
    if (layer == nullptr) {
        if (Missing(argc, 1, room)) OutputConsole->Output("layer_destroy() - layer not found in current room\n");
        return;
    }
    Layer_Destroy(room, layer->m_id);
}

// A missing layer is an ordinary answer here, so the 0 stands and nothing is printed.
BUILTIN(F_LayerExists, 1) {
    if (LayerOf(result, 0, argc, 1, args) != nullptr) RValue_SetReal(result, 1);
}

BUILTIN(F_LayerGetId, 1) {
    if (!LayerBuiltin_Begin(result, -1, argc, 1)) return;
    // Unlike the calls that go through LayerOf, the argument is read as a name only; a number is
    // not taken as a layer id.
    if (CLayer* layer = Layer_FindByName(Layer_GetTargetRoom(), ArgGetString(args, 0))) RValue_SetReal(result, layer->m_id);
}

// Collects ids in the order of the room's layer list and leaves dynamic layers out, even when they
// match. The depth is passed along as a parameter because a plain function pointer cannot carry a
// lambda's captures. The room must not be null; no match gives an empty array.
void LayerIdsArray(RValue* result, CRoom* room, bool (*wanted)(const CLayer*, int32_t), int32_t depth) {
    std::vector<double> ids;
    for (CLayer* layer = room->m_layersFirst; layer != nullptr; layer = layer->m_next)
        if (layer->m_dynamic == 0 && wanted(layer, depth)) ids.push_back(layer->m_id);
    LayerBuiltin_RealsArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}

// Normally answers with an array, and [-1] stands for both no room and no layer at that depth.
// Only a wrong count, checked once a room is found, gives the plain number -1.
BUILTIN(F_LayerGetIdAtDepth, 1) {
    const double none = -1;
    CRoom* room = Layer_GetTargetRoom();
    // The room is looked for before the count is checked.
    if (room == nullptr) return LayerBuiltin_RealsArray(result, &none, 1);
    if (!LayerBuiltin_Begin(result, -1, argc, 1, "%s() - takes a single argument")) return;
    LayerIdsArray(result, room, [](const CLayer* layer, int32_t depth) { return layer->m_depth == depth; },
                  ArgGetInt32(args, 0));
    // Reading arr is valid because LayerIdsArray has just made the result an array. An empty one
    // is replaced, so a script can read entry 0 without checking the length.
    if (result->arr->m_length == 0) LayerBuiltin_RealsArray(result, &none, 1);
}

// Without a target room the result stays the number -1, not an empty array.
BUILTIN(F_LayerGetAll, 0) {
    if (!LayerBuiltin_Begin(result, -1, argc, 0, "%s() - doesn't take any arguments")) return;
    if (CRoom* room = Layer_GetTargetRoom())
        LayerIdsArray(result, room, [](const CLayer*, int32_t) { return true; }, 0);
}

BUILTIN(F_LayerGetAllElements, 1) {
    CRoom* room;
    CLayer* layer = LayerOf(result, -1, argc, 1, args, &room, "%s() - takes one argument");
    if (layer == nullptr) {
        if (Missing(argc, 1, room)) OutputConsole->Output("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    std::vector<double> ids;
    // Elements of every kind are listed, in list order; an empty layer gives an empty array.
    for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next) ids.push_back(e->m_id);
    LayerBuiltin_RealsArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}

// Dynamic layers have no name and answer with an empty string, while a missing layer answers with
// the number -1.
BUILTIN(F_LayerGetName, 1) {
    if (CLayer* layer = LayerOf(result, -1, argc, 1, args, nullptr, "%s() - takes a layer name or ID"))
        RValue_SetString(result, layer->m_name != nullptr ? layer->m_name : "");
}

BUILTIN(F_LayerGetDepth, 1) {
    CRoom* room;
    CLayer* layer = LayerOf(result, -1, argc, 1, args, &room);
    if (layer != nullptr)
        RValue_SetReal(result, layer->m_depth);
    else if (Missing(argc, 1, room))
        OutputConsole->Output("layer_get_depth() - layer not found in current room\n");
}

BUILTIN(F_LayerDepth, 2) {
    CRoom* room;
    CLayer* layer = LayerOf(result, -1, argc, 2, args, &room, "%s() - wrong number of parameters");
    if (layer == nullptr) {
        if (Missing(argc, 2, room)) OutputConsole->Output("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = ArgGetInt32(args, 1);
    // An unchanged depth ends the call early, so no instance is queued for nothing.
    if (depth == layer->m_depth) return;
    Layer_SetDepth(room, layer, depth, false);
    // Instances keep a depth of their own, so moving the layer alone would leave them at the old
    // one. Each attached instance gets the new depth now and is queued for the pending depth
    // changes.
    for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next) {
        if (CInstance* instance = AttachedInstance(e)) {
            instance->i_depth = static_cast<float>(depth);
            AddOnce(Run_PendingDepthChanges(), instance);
        }
    }
}

// As with the tile setters, the result is -1 even on success, and a missing layer is passed over
// without a line.
template <float CLayer::*Field>
void SetLayerFloat(RValue* result, int32_t argc, const RValue* args) {
    if (CLayer* layer = LayerOf(result, -1, argc, 2, args)) layer->*Field = ArgGetFloat(args, 1);
}

// A missing layer reads as 0, which a script cannot tell from a real position or speed of 0.
template <float CLayer::*Field>
void GetLayerFloat(RValue* result, int32_t argc, const RValue* args) {
    if (CLayer* layer = LayerOf(result, 0, argc, 1, args)) RValue_SetReal(result, layer->*Field);
}

BUILTIN(F_LayerX, 2) { SetLayerFloat<&CLayer::m_x>(result, argc, args); }
BUILTIN(F_LayerY, 2) { SetLayerFloat<&CLayer::m_y>(result, argc, args); }
BUILTIN(F_LayerHspeed, 2) { SetLayerFloat<&CLayer::m_hspeed>(result, argc, args); }
BUILTIN(F_LayerVspeed, 2) { SetLayerFloat<&CLayer::m_vspeed>(result, argc, args); }
BUILTIN(F_LayerGetX, 1) { GetLayerFloat<&CLayer::m_x>(result, argc, args); }
BUILTIN(F_LayerGetY, 1) { GetLayerFloat<&CLayer::m_y>(result, argc, args); }
BUILTIN(F_LayerGetHspeed, 1) { GetLayerFloat<&CLayer::m_hspeed>(result, argc, args); }
BUILTIN(F_LayerGetVspeed, 1) { GetLayerFloat<&CLayer::m_vspeed>(result, argc, args); }

BUILTIN(F_LayerSetVisible, 2) {
    CRoom* room;
    CLayer* layer = LayerOf(result, -1, argc, 2, args, &room);
    if (layer != nullptr)
        layer->m_visible = ArgGetBool(args, 1) ? 1 : 0;
    else if (Missing(argc, 2, room))
        OutputConsole->Output("layer_set_visible() - could not find specified layer in current room\n");
}

// Answers 0 for a missing layer as for a hidden one; only the console line tells them apart.
BUILTIN(F_LayerGetVisible, 1) {
    CRoom* room;
    CLayer* layer = LayerOf(result, 0, argc, 1, args, &room);
    if (layer != nullptr)
        RValue_SetReal(result, layer->m_visible != 0 ? 1 : 0);
    else if (Missing(argc, 1, room))
        OutputConsole->Output("layer_get_visible() - could not find specified layer in current room\n");
}

BUILTIN(F_LayerShader, 2) {
    if (CLayer* layer = LayerOf(result, -1, argc, 2, args)) layer->m_shader = ArgGetInt32(args, 1);
}

BUILTIN(F_LayerGetShader, 1) {
    if (CLayer* layer = LayerOf(result, -1, argc, 1, args)) RValue_SetReal(result, layer->m_shader);
}

// The argument is handed over whole, as a script value. The layer is asked afterwards whether it
// now has a script, so a value that leaves it without one does not cause a script instance to be
// made.
BUILTIN(F_LayerScriptBegin, 2) {
    CLayer* layer = LayerOf(result, -1, argc, 2, args);
    if (layer == nullptr) return;
    Layer_SetBeginScript(layer, &args[1]);
    if (Layer_HasBeginScript(layer)) Layer_MakeScriptInstance();
}

BUILTIN(F_LayerScriptEnd, 2) {
    CLayer* layer = LayerOf(result, -1, argc, 2, args);
    if (layer == nullptr) return;
    Layer_SetEndScript(layer, &args[1]);
    if (Layer_HasEndScript(layer)) Layer_MakeScriptInstance();
}

// Gives back the stored script value itself, in whatever form the layer holds it; -1 means the
// layer was not found.
BUILTIN(F_LayerGetScriptBegin, 1) {
    if (CLayer* layer = LayerOf(result, -1, argc, 1, args)) RValue_Assign(result, &layer->m_beginScript);
}

BUILTIN(F_LayerGetScriptEnd, 1) {
    if (CLayer* layer = LayerOf(result, -1, argc, 1, args)) RValue_Assign(result, &layer->m_endScript);
}

// An element built-in's first steps; prints "room is invalid" or "can't find specified element".
CLayerElementBase* ElementOf(RValue* result, int32_t argc, int32_t count, const RValue* args, const char* message,
                             CRoom** room = nullptr) {
    // Cleared first for the same reason as in LayerOf: the caller's pointer is defined on every
    // path out.
    if (room != nullptr) *room = nullptr;
    if (!LayerBuiltin_Begin(result, -1, argc, count, message)) return nullptr;
    CRoom* target = Layer_GetTargetRoom();
    if (room != nullptr) *room = target;
    if (target == nullptr) {
        // The running built-in's name is filled in here, so callers need no message of their own
        // and simply return on null.
        OutputConsole->Output("%s() - room is invalid\n", CurrentBuiltinName);
        return nullptr;
    }
    // Asking for the undefined kind turns the kind check off, so backgrounds, instances, tiles and
    // the rest are all found.
    CLayerElementBase* element = LayerBuiltin_Element(target, args, 0, LAYER_ELEMENT_UNDEFINED);
    if (element == nullptr) OutputConsole->Output("%s() - can't find specified element\n", CurrentBuiltinName);
    return element;
}

// The answer is the number from LayerElementType, for example 2 for an instance and 7 for a tile.
BUILTIN(F_LayerGetElementType, 1) {
    if (CLayerElementBase* e = ElementOf(result, argc, 1, args, "%s() - takes a single parameter"))
        RValue_SetReal(result, e->m_type);
}

BUILTIN(F_LayerGetElementLayer, 1) {
    CLayerElementBase* e = ElementOf(result, argc, 1, args, "%s() - takes a single parameter");
    if (e == nullptr) return;
    // An element can be found by id while it is on no layer, so the link is tested before its id
    // is read.
    if (e->m_layer == nullptr) {
        OutputConsole->Output("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    RValue_SetReal(result, e->m_layer->m_id);
}

BUILTIN(F_LayerElementMove, 2) {
    CRoom* room;
    CLayerElementBase* e = ElementOf(result, argc, 2, args, "%s() - takes two parameters", &room);
    if (e == nullptr) return;
    // The target layer is given by id only, not by name, and is searched for in the same room as
    // the element.
    CLayer* target = Layer_FindById(room, ArgGetInt32(args, 1));
    if (target == nullptr) {
        OutputConsole->Output("layer_element_move() - can't find target layer\n");
        return;
    }
    Layer_MoveElement(room, e, target);
}

// The answer comes from the recorded id and not from the instance pointer, so it also works in a
// room that has not started, where the pointer is still null. The default is the "noone" selector
// instead of -1 written out.
BUILTIN(F_LayerInstanceGetInstance, 1) {
    if (!LayerBuiltin_Begin(result, SELECTOR_NOONE, argc, 1)) return;
    auto* e = LayerBuiltin_ElementOf<CLayerInstanceElement>(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_INSTANCE);
    if (e != nullptr) RValue_SetReal(result, e->m_instanceId);
}

// In a room that is not the current one only the id is recorded; the instance joins the layer
// when that room starts.
void RecordInstanceId(CRoom* room, CLayer* layer, int32_t instanceId) {
    // An instance already recorded in this room is taken off its old layer first, so it does not
    // end up on two.
    if (CLayerInstanceElement** found = LayerInstanceMap_Find(room, instanceId)) {
        CLayerInstanceElement* element = *found;
        CLayer* holder = element->m_layer != nullptr ? Layer_FindById(room, element->m_layer->m_id) : nullptr;
        // The old layer is looked up again by id and must be the very object the element points
        // to. If it is, the old record goes; if the id leads to another layer, the call stops with
        // nothing changed; if no layer is found, the new record is simply added.
        if (holder == element->m_layer && holder != nullptr) {
            Layer_RemoveInstanceById(room, holder, instanceId);
        } else if (holder != nullptr) {
            OutputConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId,
                                  holder->m_id);
            return;
        }
    }
    CLayerInstanceElement* element = Layer_NewInstanceElement();
    element->m_instanceId = instanceId;
    element->m_id = Layer_NewElementId();
    Layer_LinkElement(room, layer, element, false);
}

BUILTIN(F_LayerAddInstance, 2) {
    CRoom* room;
    CLayer* layer = LayerOf(result, -1, argc, 2, args, &room);
    // A wrong count has already been reported by LayerOf, so this only leaves. A missing layer or
    // instance, in contrast to the other layer calls, is raised as a runtime error.
    if (argc != 2 || room == nullptr) return;
    if (layer == nullptr) return ReportRuntimeError("layer_add_instance() - could not find specified layer in current room");
    const int32_t id = ArgGetInt32(args, 1);
    // Live instances belong to the current room, so for another room the id is recorded without
    // looking the instance up.
    if (room != Room_Current()) return RecordInstanceId(room, layer, id);
    CInstance* instance = Instance_FindById(id);
    if (instance == nullptr) return ReportRuntimeError("layer_add_instance() - could not find specified instance");
    // Taken off its old layer only after both lookups succeeded, so a failed call leaves it where
    // it was; it must be off before it is added again.
    room->RemoveInstanceFromLayer(instance);
    Layer_AddInstance(room, layer, instance);
}

// The direct match is tried first and saves the object lookup. An instance whose object has no
// record matches only that way.
bool IsOrDescends(const CInstance* instance, int32_t object) {
    if (instance->i_objindex == object) return true;
    const CObject* record = Object_Find(instance->i_objindex);
    return record != nullptr && record->HasAncestor(object);
}

// The answer is 1 or -1: the default stands for "not on the layer" as well as for a failed lookup.
BUILTIN(F_LayerHasInstance, 2) {
    CRoom* room;
    CLayer* layer = LayerOf(result, -1, argc, 2, args, &room);
    if (argc != 2 || room == nullptr) return;
    if (layer == nullptr) {
        OutputConsole->Output("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t which = ArgGetInt32(args, 1);
    // One argument serves two meanings: numbers from SELECTOR_FIRST_INSTANCE_ID up are instance
    // ids, smaller ones are object indexes.
    if (which >= SELECTOR_FIRST_INSTANCE_ID) {
        CInstance* instance = Instance_FindById(which);
        if (instance == nullptr) {
            OutputConsole->Output("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // The layer id on an instance counts only while the flag says it is on a layer, so both
        // are tested.
        if ((instance->m_instanceFlags & INSTANCE_ON_LAYER) != 0 && instance->m_layerId == layer->m_id)
            RValue_SetReal(result, 1);
        return;
    }
    // For an object, the first attached instance of it or of a descendant settles the answer.
    for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next) {
        const CInstance* instance = AttachedInstance(e);
        if (instance != nullptr && IsOrDescends(instance, which)) return RValue_SetReal(result, 1);
    }
}

BUILTIN(F_LayerDestroyInstances, 1) {
    CRoom* room;
    CLayer* layer = LayerOf(result, -1, argc, 1, args, &room, "%s() - takes one argument");
    if (layer == nullptr) {
        if (Missing(argc, 1, room)) OutputConsole->Output("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // The instances on the layer as the call finds it: the next element is taken before each
    // destruction, on the list's places, and the layer is held, so that a Destroy event that makes
    // an instance on the layer (at its head, behind the walk) sees it stay, and one that destroys the
    // layer or takes elements off it ends or moves the walk on rather than having it read them.
    const LayerHold hold(layer);
    // Declared after the hold and so destroyed before it: the place is linked into the layer's own
    // list, and the layer's record must outlast it.
    LayerElementWalk place(&layer->m_elements);
    for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = *place.Next()) {
        *place.Next() = e->m_next;
        if (e->m_type == LAYER_ELEMENT_INSTANCE) Layer_DestroyElement(room, e->m_id, false, true);
    }
}

// Active instances' elements lead a layer's list and deactivated ones trail it: deactivation walks
// the leading run from the front, activation the trailing run from the back.
BUILTIN(F_InstanceDeactivateLayer, 1) {
    CLayer* layer = LayerOf(result, 0, argc, 1, args);
    if (layer == nullptr) return;
    for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next) {
        CInstance* instance = AttachedInstance(e);
        // Other kinds of element, and instance elements with nothing attached, may lie anywhere in
        // the list, so they are skipped and do not end the walk.
        if (instance == nullptr) continue;
        // Stopping here is right only while the list keeps active instances in front; code that
        // links elements must keep that order.
        if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0) break;
        instance->SetDeactivated(true);
        // Both directions share one pending list, so an instance switched off and on again before
        // it is handled has one entry, and its flag tells the latest state.
        AddOnce(Run_PendingActivations(), instance);
    }
}

BUILTIN(F_InstanceActivateLayer, 1) {
    CLayer* layer = LayerOf(result, 0, argc, 1, args);
    if (layer == nullptr) return;
    // Walks from the back and stops at the first active instance, the mirror of the deactivation
    // above.
    for (CLayerElementBase* e = layer->m_elements.last; e != nullptr; e = e->m_previous) {
        CInstance* instance = AttachedInstance(e);
        if (instance == nullptr) continue;
        if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) == 0) break;
        instance->SetDeactivated(false);
        AddOnce(Run_PendingActivations(), instance);
    }
}

// Searches the room's own list of sequence element ids, which avoids walking every layer. The
// argument is the sequence's instance id, not the element id.
BUILTIN(F_SequenceInstanceExists, 1) {
    RValue_SetBool(result, false);
    if (!Builtin_HasArguments(argc, 1, 1, kLayerWrongCount)) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    const int32_t id = ArgGetInt32(args, 0);
    for (int32_t i = 0; i < room->m_sequenceElements.count; ++i) {
        CLayerElementBase* e = Layer_FindElement(room, room->m_sequenceElements.ids[i], nullptr);
        // The id may lead to nothing or to another kind, so both are tested before the cast.
        if (e != nullptr && e->m_type == LAYER_ELEMENT_SEQUENCE && static_cast<CLayerSequenceElement*>(e)->m_instanceId == id)
            return RValue_SetBool(result, true);
    }
}

// The room number is stored as given and stays in force for later calls until it is set again or
// reset.
BUILTIN(F_LayerSetTargetRoom, 1) { g_Rooms.layers.targetRoom = ArgGetInt32(args, 0); }
BUILTIN(F_LayerResetTargetRoom, 0) { g_Rooms.layers.targetRoom = -1; }
// Returns the stored number itself, so after a reset a script reads -1.
BUILTIN(F_LayerGetTargetRoom, 0) { RValue_SetReal(result, g_Rooms.layers.targetRoom); }

// The depth is stored even when forcing is switched off, so layer_get_forced_depth reports it
// either way.
BUILTIN(F_LayerForceDrawDepth, 2) {
    if (!Builtin_HasArguments(argc, 2, 2, "%s() - takes two parameters")) return;
    g_Rooms.layers.forceDrawDepth = ArgGetBool(args, 0);
    const float depth = static_cast<float>(ArgGetInt32(args, 1));
    // Kept within 16000 on both sides: a request for 20000 stores 16000, one for -20000 stores
    // -16000, and that limited value is what scripts read back.
    g_Rooms.layers.forcedDepth = std::clamp(depth, -kMostForcedDepth, kMostForcedDepth);
}

BUILTIN(F_LayerIsDrawDepthForced, 0) { RValue_SetReal(result, g_Rooms.layers.forceDrawDepth ? 1 : 0); }
BUILTIN(F_LayerGetForcedDepth, 0) { RValue_SetReal(result, g_Rooms.layers.forcedDepth); }

// A new built-in needs a row here to be part of what LayerBuiltins hands out. The count in a row
// does not replace the check in the routine: layer_create is listed with 2 but runs with one
// argument or more.
constexpr BuiltinRow kLayerBuiltins[] = {
    {"layer_create", F_LayerCreate, 2},
    {"layer_destroy", F_LayerDestroy, 1},
    {"layer_exists", F_LayerExists, 1},
    {"layer_get_id", F_LayerGetId, 1},
    {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1},
    {"layer_get_all", F_LayerGetAll, 0},
    {"layer_get_all_elements", F_LayerGetAllElements, 1},
    {"layer_get_name", F_LayerGetName, 1},
    {"layer_get_depth", F_LayerGetDepth, 1},
    {"layer_depth", F_LayerDepth, 2},
    {"layer_x", F_LayerX, 2},
    {"layer_y", F_LayerY, 2},
    {"layer_hspeed", F_LayerHspeed, 2},
    {"layer_vspeed", F_LayerVspeed, 2},
    {"layer_get_x", F_LayerGetX, 1},
    {"layer_get_y", F_LayerGetY, 1},
    {"layer_get_hspeed", F_LayerGetHspeed, 1},
    {"layer_get_vspeed", F_LayerGetVspeed, 1},
    {"layer_set_visible", F_LayerSetVisible, 2},
    {"layer_get_visible", F_LayerGetVisible, 1},
    {"layer_shader", F_LayerShader, 2},
    {"layer_get_shader", F_LayerGetShader, 1},
    {"layer_script_begin", F_LayerScriptBegin, 2},
    {"layer_script_end", F_LayerScriptEnd, 2},
    {"layer_get_script_begin", F_LayerGetScriptBegin, 1},
    {"layer_get_script_end", F_LayerGetScriptEnd, 1},
    {"layer_get_element_type", F_LayerGetElementType, 1},
    {"layer_get_element_layer", F_LayerGetElementLayer, 1},
    {"layer_element_move", F_LayerElementMove, 2},
    {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1},
    {"layer_add_instance", F_LayerAddInstance, 2},
    {"layer_has_instance", F_LayerHasInstance, 2},
    {"layer_destroy_instances", F_LayerDestroyInstances, 1},
    {"instance_deactivate_layer", F_InstanceDeactivateLayer, 1},
    {"instance_activate_layer", F_InstanceActivateLayer, 1},
    {"sequence_instance_exists", F_SequenceInstanceExists, 1},
    {"layer_set_target_room", F_LayerSetTargetRoom, 1},
    {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
    {"layer_get_target_room", F_LayerGetTargetRoom, 0},
    {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
};

} // namespace

// Only a view of the static table is returned; nothing is copied and the caller owns nothing.
std::span<const BuiltinRow> LayerBuiltins() { return kLayerBuiltins; }
