#include "objects/object_preparation.h"

#include <utility>
#include <vector>

#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "objects/object_type.h"
#include "script/package/load_error.h"

// A package may chain thousands of objects one below the other: every walk here is a loop with
// its own stack, and each object is visited a bounded number of times, so that neither the
// native stack nor the time taken grows with the depth of the hierarchy times its size.

namespace {

constexpr int32_t kHighestParentIndex = 99999;

CObject* ParentRecord(int32_t parentIndex) {
    return parentIndex >= 0 && parentIndex <= kHighestParentIndex ? Object_Find(parentIndex) : nullptr;
}

// Per object index, whether a walk has dealt with it already.
class Visited {
public:
    Visited() : m_marks(static_cast<size_t>(Object_Count()), 0) {}
    uint8_t& operator[](const CObject* object) { return m_marks[static_cast<size_t>(object->m_objectIndex)]; }

private:
    std::vector<uint8_t> m_marks;
};

// The first object found standing in a parent cycle, or null. Each object is walked once: a walk
// up stops at an object already finished, and meeting one still on the walk is a cycle.
CObject* FindParentCycle() {
    enum : uint8_t { kNew = 0, kOnWalk = 1, kDone = 2 };
    Visited state;
    CObject* found = nullptr;
    std::vector<CObject*> walk;
    Object_ForEach([&](CObject* object) {
        if (found != nullptr) return;
        for (CObject* p = object; p != nullptr && state[p] != kDone; p = p->m_parent) {
            if (state[p] == kOnWalk) {
                found = p;
                return;
            }
            state[p] = kOnWalk;
            walk.push_back(p);
        }
        for (CObject* p : walk) state[p] = kDone;
        walk.clear();
    });
    return found;
}

void Unlink() {
    Object_ForEach([](CObject* object) {
        object->m_parent = nullptr;
        object->m_children.Clear();
    });
}

// Visits every object after its parent.
template <typename F>
void ForEachParentFirst(F&& visit) {
    Visited done;
    std::vector<CObject*> chain;
    Object_ForEach([&](CObject* object) {
        for (CObject* p = object; p != nullptr && !done[p]; p = p->m_parent) chain.push_back(p);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            done[*it] = 1;
            visit(*it);
        }
        chain.clear();
    });
}

// For each child C of `named` (and so on down) the object lacks an entry for, the entry
// (collision, C) names `event`; a child it has its own entry for is not descended into.
void AddCollisionEventForDescendants(CObject* object, CEvent* event, const CObject* named) {
    std::vector<const CObject*> pending{named};
    while (!pending.empty()) {
        const CObject* next = pending.back();
        pending.pop_back();
        for (const auto& child : next->m_children) {
            const uint64_t key = EventKey(EVENT_COLLISION, child.key);
            if (object->m_events.Find(key) != nullptr) continue;
            object->m_events.Insert(key, event);
            pending.push_back(child.value);
        }
    }
}

// Resolves one object's collision events once its parent's are: an event with an object that has
// children also serves each child (and so on down) the object has no event of its own for, the
// parent's events with objects that exist fill the ones still missing, and the object is marked
// resolved.
void ResolveOne(CObject* object) {
    std::vector<std::pair<CEvent*, const CObject*>> noted;
    for (const auto& entry : object->m_events) {
        if (EventKey_Type(entry.key) != EVENT_COLLISION) continue;
        const CObject* named = Object_Find(EventKey_Subtype(entry.key));
        if (named != nullptr && named->m_children.Count() > 0) noted.emplace_back(entry.value, named);
    }
    for (auto [event, named] : noted) AddCollisionEventForDescendants(object, event, named);
    if (object->m_parent != nullptr) {
        for (const auto& entry : object->m_parent->m_events) {
            if (EventKey_Type(entry.key) != EVENT_COLLISION) continue;
            if (Object_Exists(EventKey_Subtype(entry.key)) && object->m_events.Find(entry.key) == nullptr)
                object->m_events.Insert(entry.key, entry.value);
        }
    }
    object->m_flags |= OBJECT_TYPE_COLLISIONS_RESOLVED;
}

void CopyMissing(CObject* object, const CObject* from) {
    for (const auto& entry : from->m_events)
        if (object->m_events.Find(entry.key) == nullptr) object->m_events.Insert(entry.key, entry.value);
    Object_NoteEventTablesChanged();
}

} // namespace

void CObject::InheritEventsFromParent() {
    int32_t steps = Object_Count();
    for (const CObject* ancestor = Object_Find(m_parentIndex); ancestor != nullptr && steps-- > 0;
         ancestor = Object_Find(ancestor->m_parentIndex))
        CopyMissing(this, ancestor);
    Object_NoteEventTablesChanged();
}

void CObject::ResolveCollisionEvents() {
    std::vector<CObject*> chain;
    for (CObject* p = this; p != nullptr && (p->m_flags & OBJECT_TYPE_COLLISIONS_RESOLVED) == 0; p = p->m_parent)
        chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) ResolveOne(*it);
    Object_NoteEventTablesChanged();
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
    // A parent's table is complete before its children copy it, so each copies one table: the
    // nearest ancestor's event still wins.
    ForEachParentFirst([](CObject* object) {
        if (object->m_parent != nullptr)
            CopyMissing(object, object->m_parent);
        else
            object->InheritEventsFromParent();
    });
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
            old->m_allInstances.RemoveItem(node->item);
        for (CObject* now = parent; now != nullptr; now = now->m_parent) now->m_allInstances.Add(node->item);
    }
    if (object->m_parent != nullptr) object->m_parent->m_children.Delete(object->m_objectIndex);
    object->m_parentIndex = parentIndex;
    object->m_parent = parent;
    if (parent != nullptr) parent->m_children.Insert(object->m_objectIndex, object);
    // The object and its descendants, parents before children, take their ancestors' events anew.
    std::vector<CObject*> family{object};
    for (size_t i = 0; i < family.size(); ++i)
        for (const auto& child : family[i]->m_children) family.push_back(child.value);
    for (CObject* member : family) {
        member->RemoveInheritedEvents();
        if (member->m_parent != nullptr)
            CopyMissing(member, member->m_parent);
        else
            member->InheritEventsFromParent();
    }
    return true;
}
