/*
 * Creates, changes and destroys instances in the current room and runs their events before the
 * call returns. The creation entry points check their arguments, obtain an instance from the room
 * and pass it to one shared routine, which runs the creation events and applies the creation
 * struct between them. Destruction works through flags on the instance and the shared counters
 * behind the `Commands_` calls: the instance is marked and counted here, not unlinked. Since
 * events run script code that may create, destroy or change instances, the order in which flags
 * are set and list links are read matters throughout.
 */
#include "objects/instances/instance_commands.h"

#include "foundation/run/run_state.h"
#include "foundation/text/console.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/command_state.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_iterator.h"
#include "objects/object_type.h"
#include "rooms/active_walk.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/room_create_instance.h"
#include "script/calls/variable_access.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/root_stack.h"
#include "script/structs/method_values.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_array.h"

namespace {

// Accepts null, and guards the casts from `CVObjectBase` to `CInstance` below.
bool IsInstance(const CVObjectBase* object) { return object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE; }

// The rollback session refuses changes to the objects it manages while it holds its lock (during
// draw and destroy events and before its start event).
bool ManagedLockHeld() { return g_Run.ManagedReadOnly > 0; }

// The sequence link is set before PreCreate, so both events can already see it. The struct is
// applied between the events: its members replace values PreCreate gave, and Create can read them.
// `INSTANCE_CREATED` goes on only once Create has returned, so during either event this routine
// has not yet set it.
void RunCreation(CInstance* instance, CVObjectBase* sequenceInstance, CVObjectBase* creationStruct) {
    if (sequenceInstance != nullptr) {
        instance->m_instanceFlags |= INSTANCE_MADE_FOR_SEQUENCE | INSTANCE_IN_SEQUENCE;
        instance->m_sequenceInstance = sequenceInstance;
        // The instance now refers to another collected object, so the collector has to be told of
        // the new reference.
        GC_WriteBarrier(instance, sequenceInstance);
    }
    PerformInstanceEvent(instance, instance, EVENT_PRE_CREATE, 0);
    ApplyCreationStruct(instance, creationStruct);
    PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
    instance->m_instanceFlags |= INSTANCE_CREATED;
}

// True means the error has been reported already, so callers only have to return null.
bool ObjectMissing(int32_t objectIndex) {
    if (Object_Exists(objectIndex)) return false;
    ReportRuntimeError("Creating instance for non-existing object: %d", objectIndex);
    return true;
}

CInstance* CreateOnLayer(int32_t objectIndex, float x, float y, CLayer* layer, CVObjectBase* sequenceInstance,
                         CVObjectBase* creationStruct) {
    CInstance* instance = Room_CreateInstanceOnLayer(Room_Current(), x, y, layer, objectIndex);
    if (instance != nullptr) RunCreation(instance, sequenceInstance, creationStruct);
    return instance;
}

// An instance's destruction with its events: marked as started, its Destroy event, its Clean Up
// event, then marked destroyed and counted.
void DestroyWithEvents(CInstance* instance) {
    // Set before the events run: a Destroy or Clean Up event that destroys its own instance again
    // finds the flag in `Command_InstanceDestroy` and returns, instead of recursing without end.
    instance->m_instanceFlags |= INSTANCE_DESTROY_STARTED;
    PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
    PerformInstanceEvent(instance, instance, EVENT_CLEAN_UP, 0);
    instance->m_instanceFlags |= INSTANCE_DESTROYED;
    Commands_CountDestroyed();
}

// Stores the value first, then handles the one special case, a method bound to the creation
// struct. Methods bound to something else, and values of other kinds, stay as first written.
void WriteMember(CInstance* instance, CVObjectBase* creationStruct, int32_t id, RValue* value) {
    instance->SetVariable(id, ARRAY_INDEX_NONE, value);
    // The slot is read back because a setter may have stored something other than `value`. With no
    // slot of its own under this id, the instance has nothing to rebind.
    RValue* written = Variable_OwnSlot(instance, id);
    if (written == nullptr || RValue_Kind(written) != KIND_OBJECT || written->obj == nullptr ||
        written->obj->m_kind != OBJECT_KIND_METHOD)
        return;
    auto* method = static_cast<CScriptRef*>(written->obj);
    if (RValue_Kind(&method->m_boundSelf) != KIND_OBJECT || method->m_boundSelf.obj != creationStruct) return;
    RValue copy;
    RValue_InitUndefined(&copy);
    Method_CopyBoundTo(&copy, method, instance);
    // Until the second write stores it, the new method is held only by this local, so it is rooted
    // against a collection during that write.
    GCRootScope keep(copy.obj);
    instance->SetVariable(id, ARRAY_INDEX_NONE, &copy);
    // Comes after the copy, which was made from this method while it was still bound to the
    // struct.
    Method_Rebind(method, instance);
}

// The live instances of the current room whose collision area holds the point (precise), each
// handed over in list order; the next is read before the current one is handled, and each is
// looked at as the walk reaches it, so one destroyed or deactivated by an earlier one's events is
// passed over.
template <typename Visit>
void ForEachAtPoint(float x, float y, Visit visit) {
    if (Room_Current() == nullptr) return;
    // On the list's places, so that one taken out of the room at once is passed over too.
    RoomActivePlace place(Room_Current());
    // The step reads the link through `place`, not from `instance`, because the visit may have
    // unlinked that instance or its successor.
    for (CInstance* instance = Room_Current()->m_active.first; instance != nullptr; instance = *place.Next()) {
        *place.Next() = instance->m_roomNext;
        if (!Instance_IsLive(instance)) continue;
        if (instance->CollidesWithPoint(x, y, true)) visit(instance);
    }
}

} // namespace

CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, int32_t depth,
                                       CVObjectBase* sequenceInstance, CVObjectBase* creationStruct) {
    // Tested before the object, so without a room a missing object is not reported.
    if (Room_Current() == nullptr) return nullptr;
    if (ObjectMissing(objectIndex)) return nullptr;
    CInstance* instance = Room_CreateInstanceAtDepth(Room_Current(), x, y, depth, objectIndex);
    if (instance != nullptr) RunCreation(instance, sequenceInstance, creationStruct);
    return instance;
}

CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                       CVObjectBase* sequenceInstance, CVObjectBase* creationStruct) {
    // The object is tested before the layer: when both are wrong, only the missing object is
    // reported.
    if (ObjectMissing(objectIndex)) return nullptr;
    CLayer* layer = Layer_FindById(Room_Current(), layerId);
    if (layer == nullptr) {
        OutputConsole->Output("Specified layer does not exist\n");
        return nullptr;
    }
    return CreateOnLayer(objectIndex, x, y, layer, sequenceInstance, creationStruct);
}

CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, float x, float y, const char* layerName,
                                             CVObjectBase* sequenceInstance, CVObjectBase* creationStruct) {
    if (ObjectMissing(objectIndex)) return nullptr;
    CLayer* layer = Layer_FindByName(Room_Current(), layerName);
    if (layer == nullptr) {
        ReportRuntimeError("instance_create_layer :: specified layer \"%s\" does not exist", layerName);
        return nullptr;
    }
    return CreateOnLayer(objectIndex, x, y, layer, sequenceInstance, creationStruct);
}

// Members live in two stores, and both are copied: inline values, whose index is the variable id,
// then the property map, whose key is the id.
void ApplyCreationStruct(CInstance* instance, CVObjectBase* creationStruct) {
    if (instance == nullptr || creationStruct == nullptr) return;
    // Setters can run code while the members are written, so the struct stays rooted until the
    // last one is done.
    GCRootScope keep(creationStruct);
    if (creationStruct->m_inlineValues != nullptr) {
        for (uint32_t id = 0; id < creationStruct->m_inlineCount; ++id) {
            RValue* value = &creationStruct->m_inlineValues[id];
            // An unset slot is not a member; writing it would overwrite what the instance already
            // holds under that id.
            if (RValue_Kind(value) == KIND_UNSET) continue;
            WriteMember(instance, creationStruct, static_cast<int32_t>(id), value);
        }
    }
    if (creationStruct->m_propertyMap == nullptr) return;
    // The members' ids first: a setter's code could add members to the struct and move the map.
    const int32_t count = creationStruct->m_propertyMap->Count();
    // The array takes four bytes of stack for each member, so 100 members need 400 bytes. An empty
    // map still asks for one element, which keeps the size above zero.
    auto* ids = static_cast<int32_t*>(__builtin_alloca(sizeof(int32_t) * static_cast<size_t>(count > 0 ? count : 1)));
    int32_t n = 0;
    for (const auto& entry : *creationStruct->m_propertyMap)
        if (RValue_Kind(entry.value) != KIND_UNSET && n < count) ids[n++] = entry.key;
    for (int32_t i = 0; i < n; ++i) {
        // Looked up afresh on each pass, since an earlier setter may have moved the map. A member
        // removed meanwhile gives null and is skipped; one added meanwhile is not in `ids` and is
        // not written.
        RValue* value = creationStruct->LookupMapSlot(ids[i]);
        if (value != nullptr) WriteMember(instance, creationStruct, ids[i], value);
    }
}

void Command_InstanceDestroy(CVObjectBase* object) {
    if (!IsInstance(object)) return ReportRuntimeError("not an instance");
    auto* instance = static_cast<CInstance*>(object);
    if ((instance->m_instanceFlags & INSTANCE_DESTROY_STARTED) != 0) return;
    DestroyWithEvents(instance);
}

