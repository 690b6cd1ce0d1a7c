#include "objects/object_preparation.h"

#include <vector>

#include "foundation/console.h"
#include "foundation/timing.h"
#include "objects/object_type.h"
#include "script/package/load_error.h"

namespace {

constexpr int32_t kHighestParentIndex = 99999;

CObject* ParentRecord(int32_t parentIndex) {
    return parentIndex >= 0 && parentIndex <= kHighestParentIndex ? Object_Find(parentIndex) : nullptr;
}

// The first object that stands in a parent cycle, or null.
CObject* FindParentCycle() {
    CObject* found = nullptr;
    const int32_t limit = Object_Count();
    Object_ForEach([&](CObject* object) {
        if (found != nullptr) return;
        int32_t steps = 0;
        for (CObject* p = object->m_parent; p != nullptr && found == nullptr; p = p->m_parent)
            if (p == object || ++steps > limit) found = object;
    });
    return found;
}

void Unlink() {
    Object_ForEach([](CObject* object) {
        object->m_parent = nullptr;
        object->m_children.Clear();
    });
}

// For each child C of `named` (and so on down) the object lacks an entry for, the entry
// (collision, C) names `event`; a child it has its own entry for is not descended into.
void AddCollisionEventForDescendants(CObject* object, CEvent* event, const CObject* named) {
    for (const auto& child : named->m_children) {
        const uint64_t key = EventKey(EVENT_COLLISION, child.key);
        if (object->m_events.Find(key) != nullptr) continue;
        object->m_events.Insert(key, event);
        AddCollisionEventForDescendants(object, event, child.value);
    }
}

// The object and its descendants, parents before children.
void CollectFamily(CObject* object, std::vector<CObject*>* family) {
    family->push_back(object);
    for (const auto& child : object->m_children) CollectFamily(child.value, family);
}

} // namespace

void CObject::InheritEventsFromParent() {
    int32_t steps = Object_Count();
    for (const CObject* ancestor = Object_Find(m_parentIndex); ancestor != nullptr && steps-- > 0;
         ancestor = Object_Find(ancestor->m_parentIndex)) {
        for (const auto& entry : ancestor->m_events)
            if (m_events.Find(entry.key) == nullptr) m_events.Insert(entry.key, entry.value);
    }
}

void CObject::ResolveCollisionEvents() {
    if ((m_flags & OBJECT_TYPE_COLLISIONS_RESOLVED) != 0) return;
    // Set first: the walk up resolves parents, never back down.
    m_flags |= OBJECT_TYPE_COLLISIONS_RESOLVED;
    if (m_parent != nullptr) m_parent->ResolveCollisionEvents();
    std::vector<std::pair<CEvent*, const CObject*>> noted;
    for (const auto& entry : m_events) {
        if (EventKey_Type(entry.key) != EVENT_COLLISION) continue;
        const CObject* named = Object_Find(EventKey_Subtype(entry.key));
        if (named != nullptr && named->m_children.Count() > 0) noted.emplace_back(entry.value, named);
    }
    for (auto [event, named] : noted) AddCollisionEventForDescendants(this, event, named);
    if (m_parent == nullptr) return;
    for (const auto& entry : m_parent->m_events) {
        if (EventKey_Type(entry.key) != EVENT_COLLISION) continue;
        if (Object_Exists(EventKey_Subtype(entry.key)) && m_events.Find(entry.key) == nullptr)
            m_events.Insert(entry.key, entry.value);
    }
}

bool Object_LinkAndInherit() {
    Object_ForEach([](CObject* object) {
        CObject* parent = ParentRecord(object->m_parentIndex);
        if (parent == nullptr) return;
        object->m_parent = parent;
        parent->m_children.Insert(object->m_objectIndex, object);
    });
    // Every walk up the parents (inheritance, instance lists) would never end.
    if (CObject* looped = FindParentCycle()) {
        Game_ReportLoadError("Damaged game package: the OBJT chunk's parent index of object %d (%d) makes a cycle in "
                             "the parent relation\n",
                             looped->m_objectIndex, looped->m_parentIndex);
        Unlink();
        return false;
    }
    const int64_t start = Timing_Time();
    Object_ForEach([](CObject* object) { object->InheritEventsFromParent(); });
    Object_ForEach([](CObject* object) { object->ResolveCollisionEvents(); });
    ErrorConsole->Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(Timing_Time() - start));
    return true;
}

bool Object_Prepare() {
    DebugConsole->Output("Preparing %d objects:\n", Object_Count());
    return true;
}

bool Object_SetParent(CObject* object, int32_t parentIndex) {
    CObject* parent = ParentRecord(parentIndex);
    if (parent == object || (parent != nullptr && parent->HasAncestor(object->m_objectIndex))) return false;
    for (auto* node = object->m_allInstances.First(); node != nullptr; node = node->next) {
        for (CObject* old = object->m_parent; old != nullptr; old = old->m_parent)
            if (auto* held = old->m_allInstances.Find(node->item)) old->m_allInstances.Remove(held);
        for (CObject* now = parent; now != nullptr; now = now->m_parent) now->m_allInstances.Add(node->item);
    }
    if (object->m_parent != nullptr) object->m_parent->m_children.Delete(object->m_objectIndex);
    object->m_parentIndex = parentIndex;
    object->m_parent = parent;
    if (parent != nullptr) parent->m_children.Insert(object->m_objectIndex, object);
    std::vector<CObject*> family;
    CollectFamily(object, &family);
    for (CObject* member : family) {
        member->RemoveInheritedEvents();
        member->InheritEventsFromParent();
    }
    return true;
}
