#pragma once

#include <cstdint>

#include "script/values/value.h"

class DS_GCProxy;

// Last in, first out. Item 0 is the bottom, item count - 1 the top; slots above the top hold no
// reference (a pop takes the value out of its slot).
class CDS_Stack {
public:
    CDS_Stack();
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    // Storage grows by 16 slots when full.
    void Push(const RValue* value);
    // The former top moves into `out` (its old content released); false, with `out` untouched,
    // when the stack is empty.
    bool Pop(RValue* out);
    const RValue* Top() const { return m_count > 0 ? &m_items[m_count - 1] : nullptr; }
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // Releases the items, frees the storage, detaches the proxy.
    void Clear();
    // Takes the source's count, capacity and a copy of every slot; a null source clears.
    void Copy(const CDS_Stack* source);

    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);
    // Takes over a storage block of `capacity` slots holding `count` items (the old content must
    // have been released).
    void Adopt(RValue* items, int32_t count, int32_t capacity);

    int32_t m_count;
    int32_t m_capacity;
    RValue* m_items;
    DS_GCProxy* m_proxy;
};
