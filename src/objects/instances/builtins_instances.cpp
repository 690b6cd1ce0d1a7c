/*
 * Turns script calls on instances into work on the current room: routines read their arguments,
 * then hand the job to a command function or walk the room's lists themselves. Activation state is
 * spread over an instance flag, the room's active and deactivated lists and the run's list of
 * pending activations, so the list an instance sits on does not tell by itself whether it is
 * active. The snapshot helpers combine these sources, and loops over a snapshot test an instance
 * again before changing it. The two region calls share one rectangle type and use an argument to
 * choose which side of it they act on.
 */
#include "objects/instances/builtins_instances.h"

#include <vector>

#include "data/ds/containers/ds_list.h"
#include "foundation/run/run_state.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/collision_queries.h"
#include "objects/collision/collision_tree.h"
#include "objects/collision/query_into_list.h"
#include "objects/events/event_dispatch.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "objects/instances/instance_iterator.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/instance_selector.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr uint64_t kRefMarker = 0x7FF8000000000000ull;

// Deactivated by a script and not on its way out.
bool DeactivatedAndLive(const CInstance* instance) {
    // The flag decides, not the list: an instance can carry it while still linked in the active
    // list.
    return (instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0 && !Instance_IsGone(instance);
}

// The creation struct of a fifth argument: a struct, or the error and none.
CVObjectBase* CreationStruct(int32_t argc, RValue* args) {
    if (argc < 5) return nullptr;
    if (RValue_Kind(&args[4]) == KIND_OBJECT) return args[4].obj;
    ReportRuntimeError("argument 5 needs to be a struct");
    return nullptr;
}

// The live instances of the current room, active first, in list order; then, while activations
// are pending, the live ones of the deactivated list (they may be coming back this phase).
std::vector<CInstance*> ActiveSnapshot() {
    std::vector<CInstance*> snapshot;
    if (Room_Current() == nullptr) return snapshot;
    for (CInstance* i = Room_Current()->m_active.first; i != nullptr; i = i->m_roomNext)
        if (Instance_IsLive(i)) snapshot.push_back(i);
    if (Run_PendingActivations().Count() > 0)
        for (CInstance* i = Room_Current()->m_inactive.first; i != nullptr; i = i->m_roomNext)
            if (Instance_IsLive(i)) snapshot.push_back(i);
    return snapshot;
}

// The deactivated, live instances: those deactivated this phase and still in the active list
// first (only while activations are pending), then the deactivated list.
std::vector<CInstance*> DeactivatedSnapshot() {
    std::vector<CInstance*> snapshot;
    if (Room_Current() == nullptr) return snapshot;
    if (Run_PendingActivations().Count() > 0)
        for (CInstance* i = Room_Current()->m_active.first; i != nullptr; i = i->m_roomNext)
            if (DeactivatedAndLive(i)) snapshot.push_back(i);
    for (CInstance* i = Room_Current()->m_inactive.first; i != nullptr; i = i->m_roomNext)
        if (DeactivatedAndLive(i)) snapshot.push_back(i);
    return snapshot;
}

// Puts a deactivated instance on its way back, as instance_activate_all does.
void QueueActivation(CInstance* instance) {
    // The pending list is searched first so that this call adds no second entry for an instance
    // already waiting. The search is linear, so activating many instances at once makes one pass
    // over the pending list for each of them.
    List<CInstance*>& pending = Run_PendingActivations();
    bool listed = false;
    for (CInstance* p : pending)
        if (p == instance) listed = true;
    if (!listed) pending.Add(instance);
    instance->SetDeactivated(false);
}

void ActivateIfDeactivated(CInstance* instance) {
    // Accepts null, which lets callers pass the result of a failed lookup straight in. An instance
    // without the deactivated flag is left alone.
    if (instance == nullptr || Instance_IsGone(instance)) return;
    if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0) instance->Activate();
}

