/*
 * Lists an object's set members in increasing id without sorting them afresh at each save. A hash
 * table keyed by object address holds one order per object, and each order points to a range of
 * m_slots naming map entries by position and id. Collect reads through a kept order and rebuilds
 * it when an entry no longer matches; Members lends the same order to a cursor. StartSave, called
 * before a save's Collect calls, bounds the growth, since single orders are never removed.
 */
#include "rollback/state/member_orders.h"

#include <algorithm>

#include "rollback/state/state_members.h"

namespace {

// Maps of this many members or fewer are walked and sorted each time.
constexpr int32_t kWalkedMembers = 8;

// Sorted by id: an object's ids are distinct, so any sort gives the one order. Insertion for the
// short lists, the library's sort past them (a map walks in hash order, insertion's worst case).
template <typename T, typename Id>
void SortById(T* first, T* last, Id id) {
    if (last - first > 16) {
        std::sort(first, last, [&](const T& a, const T& b) { return id(a) < id(b); });
        return;
    }
    // An empty range starts at last itself, so the loop does not run.
    for (T* i = first + (first == last ? 0 : 1); i < last; ++i) {
        const T item = *i;
        T* j = i;
        for (; j > first && id(*(j - 1)) > id(item); --j) *j = *(j - 1);
        *j = item;
    }
}

} // namespace

// With 1000 members counted in the last save, the table is emptied once m_slots holds more than
// 6096 slots. Ranges abandoned by Collect count towards that size.
void MemberOrders::StartSave() {
    // Orders of objects gone stay until the table is emptied: that happens once they are most of it.
    if (m_slots.size() > 2 * m_usedThisSave + 4096) {
        m_orders.clear();
        m_slots.clear();
        m_count = 0;
    }
    m_usedThisSave = 0;
}

// Table sizes are powers of two, so the mask stands in for a modulo. The probe ends because Make
// keeps at least half the entries free, and a free entry proves absence because entries are never
// removed one by one.
MemberOrders::Order* MemberOrders::Find(const CVObjectBase* object) {
    if (m_orders.empty()) return nullptr;
    const size_t mask = m_orders.size() - 1;
    for (size_t at = StateAddressHash(object) & mask;; at = (at + 1) & mask) {
        Order& order = m_orders[at];
        if (order.object == object) return &order;
        if (order.object == nullptr) return nullptr;
    }
}

// Call only after Find returned null, as no check for a duplicate is made here. The pointer holds
// until the next Make or StartSave, which may move or drop the table.
MemberOrders::Order* MemberOrders::Make(const CVObjectBase* object) {
    // The first order allocates 64 entries; the 33rd asks for 66 and doubles the table to 128.
    if ((m_count + 1) * 2 > m_orders.size()) {
        std::vector<Order> old(std::max<size_t>(m_orders.size() * 2, 64));
        old.swap(m_orders);
        const size_t mask = m_orders.size() - 1;
        // Start positions depend on the mask, so every order is placed anew.
        for (const Order& order : old) {
            if (order.object == nullptr) continue;
            size_t at = StateAddressHash(order.object) & mask;
            while (m_orders[at].object != nullptr) at = (at + 1) & mask;
            m_orders[at] = order;
        }
    }
    const size_t mask = m_orders.size() - 1;
    size_t at = StateAddressHash(object) & mask;
    while (m_orders[at].object != nullptr) at = (at + 1) & mask;
    ++m_count;
    m_orders[at].object = object;
    return &m_orders[at];
}

void MemberOrders::Collect(const CVObjectBase* object, std::vector<StateMember>& out) {
    const PropertyMap* map = object->m_propertyMap;
    if (map == nullptr) return;
    const int32_t count = map->Count();
    if (count <= kWalkedMembers) {
        const size_t begin = out.size();
        Rollback_ForEachSetMember(object, [&](int32_t id, const RValue* value) { out.emplace_back(id, value); });
        SortById(out.data() + begin, out.data() + out.size(), [](const StateMember& m) { return m.first; });
        return;
    }
    m_usedThisSave += static_cast<size_t>(count);
    Order* order = Find(object);
    if (order != nullptr && order->map == map && order->size == map->Size() && order->count == count) {
        // Checked entry by entry as it is read: one pass in the usual case.
        const size_t begin = out.size();
        out.resize(begin + static_cast<size_t>(count));
        StateMember* put = out.data() + begin;
        const Slot* slots = m_slots.data() + order->first;
        // Entries are read as one contiguous array; entry 0 exists because the map has more than
        // eight members here.
        const auto* entries = &map->EntryAt(0);
        const RValue* inlineValues = object->m_inlineValues;
        const uint32_t inlineCapacity = inlineValues != nullptr ? object->m_inlineCapacity : 0;
        int32_t k = 0;
        for (; k < count; ++k) {
            const auto& entry = entries[slots[k].slot];
            // Equal size and count do not prove equal keys, so one mismatch, or a hash of 0
            // marking a free entry, ends the fast pass.
            if (entry.key != slots[k].id || entry.hash == 0) break;
            // Ids below the inline capacity live in the object's own array. The unsigned cast
            // keeps a negative id out of it.
            const RValue* value =
                static_cast<uint32_t>(entry.key) < inlineCapacity ? &inlineValues[entry.key] : entry.value;
            // An unset member is left out of the list but still counts as matched, so the order
            // stays valid if it is set later.
            if (value == nullptr || RValue_Kind(value) == KIND_UNSET) continue;
            *put++ = {entry.key, value};
        }
        if (k == count) {
            out.resize(static_cast<size_t>(put - out.data()));
            return;
        }
        // Drops what the broken pass wrote, so the rebuild below does not append members twice.
        out.resize(begin);
    }
    {
        if (order == nullptr) order = Make(object);
        // A new order has count 0 and so always gets a range; an unchanged count overwrites the
        // old range in place. Ranges are kept as indexes because this resize may move m_slots.
        if (order->count != count) {
            // A new range: the old one is left behind until the table is emptied.
            order->first = static_cast<uint32_t>(m_slots.size());
            m_slots.resize(m_slots.size() + static_cast<size_t>(count));
        }
        order->map = map;
        order->size = map->Size();
        order->count = count;
        Slot* slots = m_slots.data() + order->first;
        int32_t k = 0;
        for (int32_t slot = 0; slot < map->Size() && k < count; ++slot)
            if (map->EntryAt(slot).hash != 0) slots[k++] = {slot, map->EntryAt(slot).key};
        SortById(slots, slots + count, [](const Slot& s) { return s.id; });
    }
    const Slot* slots = m_slots.data() + order->first;
    for (int32_t k = 0; k < count; ++k) {
        const RValue* value = Rollback_MemberValue(object, slots[k].id, map->EntryAt(slots[k].slot).value);
        if (value != nullptr && RValue_Kind(value) != KIND_UNSET) out.emplace_back(slots[k].id, value);
    }
}

// An empty cursor finds nothing, which sends the caller to its own lookup. Changed keys under the
// same size and count are caught by the cursor's check of each entry.
MemberOrders::Cursor MemberOrders::Members(CVObjectBase* object) {
    const PropertyMap* map = object->m_propertyMap;
    if (map == nullptr || map->Count() <= kWalkedMembers) return {};
    const Order* order = Find(object);
    if (order == nullptr || order->map != map || order->size != map->Size() || order->count != map->Count()) return {};
    const Slot* first = m_slots.data() + order->first;
    return Cursor(object, first, first + order->count);
}
