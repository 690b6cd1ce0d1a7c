/*
 * Answers lookups about instances, objects, the room and the current event through one table of
 * function pointers, which a single call installs. Begin builds a CInstanceIterator inside the
 * caller's cursor, and Current and Next work on that same storage, so Begin has to come first.
 * ForEachWith works differently for objects: it gathers live instances on one shared with-list
 * threaded through m_withLink, then takes them off as it visits them.
 */
#include "objects/instances/instance_seam_objects.h"

#include <cstdio>
#include <initializer_list>
#include <new>

#include "objects/events/event_context.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_iterator.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "objects/timelines/timeline.h"
#include "rooms/room.h"
#include "rooms/room_names.h"
#include "script/calls/instance_seam.h"
#include "script/calls/instance_selector.h"

namespace {

// The iterator lives inside the cursor's bytes, so a member that makes it too large or too
// strictly aligned stops the build here.
static_assert(sizeof(CInstanceIterator) <= sizeof(InstanceCursor::bytes), "the cursor holds an iterator");
static_assert(alignof(CInstanceIterator) <= alignof(InstanceCursor), "the cursor holds an iterator");

// The iterator needs no destruction: it holds only pointers and numbers.
CInstanceIterator* IteratorOf(InstanceCursor* cursor) { return std::launder(reinterpret_cast<CInstanceIterator*>(cursor->bytes)); }

void Begin(InstanceCursor* cursor, int32_t target, CVObjectBase* self, CVObjectBase* other, bool includeInactive) {
    auto* iterator = new (cursor->bytes) CInstanceIterator();
    iterator->Init(target, self, other, includeInactive);
}

CVObjectBase* Current(InstanceCursor* cursor) { return IteratorOf(cursor)->Current(); }
void Next(InstanceCursor* cursor) { IteratorOf(cursor)->Next(); }

// Unchecked: the object passed has to be a CInstance.
const CInstance* AsInstance(const CVObjectBase* object) { return static_cast<const CInstance*>(object); }

// The with-list collects the instances of an object once each, in order, without allocating:
// an instance on the object's lists moves to the tail when met again, one met again on the
// pending lists stays where it is.
struct WithList {
    CInstance* head;
    CInstance* tail;
};
WithList g_withList{nullptr, nullptr};

// The instance has to be on the list, for nothing checks it: one with empty links would be taken
// for the sole member, and head and tail would both become null.
void Unlink(CInstance* instance) {
    InstanceLink& link = instance->m_withLink;
    if (link.previous != nullptr)
        link.previous->m_withLink.next = link.next;
    else
        g_withList.head = link.next;
    if (link.next != nullptr)
        link.next->m_withLink.previous = link.previous;
    else
        g_withList.tail = link.previous;
    link = InstanceLink{nullptr, nullptr, nullptr};
}

// Overwrites the whole link, so an instance already listed has to go through Unlink first.
void LinkAtTail(CInstance* instance) {
    instance->m_withLink = InstanceLink{nullptr, g_withList.tail, &g_withList};
    if (g_withList.tail != nullptr)
        g_withList.tail->m_withLink.next = instance;
    else
        g_withList.head = instance;
    g_withList.tail = instance;
}

CVObjectBase* FirstLive(int32_t target) {
    // An id is refused only when Instance_IsGone says so, whereas instances found by the walk
    // below have to pass Instance_IsLive.
    if (target >= SELECTOR_FIRST_INSTANCE_ID) {
        CInstance* instance = Instance_FindById(target);
        return instance != nullptr && !Instance_IsGone(instance) ? instance : nullptr;
    }
    // The other negative selectors give null; the iterator below gets no self or other to answer
    // them with.
    if (target != SELECTOR_ALL && target < 0) return nullptr;
    CInstanceIterator iterator;
    iterator.Init(target, nullptr, nullptr, false);
    for (CVObjectBase* object = iterator.Current(); object != nullptr; iterator.Next(), object = iterator.Current())
        if (Instance_IsLive(AsInstance(object))) return object;
    return nullptr;
}

void ForEachWith(int32_t target, InstanceVisitor visit, void* context) {
    if (target == SELECTOR_ALL) {
        // The next link is read after the visit returns, so a visit must leave this instance's
        // m_roomNext usable.
        for (CInstance* instance = Room_Current() != nullptr ? Room_Current()->m_active.first : nullptr; instance != nullptr;
             instance = instance->m_roomNext)
            if (Instance_IsLive(instance)) visit(context, instance);
        return;
    }
    const CObject* object = Object_Find(target);
    if (target < 0 || object == nullptr) return;
    for (auto* node = object->m_allInstances.First(); node != nullptr; node = node->next) {
        if (!Instance_IsLive(node->item)) continue;
        // Meeting A, B, A here leaves B, A; the pending loop below would leave A, B.
        if (node->item->m_withLink.list == &g_withList) Unlink(node->item);
        LinkAtTail(node->item);
    }
    for (const List<CInstance*>* pending : {&Run_PendingObjectChanges(), &Run_PendingActivations()}) {
        for (CInstance* instance : *pending)
            if (Instance_IsLive(instance) && Instance_IsOfObject(instance, target) &&
                instance->m_withLink.list != &g_withList)
                LinkAtTail(instance);
    }
    // The list is emptied before any visit: a visit may run nothing that collects again, but the
    // links must not outlive this call.
    while (g_withList.head != nullptr) {
        // Each instance leaves the list just before its own visit while the later ones are still
        // linked, so a visit that collected an object's instances would add to and drain this same
        // list.
        CInstance* instance = g_withList.head;
        Unlink(instance);
        visit(context, instance);
    }
}

CVObjectBase* FindById(int32_t id) { return Instance_FindById(id); }

// The bits are independent: an instance can be managed itself, have a managed object type, or
// both, and one without an object record simply lacks the type bit.
uint32_t StateOf(const CVObjectBase* object) {
    const CInstance* instance = AsInstance(object);
    const uint32_t flags = instance->m_instanceFlags;
    uint32_t state = 0;
    if (Instance_IsGone(instance)) state |= INSTANCE_STATE_GONE;
    if ((flags & INSTANCE_DEACTIVATED) != 0) state |= INSTANCE_STATE_INACTIVE;
    if ((flags & INSTANCE_MANAGED) != 0) state |= INSTANCE_STATE_MANAGED;
    if (instance->m_objectRecord != nullptr && (instance->m_objectRecord->m_flags & OBJECT_TYPE_MANAGED) != 0)
        state |= INSTANCE_STATE_TYPE_MANAGED;
    return state;
}

int32_t IdOf(const CVObjectBase* object) { return AsInstance(object)->i_id; }
int32_t ObjectIndexOf(const CVObjectBase* object) { return AsInstance(object)->i_objindex; }
bool IsOfObject(const CVObjectBase* object, int32_t objectIndex) { return Instance_IsOfObject(AsInstance(object), objectIndex); }

const char* TypeNameOf(const CVObjectBase* object) {
    const CObject* type = AsInstance(object)->m_objectRecord;
    return type != nullptr ? type->m_name : nullptr;
}

const char* ObjectRecordName(int32_t objectIndex) {
    const CObject* object = Object_Find(objectIndex);
    return object != nullptr ? object->m_name : nullptr;
}

// -1 tells a missing room from an empty one, which gives 0.
int32_t RoomInstanceCount() { return Room_Current() != nullptr ? Room_Current()->m_active.count : -1; }

int32_t CurrentAction() { return CurrentEvent.action; }

// The event type decides how number and object are read: for a timeline they are the time step and
// the timeline, in the default case they go to EventName and Object_GetName. snprintf cuts text
// longer than `bytes` and, unless `bytes` is 0, still ends it with a null.
void FormatErrorHead(char* head, size_t bytes, const char* message, int32_t action) {
    switch (CurrentEvent.type) {
    case EVENT_TYPE_ROOM_CREATION:
        std::snprintf(head, bytes, "FATAL ERROR in Room Creation Code for room %s\n\n\n%s\n",
                      Room_GetName(Room_CurrentIndex()), message);
        break;
    case EVENT_TYPE_TIMELINE:
        std::snprintf(head, bytes, "ERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", action,
                      CurrentEvent.number, TimeLine_GetName(CurrentEvent.object), message);
        break;
    case EVENT_TYPE_SHADER:
        std::snprintf(head, bytes, "FATAL ERROR in %s Shader compilation\n\nShaderName: %s\n\n\n%s\n",
                      CurrentEvent.fragmentShader ? "Fragment" : "Vertex",
                      CurrentEvent.shaderName != nullptr ? CurrentEvent.shaderName : "", message);
        break;
    default:
        std::snprintf(head, bytes, "ERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", action,
                      EventName(CurrentEvent.type, CurrentEvent.number), Object_GetName(CurrentEvent.object),
                      message);
        break;
    }
}

// The entries are matched by position, so their order has to follow InstanceSeam's members.
constexpr InstanceSeam kObjectsSeam = {
    Begin,        Current,     Next,       FirstLive,      ForEachWith,    FindById,          StateOf,           IdOf,
    ObjectIndexOf, IsOfObject, TypeNameOf, Object_GetName, ObjectRecordName, RoomInstanceCount, CurrentAction,
    FormatErrorHead,
};

} // namespace

void Objects_InstallInstanceSeam() { InstanceSeam_Install(&kObjectsSeam); }