// notme: the caller stays active when it is present and not on its way out.
void KeepCaller(CVObjectBase* self) {
    CInstance* caller = Instance_From(self);
    // Must run after the loop that deactivates: the caller is treated there like any other
    // instance and is brought back here.
    if (caller != nullptr && !Instance_IsGone(caller)) caller->Activate();
}

// Self's or other's id for -1 and -2 (noone when there is none); other targets as they stand.
int32_t ResolveTarget(int32_t target, CVObjectBase* self, CVObjectBase* other) {
    if (target != SELECTOR_SELF && target != SELECTOR_OTHER) return target;
    // Instance_From may give null, as self or other need not be an instance; the target then
    // becomes noone.
    const CInstance* instance = Instance_From(target == SELECTOR_SELF ? self : other);
    return instance != nullptr ? instance->i_id : SELECTOR_NOONE;
}

void SetFoundId(RValue* result, const CInstance* instance) {
    RValue_SetReal(result, instance != nullptr ? instance->i_id : SELECTOR_NOONE);
}

// The rectangle of the region built-ins, from a corner and a size; an instance is outside it when
// it lies entirely beyond one of its edges (touching is inside).
struct Region {
    float left, top, right, bottom;

    static Region FromArguments(const RValue* args) {
        const float left = ArgGetFloat(args, 0), top = ArgGetFloat(args, 1);
        // Arguments 2 and 3 are a width and a height, turned into edges here: (100, 50, 200, 100)
        // becomes left 100, top 50, right 300, bottom 150.
        return Region{left, top, left + ArgGetFloat(args, 2), top + ArgGetFloat(args, 3)};
    }
    bool BoxOutside(const CInstance* instance) const {
        const float* box = instance->i_bbox;
        // The box is indexed as left, top, right, bottom. The comparisons are strict: with right
        // at 300, a box starting at 300 still counts as inside and one starting at 301 is outside.
        return box[1] > bottom || top > box[3] || box[0] > right || left > box[2];
    }
    bool PointOutside(const CInstance* instance) const {
        return instance->i_y > bottom || top > instance->i_y || instance->i_x > right || instance->i_x < left;
    }
};

} // namespace

void RValue_SetInstanceRef(RValue* value, int32_t id) {
    RValue_SetUndefined(value);
    // The cast to 32 unsigned bits stops a negative id from being sign-extended over the marker.
    // Id -4 is stored as 0x7FF80000FFFFFFFC, and id 100001 as 0x7FF80000000186A1.
    value->i64 = static_cast<int64_t>(kRefMarker | static_cast<uint32_t>(id));
    value->flags = 0;
    value->kind = KIND_REF;
}

BUILTIN(F_InstanceCreateDepth, 4) {
    CVObjectBase* creationStruct = CreationStruct(argc, args);
    const int32_t depth = ArgGetInt32(args, 2);
    const float y = ArgGetFloat(args, 1);
    const float x = ArgGetFloat(args, 0);
    const int32_t objectIndex = ArgGetInt32(args, 3);
    CInstance* instance = Command_InstanceCreateDepth(objectIndex, x, y, depth, nullptr, creationStruct);
    RValue_SetInstanceRef(result, instance != nullptr ? instance->i_id : -1);
}

BUILTIN(F_InstanceCreateLayer, 4) {
    CVObjectBase* creationStruct = CreationStruct(argc, args);
    const float x = ArgGetFloat(args, 0);
    const float y = ArgGetFloat(args, 1);
    const int32_t objectIndex = ArgGetInt32(args, 3);
    // The kind of the third argument picks the lookup: a string is taken as a layer's name,
    // anything else is read as a number.
    CInstance* instance =
        RValue_Kind(&args[2]) == KIND_STRING
            ? Command_InstanceCreateLayerByName(objectIndex, x, y, ArgGetString(args, 2), nullptr, creationStruct)
            : Command_InstanceCreateLayer(objectIndex, x, y, ArgGetInt32(args, 2), nullptr, creationStruct);
    RValue_SetInstanceRef(result, instance != nullptr ? instance->i_id : SELECTOR_NOONE);
}

