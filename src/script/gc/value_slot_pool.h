#pragma once

#include <cstdint>

#include "foundation/memory/memory_pool.h"
#include "script/values/value.h"

// Member slots: 16-byte values taken from pages of their own, so that a slot never moves while its
// object lives (the address a read returns stays valid across map growth) and member storage does
// not touch the general heap after the first page. Slots given back by destructors and member
// clean-up go on a separate returned-slot list, which serves new slots first in LIFO order.
//
// A page is one 0x100020-byte block serving 65535 slots, handed out from its end towards its start.
// A slot's content is not cleared when it is handed out: the map routines set its kind and payload,
// and its flags word keeps what the slot last held (0x78 fill bytes for a slot never used).
class RValueSlotPool {
public:
    static constexpr uint32_t kPageBytes = 0x100000;
    static constexpr int32_t kSlotsPerPage = 65535;

    constexpr RValueSlotPool() = default;

    RValue* Alloc();
    // Puts a slot whose value has been released on the returned-slot list.
    void Release(RValue* slot);
    // Puts a chain of slots linked through their first 8 bytes in front of the returned-slot list.
    void ReleaseChain(RValue* head, RValue* tail, int32_t count);
    // Bytes waiting in the page chain and on the returned-slot list.
    uint64_t FreeBytes() const;

    CBucket<16, kPageBytes, 0>& Bucket() { return m_bucket; }
    int32_t ReturnedCount() const { return m_returnedCount; }

private:
    CBucket<16, kPageBytes, 0> m_bucket;
    RValue* m_returned = nullptr;
    int32_t m_returnedCount = 0;
};

// The engine's one pool.
RValue* RValueSlot_Alloc();
void RValueSlot_Release(RValue* slot);
uint64_t RValueSlot_FreeBytes();
RValueSlotPool* RValueSlot_Pool();

// The link a free slot keeps in its first 8 bytes.
inline RValue*& RValueSlot_Next(RValue* slot) { return *reinterpret_cast<RValue**>(slot); }
