/*
 * Walks the instances a target names as a small state machine: Init picks the first mode, Current
 * returns what that mode's cursor points at, and Next moves the cursor one place. For objects,
 * Current also skips entries that do not match and carries the walk from one pending list to the
 * next, so it has side effects and belongs after each Next. The pending lists are fetched anew at
 * each call and walked by index, while the object and room lists are followed by their links.
 */
#include "objects/instances/instance_iterator.h"

#include <algorithm>

#include "objects/instances/instance.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/calls/instance_selector.h"
#include "script/gc/global_object.h"

// Starts from a fresh iterator, whose mode is kDone, so a target with no object behind it, or a
// negative one without a case, simply yields nothing.
void CInstanceIterator::Init(int32_t target, CVObjectBase* self, CVObjectBase* other, bool includeInactive) {
    *this = CInstanceIterator();
    m_target = target;
    m_includeInactive = includeInactive;
    switch (target) {
    case SELECTOR_SELF:
        m_mode = kSingle;
        m_single = self;
        return;
    case SELECTOR_OTHER:
        m_mode = kSingle;
        m_single = other;
        return;
    case SELECTOR_ALL:
        if (Room_Current() != nullptr) {
            m_mode = kRoomActive;
            m_roomInstance = Room_Current()->m_active.first;
        } else {
            // m_single is still null here, so without a room the walk ends at once.
            m_mode = kSingle;
        }
        return;
    case SELECTOR_GLOBAL:
        m_mode = kSingle;
        m_single = GlobalObject;
        return;
    default:
        break;
    }
    if (target >= SELECTOR_FIRST_INSTANCE_ID) {
        m_mode = kSingle;
        m_single = Instance_FindById(target);
    } else if (target >= 0) {
        m_object = Object_Find(target);
        if (m_object == nullptr) return;
        m_node = m_object->m_allInstances.First();
        // An object with an empty list can still have pending instances, so the walk begins at the
        // changes instead of ending.
        m_mode = m_node != nullptr ? kObjectList : kObjectChanges;
    }
}

bool CInstanceIterator::Matches(const CInstance* instance) const { return Instance_IsOfObject(instance, m_target); }

CVObjectBase* CInstanceIterator::Current() {
    switch (m_mode) {
    case kSingle:
        return m_single;
    case kRoomActive:
        return m_roomInstance;
    case kObjectList:
        return m_node != nullptr ? m_node->item : nullptr;
    default:
        break;
    }
    // Separate ifs, not a switch: a stage that runs out resets m_index and falls into the next
    // within the same call, so null means the whole walk is over.
    if (m_mode == kObjectChanges) {
        const List<CInstance*>& changes = Run_PendingObjectChanges();
        for (; m_index < changes.Count(); ++m_index)
            if (Matches(changes[m_index])) return changes[m_index];
        m_index = 0;
        m_mode = kActivations;
    }
    if (m_mode == kActivations) {
        const List<CInstance*>& activations = Run_PendingActivations();
        for (; m_index < activations.Count(); ++m_index) {
            CInstance* instance = activations[m_index];
            if ((instance->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST) != 0 && Matches(instance)) return instance;
        }
        // kDone is set first so that the early return below leaves the walk finished.
        m_index = 0;
        m_mode = kDone;
        if (!m_includeInactive || Room_Current() == nullptr) return nullptr;
        m_mode = kInactive;
        m_inactiveInstance = Room_Current()->m_inactive.first;
    }
    if (m_mode == kInactive) {
        // One being activated was yielded from the pending activations already.
        const List<CInstance*>& activations = Run_PendingActivations();
        for (; m_inactiveInstance != nullptr; m_inactiveInstance = m_inactiveInstance->m_roomNext)
            if (Matches(m_inactiveInstance) &&
                std::find(activations.begin(), activations.end(), m_inactiveInstance) == activations.end())
                return m_inactiveInstance;
    }
    return nullptr;
}

void CInstanceIterator::Next() {
    switch (m_mode) {
    case kSingle:
        m_single = nullptr;
        break;
    case kRoomActive:
        if (m_roomInstance != nullptr) m_roomInstance = m_roomInstance->m_roomNext;
        break;
    case kObjectList:
        if (m_node != nullptr) m_node = m_node->next;
        // Current does not leave kObjectList by itself, so the move to the changes has to happen
        // here.
        if (m_node == nullptr) {
            m_mode = kObjectChanges;
            m_index = 0;
        }
        break;
    case kObjectChanges:
        if (m_index < Run_PendingObjectChanges().Count()) {
            ++m_index;
        } else {
            m_mode = kActivations;
            m_index = 0;
        }
        break;
    case kActivations:
        if (m_index < Run_PendingActivations().Count()) {
            ++m_index;
        } else {
            m_mode = kInactive;
            m_index = 0;
        }
        break;
    case kInactive:
        if (m_inactiveInstance != nullptr) m_inactiveInstance = m_inactiveInstance->m_roomNext;
        break;
    default:
        break;
    }
}