BUILTIN(F_InstanceCopy, 1) {
    if (Room_Current() == nullptr) return RValue_SetReal(result, -1);
    CInstance* source = Instance_From(self);
    if (source == nullptr) return RValue_SetRealAndReport(result, -1, "not an instance");
    const bool performEvents = ArgGetBool(args, 0);
    // Created without linking, so the constructor does not put it on its object's lists; the state
    // of the source is copied over it first.
    auto* copy = new CInstance(source->i_x, source->i_y, Instance_NextId(), source->i_objindex, false);
    // The fresh id is saved because the whole-state copy below may overwrite it. It has to be back
    // in place before the room takes the instance, since the id map is keyed by it.
    const int32_t id = copy->i_id;
    copy->CopyFrom(source, true);
    copy->i_id = id;
    // The copy is on none of the lists the source may be on (a layer, the collision tree, a
    // pending change of object, the deactivated list): it joins the room as a new instance.
    copy->m_instanceFlags &= ~(INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE | INSTANCE_OBJECT_CHANGE_PENDING |
                               INSTANCE_IN_INACTIVE_LIST);
    Room_Current()->AddInstance(copy);
    Layer_PlaceInstance(Room_Current(), copy);
    CollisionTree_Insert(copy);
    // The events run last, when the copy is already in the room, placed on a layer and entered in
    // the collision tree, so their code can find it like any other instance. The created flag
    // follows only after both have run.
    if (performEvents) {
        PerformInstanceEvent(copy, copy, EVENT_PRE_CREATE, 0);
        PerformInstanceEvent(copy, copy, EVENT_CREATE, 0);
        copy->m_instanceFlags |= INSTANCE_CREATED;
    }
    RValue_SetReal(result, id);
}

BUILTIN(F_InstanceChange, 2) {
    const int32_t objectIndex = ArgGetInt32(args, 0);
    const bool performEvents = ArgGetBool(args, 1);
    const CInstance* instance = Instance_From(self);
    if (instance != nullptr && instance->m_objectRecord != nullptr &&
        (instance->m_objectRecord->m_flags & OBJECT_TYPE_MANAGED) != 0 && g_Run.ManagedReadOnly > 0)
        ReportRuntimeError("Unable to change managed object during draw or destroy event and before the rollback start "
                           "event.");
    Command_InstanceChange(self, objectIndex, performEvents);
}

BUILTIN(F_InstanceDestroy, 0) {
    // With no arguments the target is self and the destroy event runs; a second argument can
    // suppress the event.
    const int32_t target = argc >= 1 ? ArgGetInt32(args, 0) : -1;
    const bool runDestroyEvent = argc >= 2 ? ArgGetBool(args, 1) : true;
    DestroyInstances(self, other, target, runDestroyEvent, false);
}

BUILTIN(F_InstanceExists, 1) {
    CInstanceIterator it;
    it.Init(ArgGetInt32(args, 0), self, other, false);
    // One live match is enough, so the walk stops at the first. Targets that are not instances, or
    // instances no longer live, are passed over.
    for (CVObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current())
        if (Instance_LiveFrom(o) != nullptr) return RValue_SetReal(result, 1);
    RValue_SetReal(result, 0);
}

BUILTIN(F_InstanceFind, 2) {
    const int32_t target = ArgGetInt32(args, 0);
    int32_t n = ArgGetInt32(args, 1);
    // The answer is set to noone beforehand, so a negative position and a walk that runs out both
    // return it.
    RValue_SetReal(result, SELECTOR_NOONE);
    if (n < 0) return;
    CInstanceIterator it;
    it.Init(target, self, other, false);
    for (CVObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current()) {
        CInstance* instance = Instance_LiveFrom(o);
        if (instance == nullptr) continue;
        // Only live instances use up a position. With n = 1 and the matches live A, dead B, live
        // C, A lowers n to 0, B is skipped and C is returned.
        if (n-- == 0) return RValue_SetReal(result, instance->i_id);
    }
}

