#pragma once

#include <cstdint>

#include "script/values/value.h"

class DS_GCProxy;

// The growable array of script values behind ds_list. Elements can be marked as the index of a
// nested map or list; clearing or destroying the list destroys what they name. Slots from the
// length to the capacity hold the number 0 (never used, or vacated by a delete) or undefined (after
// a clear), never a reference.
//
// Lists belong to the game thread; `Clear` (and so the destructor) takes "DsMutex" because it may
// destroy nested maps and lists in their pools.
class CDS_List {
public:
    CDS_List();
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Appends; storage grows by 16 slots or an eighth of the capacity, whichever is more.
    void Add(const RValue* value);
    // Nothing when n < 0 or n > length; n = length appends.
    void Insert(int32_t n, const RValue* value);
    // Nothing unless 0 <= n < length.
    void Delete(int32_t n);
    // Writes element n, growing the list to n + 1 elements when needed (the new ones read 0).
    // A negative n raises "DS_LIST index is negative (%d)\n". `out`, when given, receives the old
    // value. False, with no change, when the list cannot grow that far.
    bool Set(int32_t n, const RValue* value, RValue* out = nullptr);
    // Nothing unless 0 <= n < length.
    void Replace(int32_t n, const RValue* value);
    RValue* Get(int32_t n) const { return n >= 0 && n < m_length ? &m_items[n] : nullptr; }
    // The first position whose element equals the value within the ds precision, or -1.
    int32_t FindIndex(const RValue* value) const;
    int32_t Size() const { return m_length; }
    bool Empty() const { return m_length == 0; }

    void Clear();
    // Takes the source's length, capacity and every slot (marks included); a null source clears.
    // Nested structures of this list's old elements are not destroyed.
    void Copy(const CDS_List* source);
    // Ascending or descending by `CompareValues` within the ds precision; equal elements keep
    // their order.
    void Sort(bool ascending);
    // 8 x length swaps of two randomly drawn positions.
    void Shuffle();

    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

    // Takes over a storage block of `capacity` slots whose first `length` are elements (the rest
    // read 0); the old content must have been cleared.
    void Adopt(RValue* items, int32_t length, int32_t capacity);

    int32_t m_length;
    int32_t m_capacity;
    RValue* m_items;
    uint32_t m_visit; // stamp of the nested-destruction walk that last reached the list
    DS_GCProxy* m_proxy;

private:
    bool GrowTo(int64_t capacity);
};
