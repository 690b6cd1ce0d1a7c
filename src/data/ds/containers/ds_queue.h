#pragma once

#include <cstdint>

#include "script/values/value.h"

class DS_GCProxy;

// First in, first out, in one array with a moving head: the queue is items head to end - 1. A
// dequeue hands the caller a copy and the slot keeps its own reference until it is overwritten or
// the queue is cleared (values already dequeued stay alive that long). When the head passes both
// 16 and half the end, the remaining values move down to slot 0.
class CDS_Queue {
public:
    CDS_Queue();
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    // Storage grows by 16 slots when the end reaches the capacity.
    void Enqueue(const RValue* value);
    // The head value is copied into `out` (its old content released); false, with `out`
    // untouched, when the queue is empty.
    bool Dequeue(RValue* out);
    const RValue* Head() const { return m_head < m_end ? &m_items[m_head] : nullptr; }
    const RValue* Tail() const { return m_head < m_end ? &m_items[m_end - 1] : nullptr; }
    int32_t Size() const { return m_end - m_head; }
    bool Empty() const { return m_head == m_end; }
    // Head and end 0, every slot released, capacity 0; the storage is kept for the next growth.
    void Clear();
    // Takes the source's end, head, capacity and a copy of every slot; a null source clears.
    void Copy(const CDS_Queue* source);

    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);
    // Takes over a storage block of `capacity` slots (the old content must have been cleared).
    void Adopt(RValue* items, int32_t head, int32_t end, int32_t capacity);

    int32_t m_end;
    int32_t m_head;
    int32_t m_capacity;
    int32_t m_allocated; // slots in the storage block, which a clear keeps
    RValue* m_items;
    DS_GCProxy* m_proxy;

private:
    void FreeStorage();
};
