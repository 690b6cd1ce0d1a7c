#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "script/gc/object_base.h"

// Where an address starts its walk in the tables of objects the state code keeps.
inline size_t StateAddressHash(const void* address) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(address) >> 4) * 0x9E3779B97F4A7C15ull >> 32);
}

// An object's member as a state holds it: its variable id and its value.
using StateMember = std::pair<int32_t, const RValue*>;

// The members of objects in increasing variable id, the order a state writes them in, kept from
// save to save. An object's order is worked out once (a walk of its member map and a sort) and used
// again while the map holds the same keys in the same places, as it does from frame to frame in a
// game that sets the same variables: each use checks every entry it reads against the key it
// expects, and a map that has been given or lost a member since (or a new object at an old one's
// address) is walked and sorted afresh. Small maps are always walked: the check costs what a walk
// of a few entries does.
class MemberOrders {
public:
    // Appends each set member of `object` (its value neither missing nor unset) to `out`, in
    // increasing variable id.
    void Collect(const CVObjectBase* object, std::vector<StateMember>& out);
    // Called as a save starts: the table is emptied when it holds far more orders than a save uses.
    void StartSave();

    struct Slot {
        int32_t slot; // in the map
        int32_t id;
    };
    // The slots of an object's members met in increasing id (as a state lists them), through the
    // order kept for the object: a step or two each, where a lookup in the map would hash and probe.
    class Cursor {
    public:
        Cursor() = default;
        Cursor(CVObjectBase* object, const Slot* first, const Slot* end) : m_object(object), m_at(first), m_end(end) {}
        // The member's slot when the order knows it and its map entry still holds it; else null,
        // and the caller looks it up (and may add it) itself. Ids must come in increasing order.
        RValue* Find(int32_t id) {
            while (m_at != m_end && m_at->id < id) ++m_at;
            if (m_at == m_end || m_at->id != id) return nullptr;
            const auto& entry = m_object->m_propertyMap->EntryAt(m_at->slot);
            if (entry.key != id || entry.hash == 0) return nullptr;
            const bool inlineSlot = m_object->m_inlineValues != nullptr &&
                                    static_cast<uint32_t>(id) < m_object->m_inlineCapacity;
            return inlineSlot ? &m_object->m_inlineValues[id] : entry.value;
        }

    private:
        CVObjectBase* m_object = nullptr;
        const Slot* m_at = nullptr;
        const Slot* m_end = nullptr;
    };
    // A cursor over the order kept for `object`, empty when none is kept or its map has changed
    // size or count since. The cursor is good until the next `Collect`.
    Cursor Members(CVObjectBase* object);

private:
    struct Order {
        const CVObjectBase* object = nullptr; // null: a free entry
        const void* map = nullptr;
        int32_t size = 0;  // the map's size and count when the order was made
        int32_t count = 0;
        uint32_t first = 0; // into m_slots
    };

    Order* Find(const CVObjectBase* object);
    Order* Make(const CVObjectBase* object);

    std::vector<Order> m_orders; // open addressing by object address
    std::vector<Slot> m_slots;
    size_t m_count = 0;
    size_t m_usedThisSave = 0;
};