BUILTIN(F_InstanceIdGet, 1) {
    const int32_t n = ArgGetInt32(args, 0);
    RValue_SetReal(result, SELECTOR_NOONE);
    // Positions start at 0 and count entries of the active list as linked, without the live test
    // that F_InstanceFind applies.
    if (Room_Current() == nullptr || n < 0 || n >= Room_Current()->m_active.count) return;
    CInstance* instance = Room_Current()->m_active.first;
    for (int32_t i = 0; i < n && instance != nullptr; ++i) instance = instance->m_roomNext;
    if (instance != nullptr) RValue_SetReal(result, instance->i_id);
}

BUILTIN(F_InstanceDeactivateAll, 1) {
    const bool notMe = ArgGetBool(args, 0);
    // The room's list is fully read before the first instance is changed; the live test is
    // repeated because the snapshot may be out of date by the time an entry is reached.
    for (CInstance* instance : ActiveSnapshot())
        if (Instance_IsLive(instance)) instance->Deactivate();
    if (notMe) KeepCaller(self);
}

BUILTIN(F_InstanceDeactivateObject, 1) {
    CInstanceIterator it;
    it.Init(ArgGetInt32(args, 0), self, other, false);
    for (CVObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current())
        if (CInstance* instance = Instance_LiveFrom(o)) instance->Deactivate();
}

BUILTIN(F_InstanceActivateAll, 0) {
    for (CInstance* instance : DeactivatedSnapshot())
        if (DeactivatedAndLive(instance)) QueueActivation(instance);
}

BUILTIN(F_InstanceActivateObject, 1) {
    const int32_t target = ArgGetInt32(args, 0);
    // Self, other and all are settled first. Of what remains, large values are instance ids, other
    // negative ones do nothing, and the rest are object indices.
    switch (target) {
    case SELECTOR_SELF:
        return ActivateIfDeactivated(Instance_From(self));
    case SELECTOR_OTHER:
        return ActivateIfDeactivated(Instance_From(other));
    case SELECTOR_ALL:
        for (CInstance* instance : DeactivatedSnapshot())
            if (DeactivatedAndLive(instance)) instance->Activate();
        return;
    default:
        break;
    }
    // An unknown id gives null here, which the helper ignores.
    if (target >= SELECTOR_FIRST_INSTANCE_ID) return ActivateIfDeactivated(Instance_FindById(target));
    if (target < 0) return;
    // The ancestor test means that naming a parent object also activates instances of its
    // descendants.
    for (CInstance* instance : DeactivatedSnapshot())
        if (DeactivatedAndLive(instance) && Instance_IsOfObject(instance, target)) instance->Activate();
}

BUILTIN(F_InstanceNumber, 1) {
    const int32_t target = ArgGetInt32(args, 0);
    // Self and other stand for a single object, so their count can only be 1 or 0; other targets
    // are counted by the command.
    if (target == SELECTOR_SELF || target == SELECTOR_OTHER)
        return RValue_SetReal(result,
                              Instance_LiveFrom(target == SELECTOR_SELF ? self : other) != nullptr ? 1 : 0);
    RValue_SetReal(result, Command_InstanceNumber(target));
}

BUILTIN(F_InstancePosition, 3) {
    SetFoundId(result, Command_InstancePosition(ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetInt32(args, 2), nullptr));
}

BUILTIN(F_InstancePositionList, 5) {
    const int32_t listIndex = ArgGetInt32(args, 3);
    const float x = ArgGetFloat(args, 0), y = ArgGetFloat(args, 1);
    const int32_t target = ArgGetInt32(args, 2);
    // The callback captures these locals by reference, so it must be run before this routine
    // returns and must not be kept.
    QueryIntoList(result, listIndex, x, y, ArgGetBool(args, 4),
                  [&](CDS_List* collector) { Command_InstancePosition(x, y, target, collector); });
}

