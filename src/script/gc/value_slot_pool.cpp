/*
 * Serves member slots from one file-wide pool: a returned slot is reused first, and the page
 * bucket is asked once that list is empty.
 */
#include "script/gc/value_slot_pool.h"

namespace {

RValueSlotPool g_slots;

} // namespace

RValue* RValueSlotPool::Alloc() {
    if (m_returned != nullptr) {
        RValue* slot = m_returned;
        m_returned = RValueSlot_Next(slot);
        --m_returnedCount;
        return slot;
    }
    return static_cast<RValue*>(m_bucket.Alloc(false));
}

void RValueSlotPool::Release(RValue* slot) {
    RValueSlot_Next(slot) = m_returned;
    m_returned = slot;
    ++m_returnedCount;
}

void RValueSlotPool::ReleaseChain(RValue* head, RValue* tail, int32_t count) {
    if (head == nullptr) return;
    // Writing the tail's link alone joins the whole chain in constant time. `count` must equal the
    // number of slots from head to tail, since FreeBytes multiplies the running total by the slot
    // size.
    RValueSlot_Next(tail) = m_returned;
    m_returned = head;
    m_returnedCount += count;
}

uint64_t RValueSlotPool::FreeBytes() const {
    return 16u * (static_cast<uint64_t>(m_bucket.FreeCount()) + static_cast<uint64_t>(m_returnedCount));
}

RValue* RValueSlot_Alloc() { return g_slots.Alloc(); }
void RValueSlot_Release(RValue* slot) { g_slots.Release(slot); }
uint64_t RValueSlot_FreeBytes() { return g_slots.FreeBytes(); }
RValueSlotPool* RValueSlot_Pool() { return &g_slots; }
