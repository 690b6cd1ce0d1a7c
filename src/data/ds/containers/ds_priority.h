#pragma once

#include <cstdint>

#include "script/values/value.h"

class DS_GCProxy;

// (value, priority) pairs in two parallel unsorted arrays, searched linearly. The highest or lowest
// priority is the first pair in storage order that no later pair beats, so of equal priorities the
// earlier stored wins; a removal moves the last pair into the removed one's place, and the last
// slots are then left without a reference.
class CDS_Priority {
public:
    CDS_Priority();
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    // Both arrays grow by 16 slots when full; equal values may be added any number of times.
    void Add(const RValue* value, const RValue* priority);
    // The value of the pair with the highest (lowest) priority, or null when empty.
    const RValue* FindMax() const;
    const RValue* FindMin() const;
    // The same pair's value moves into `out` and the pair is removed; an empty queue gives the
    // number 0.
    void DeleteMax(RValue* out);
    void DeleteMin(RValue* out);
    // The priority of the first pair whose value equals the given one, or null.
    const RValue* FindPriority(const RValue* value) const;
    // The first pair whose value equals the given one gets the new priority; nothing when none.
    void ChangePriority(const RValue* value, const RValue* priority);
    // The first pair whose value equals the given one is removed; nothing when none.
    void DeleteValue(const RValue* value);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Clear();
    void Copy(const CDS_Priority* source);

    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);
    // Takes over two storage blocks of `count` slots (the old content must have been cleared).
    void Adopt(RValue* values, RValue* priorities, int32_t count);

    int32_t m_count;
    int32_t m_capacity; // of both arrays
    RValue* m_values;
    RValue* m_priorities;
    DS_GCProxy* m_proxy;

private:
    int32_t Best(int32_t sign) const;
    int32_t FindValue(const RValue* value) const;
    void RemovePair(int32_t n, RValue* out);
};
