/*
 * Keeps script values in one contiguous block, where slots below the length are elements and the
 * rest are spare. Writers make room first, then open a store scope on the list's proxy, and then
 * assign, so a failed growth leaves the elements as they were. Inserting and deleting shift raw
 * slots, which moves references without counting them again. Clearing destroys marked nested
 * structures, while copying over a list only releases its old values.
 */
#include "data/ds/containers/ds_list.h"

#include <algorithm>
#include <cstring>

#include "data/ds/containers/ds_sort.h"
#include "data/ds/ds_kind.h"
#include "data/ds/ds_nested.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_proxy.h"
#include "data/ds/ds_storage.h"
#include "foundation/random_well512.h"
#include "script/errors/runtime_error.h"
#include "script/values/compare_values.h"

namespace {

constexpr int32_t kGrowth = 16;

} // namespace

CDS_List::CDS_List() : m_length(0), m_capacity(0), m_items(nullptr), m_visit(0), m_proxy(nullptr) {}

CDS_List::~CDS_List() {
    Clear();
    DsValues_Resize(&m_items, m_capacity, 0);
    m_capacity = 0;
    DS_GCProxy_Detach(&m_proxy);
}

// Takes 64 bits so that callers can add to a 32-bit length without overflow. The capacity is
// updated after the resize succeeds, so it still describes the block after a failure.
bool CDS_List::GrowTo(int64_t capacity) {
    if (capacity > INT32_MAX) return false;
    if (!DsValues_Resize(&m_items, m_capacity, static_cast<int32_t>(capacity))) return false;
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

void CDS_List::Add(const RValue* value) {
    // A full list of 400 slots grows by 400 / 8 = 50, while one of 100 grows by 16 because 12 is
    // less.
    if (m_length >= m_capacity && !GrowTo(int64_t{m_length} + std::max(kGrowth, m_capacity / 8))) return;
    DsStoreScope store(&m_proxy, DS_KIND_LIST, this, DsValue_NeedsProxy(value));
    RValue_Assign(&m_items[m_length], value);
    ++m_length;
}

void CDS_List::Insert(int32_t n, const RValue* value) {
    if (n < 0 || n > m_length) return;
    if (m_length >= m_capacity && !GrowTo(int64_t{m_length} + kGrowth)) return;
    // The slot at the length holds no reference, so the shift only moves values.
    std::memmove(&m_items[n + 1], &m_items[n], static_cast<size_t>(m_length - n) * sizeof(RValue));
    // After the shift this slot still has the bits now owned by slot n + 1, so it is overwritten
    // without a release.
    RValue_InitUndefined(&m_items[n]);
    DsStoreScope store(&m_proxy, DS_KIND_LIST, this, DsValue_NeedsProxy(value));
    RValue_Assign(&m_items[n], value);
    ++m_length;
}

void CDS_List::Delete(int32_t n) {
    if (n < 0 || n >= m_length) return;
    // The element is released before the shift overwrites it. The last slot is then a duplicate of
    // its neighbour and is reset without a release.
    RValue_SetUndefined(&m_items[n]);
    std::memmove(&m_items[n], &m_items[n + 1], static_cast<size_t>(m_length - n - 1) * sizeof(RValue));
    DsValue_InitZero(&m_items[m_length - 1]);
    --m_length;
}

bool CDS_List::Set(int32_t n, const RValue* value, RValue* out) {
    if (n < 0) {
        ReportRuntimeError("DS_LIST index is negative (%d)\n", n);
        return false;
    }
    // Widened so that n + 1 cannot overflow at the largest index. Writing index 9 of a list of 3
    // gives length 10.
    int64_t length = std::max<int64_t>(m_length, int64_t{n} + 1);
    if (length >= m_capacity && !GrowTo(length + kGrowth)) return false;
    m_length = static_cast<int32_t>(length);
    // The old value has to be copied out before the assignment below replaces it.
    if (out != nullptr) RValue_Assign(out, &m_items[n]);
    DsStoreScope store(&m_proxy, DS_KIND_LIST, this, DsValue_NeedsProxy(value));
    RValue_Assign(&m_items[n], value);
    return true;
}

void CDS_List::Replace(int32_t n, const RValue* value) {
    if (n < 0 || n >= m_length) return;
    DsStoreScope store(&m_proxy, DS_KIND_LIST, this, DsValue_NeedsProxy(value));
    RValue_Assign(&m_items[n], value);
}

int32_t CDS_List::FindIndex(const RValue* value) const {
    double precision = DS_GetPrecision();
    for (int32_t i = 0; i < m_length; ++i)
        if (CompareValues(&m_items[i], value, precision, false) == 0) return i;
    return -1;
}

void CDS_List::Clear() {
    DsMutexGuard lock;
    {
        DsNestedWalk walk(this);
        // The walk has stamped this list, so nothing destroyed below can come back to clear it
        // while its elements are being visited.
        for (int32_t i = 0; i < m_length; ++i) {
            RValue* element = &m_items[i];
            DsNested_DestroyMarked(element);
            // The upper bits of the kind are dropped only after the call above has examined the
            // element.
            element->kind &= 0xFFFF;
            RValue_SetUndefined(element);
        }
        // The slots stay allocated for reuse; the destructor is what gives them up.
        m_length = 0;
    }
    DS_GCProxy_Detach(&m_proxy);
}

void CDS_List::Copy(const CDS_List* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    DsStoreScope store(&m_proxy, DS_KIND_LIST, this, source->m_proxy != nullptr);
    RValue* items;
    // Copying before releasing means a failed copy leaves this list's elements in place.
    if (!DsValues_CopyBlock(source->m_items, source->m_capacity, &items)) return;
    DsValues_Release(m_items, m_capacity);
    Adopt(items, source->m_length, source->m_capacity);
}

void CDS_List::Sort(bool ascending) { DsSort_Values(m_items, m_length, ascending ? 1 : -1); }

void CDS_List::Shuffle() {
    if (m_length <= 0) return;
    // In 64 bits because a length of 300 million times 8 no longer fits in 32.
    int64_t swaps = int64_t{m_length} * 8;
    for (int64_t s = 0; s < swaps; ++s) {
        int32_t i = Random_IntBelow(m_length);
        int32_t j = Random_IntBelow(m_length);
        std::swap(m_items[i], m_items[j]);
    }
}

// Drops the old block without releasing its values, which is why `Copy` releases them beforehand.
void CDS_List::Adopt(RValue* items, int32_t length, int32_t capacity) {
    DsValues_Resize(&m_items, m_capacity, 0);
    m_items = items;
    m_length = length;
    m_capacity = capacity;
}