// Each target is settled in order: passed over, deferred to the rollback session, or destroyed
// now. The iterator advances only after an instance's events have run.
void DestroyInstances(CVObjectBase* self, CVObjectBase* other, int32_t target, bool runDestroyEvent, bool force) {
    CInstanceIterator it;
    it.Init(target, self, other, false);
    for (CVObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current()) {
        // A target can resolve to an object that is not an instance, such as a struct as self; it
        // is skipped without an error.
        if (!IsInstance(o)) continue;
        auto* instance = static_cast<CInstance*>(o);
        const CObject* object = instance->m_objectRecord;
        if (object != nullptr && (object->m_flags & OBJECT_TYPE_MANAGED) != 0 && ManagedLockHeld())
            ReportRuntimeError("Unable to destroy managed object during draw or destroy event and before the rollback "
                               "start event.");
        // One that waits for a rollback session is not passed over: a forced destruction ends it.
        if ((instance->m_instanceFlags & INSTANCE_NOT_DESTROYABLE) != 0) continue;
        if (!force && (instance->m_instanceFlags & INSTANCE_MANAGED) != 0 && Run_IsRollbackActive() != 0) {
            // Only the first request counts and stamps the instance. Asked at frame 120 with the
            // event and again at frame 123 without it, the instance keeps frame 120 and its
            // Destroy event.
            if ((instance->m_instanceFlags & INSTANCE_ROLLBACK_DESTROY_PENDING) == 0) {
                instance->m_instanceFlags |= INSTANCE_ROLLBACK_DESTROY_PENDING;
                Commands_CountDeferred();
                instance->m_deferredDestroyFrame = static_cast<int32_t>(Run_GetCurrentFrame());
                // Records the caller's choice for the later clean-up, clearing the flag explicitly
                // so that an old value cannot survive.
                if (runDestroyEvent)
                    instance->m_instanceFlags |= INSTANCE_DEFERRED_DESTROY_EVENT;
                else
                    instance->m_instanceFlags &= ~INSTANCE_DEFERRED_DESTROY_EVENT;
            }
            continue;
        }
        // A forced destruction ends a rollback destruction still waiting, so that the room's
        // clean-up does not carry it out a second time.
        if ((instance->m_instanceFlags & INSTANCE_ROLLBACK_DESTROY_PENDING) != 0) {
            // Undoes the whole deferral: both flags, the frame stamp and the count that
            // `Commands_CountDeferred` raised.
            instance->m_instanceFlags &= ~(INSTANCE_ROLLBACK_DESTROY_PENDING | INSTANCE_DEFERRED_DESTROY_EVENT);
            instance->m_deferredDestroyFrame = -1;
            Commands_UncountDeferred();
        }
        if (runDestroyEvent) {
            Command_InstanceDestroy(instance);
        } else {
            // Without the Destroy event, the instance is still marked and counted as in
            // `DestroyWithEvents`.
            PerformInstanceEvent(instance, instance, EVENT_CLEAN_UP, 0);
            instance->m_instanceFlags |= INSTANCE_DESTROYED;
            Commands_CountDestroyed();
        }
    }
}

void Command_InstanceChange(CVObjectBase* object, int32_t objectIndex, bool runEvents) {
    if (!Object_Exists(objectIndex))
        return ReportRuntimeError("Asking to change into non-existing object: %d", objectIndex);
    // Changing to the object it already has does nothing, even with `runEvents` set: no events run
    // and no state is reset.
    if (IsInstance(object) && static_cast<CInstance*>(object)->i_objindex == objectIndex) return;
    if (!IsInstance(object)) return ReportRuntimeError("not an instance");
    auto* instance = static_cast<CInstance*>(object);
    if (!runEvents) {
        instance->ChangeObject(objectIndex);
        return;
    }
    // `INSTANCE_DESTROY_STARTED` is tested but not set here. The instance lives on as the new
    // object, and with the flag set a later `Command_InstanceDestroy` would return at once.
    if ((instance->m_instanceFlags & INSTANCE_DESTROY_STARTED) == 0) {
        PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
        PerformInstanceEvent(instance, instance, EVENT_CLEAN_UP, 0);
    }
    // The switch sits between the two pairs of events, so the first pair runs for the old object
    // and the second for the new one.
    instance->ChangeObject(objectIndex);
    PerformInstanceEvent(instance, instance, EVENT_PRE_CREATE, 0);
    PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool runEvents) {
    // Checked once before the walk, so a missing object gives one error rather than one for each
    // instance at the point.
    if (!Object_Exists(objectIndex))
        return ReportRuntimeError("Asking to change into non-existing object: %d", objectIndex);
    ForEachAtPoint(x, y, [&](CInstance* instance) {
        if (instance->i_objindex != objectIndex) Command_InstanceChange(instance, objectIndex, runEvents);
    });
}

void Command_PositionDestroy(float x, float y) {
    // Destroys at once, without the rollback deferral that `DestroyInstances` applies.
    ForEachAtPoint(x, y, [](CInstance* instance) { Command_InstanceDestroy(instance); });
}