BUILTIN(F_InstanceNearest, 3) {
    SetFoundId(result, Command_InstanceNearest(ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetInt32(args, 2)));
}

BUILTIN(F_InstanceFurthest, 3) {
    SetFoundId(result, Command_InstanceFurthest(ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetInt32(args, 2)));
}

BUILTIN(F_InstancePlace, 3) {
    SetFoundId(result,
             Command_InstancePlace(self, ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetInt32(args, 2), nullptr));
}

BUILTIN(F_InstancePlaceList, 5) {
    const int32_t listIndex = ArgGetInt32(args, 3);
    const float x = ArgGetFloat(args, 0), y = ArgGetFloat(args, 1);
    const int32_t target = ArgGetInt32(args, 2);
    QueryIntoList(result, listIndex, x, y, ArgGetBool(args, 4),
                  [&](CDS_List* collector) { Command_InstancePlace(self, x, y, target, collector); });
}

BUILTIN(F_InstanceDeactivateRegion, 6) {
    const Region region = Region::FromArguments(args);
    const bool inside = ArgGetBool(args, 4);
    const bool notMe = ArgGetBool(args, 5);
    if (Room_Current() != nullptr) {
        // Instances activated this step still sit in the deactivated list; they count as active.
        const bool activationsPending = Run_PendingActivations().Count() > 0;
        auto visit = [&](CInstance* first) {
            // The next link is read after Deactivate, so this walk relies on deactivation leaving
            // the instance linked in its list for the moment.
            for (CInstance* instance = first; instance != nullptr; instance = instance->m_roomNext) {
                if (!Instance_IsLive(instance)) continue;
                // The box may be out of date after a move, so it is refreshed before it is
                // compared.
                Instance_UpdateBoundingBox(instance);
                // With inside true, an instance that is not outside differs from the flag and is
                // deactivated; with inside false, those outside are. F_InstanceActivateRegion
                // chooses its side in the same way.
                if (region.BoxOutside(instance) != inside) instance->Deactivate();
            }
        };
        visit(Room_Current()->m_active.first);
        // Whether this second walk happens was settled before the first one, so deactivations made
        // there cannot change it.
        if (activationsPending) visit(Room_Current()->m_inactive.first);
    }
    if (notMe) KeepCaller(self);
}

BUILTIN(F_InstanceActivateRegion, 5) {
    const Region region = Region::FromArguments(args);
    const bool inside = ArgGetBool(args, 4);
    for (CInstance* instance : DeactivatedSnapshot()) {
        bool outside;
        // Without a shape sprite the instance's position is tested instead of its bounding box.
        if (Instance_ShapeSprite(instance) != nullptr) {
            Instance_UpdateBoundingBox(instance);
            outside = region.BoxOutside(instance);
        } else {
            outside = region.PointOutside(instance);
        }
        if (outside != inside && DeactivatedAndLive(instance)) instance->Activate();
    }
}

BUILTIN(F_PositionEmpty, 2) {
    RValue_SetReal(
        result, Command_InstanceAtPosition(ArgGetFloat(args, 0), ArgGetFloat(args, 1), SELECTOR_ALL) ? 0 : 1);
}

BUILTIN(F_PositionMeeting, 3) {
    const float x = ArgGetFloat(args, 0), y = ArgGetFloat(args, 1);
    // The command below receives no caller, so self and other have to be turned into an id here.
    const int32_t target = ResolveTarget(ArgGetInt32(args, 2), self, other);
    RValue_SetBool(result, Command_PositionMeeting(x, y, target));
}

BUILTIN(F_PositionDestroy, 2) { Command_PositionDestroy(ArgGetFloat(args, 0), ArgGetFloat(args, 1)); }

BUILTIN(F_PositionChange, 4) {
    Command_PositionChange(ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetInt32(args, 2), ArgGetBool(args, 3));
}
