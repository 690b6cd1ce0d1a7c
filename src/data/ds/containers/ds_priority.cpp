/*
 * Keeps values and priorities in two parallel arrays, where index n of each forms a pair. The
 * pairs are not sorted: adding appends, and finding or removing an extreme scans all priorities. A
 * removal fills the gap with the last pair, so both arrays must change together and positions do
 * not last. Clearing, destroying and replacing the queue release its values and drop both blocks.
 */
#include "data/ds/containers/ds_priority.h"

#include <cstring>

#include "data/ds/ds_kind.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_proxy.h"
#include "data/ds/ds_storage.h"
#include "script/values/compare_values.h"

CDS_Priority::CDS_Priority()
    : m_count(0), m_capacity(0), m_values(nullptr), m_priorities(nullptr), m_proxy(nullptr) {}

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
    if (m_count >= m_capacity) {
        // Keeps count + 16 within 32 bits.
        if (m_count > INT32_MAX - 16) return;
        int32_t capacity = m_count + 16;
        if (!DsValues_Resize(&m_values, m_capacity, capacity)) return;
        if (!DsValues_Resize(&m_priorities, m_capacity, capacity)) return;
        m_capacity = capacity;
    }
    // A value or a priority can be what needs the proxy, so both are tested.
    DsStoreScope store(&m_proxy, DS_KIND_PRIORITY, this, DsValue_NeedsProxy(value) || DsValue_NeedsProxy(priority));
    RValue_Assign(&m_values[m_count], value);
    RValue_Assign(&m_priorities[m_count], priority);
    ++m_count;
}

// Index of the highest priority for sign 1 or the lowest for -1, and -1 when empty. The strict
// test keeps the lowest index on a tie: priorities 5, 9, 9 give 1 for the highest.
int32_t CDS_Priority::Best(int32_t sign) const {
    if (m_count <= 0) return -1;
    double precision = DS_GetPrecision();
    int32_t candidate = 0;
    for (int32_t n = 1; n < m_count; ++n)
        if (CompareValues(&m_priorities[n], &m_priorities[candidate], precision, false) * sign > 0) candidate = n;
    return candidate;
}

const RValue* CDS_Priority::FindMax() const {
    int32_t n = Best(1);
    return n >= 0 ? &m_values[n] : nullptr;
}

const RValue* CDS_Priority::FindMin() const {
    int32_t n = Best(-1);
    return n >= 0 ? &m_values[n] : nullptr;
}

// Removing B from A, B, C, D leaves A, D, C, so equal priorities need not come out in the order
// they were added. The caller must pass a valid index.
void CDS_Priority::RemovePair(int32_t n, RValue* out) {
    if (out != nullptr)
        DsValue_MoveOut(out, &m_values[n]);
    else
        RValue_SetUndefined(&m_values[n]);
    RValue_SetUndefined(&m_priorities[n]);
    int32_t last = m_count - 1;
    if (n != last) {
        // The last pair moves whole; its old slots keep no reference.
        std::memcpy(&m_values[n], &m_values[last], sizeof(RValue));
        std::memcpy(&m_priorities[n], &m_priorities[last], sizeof(RValue));
        // The references now belong to slot n, so the old slots are overwritten without a release.
        RValue_InitUndefined(&m_values[last]);
        RValue_InitUndefined(&m_priorities[last]);
    }
    m_count = last;
}

void CDS_Priority::DeleteMax(RValue* out) {
    int32_t n = Best(1);
    if (n < 0) {
        // An empty queue yields 0. The old content of `out` is released first because the call
        // below only initialises.
        RValue_SetUndefined(out);
        DsValue_InitZero(out);
        return;
    }
    RemovePair(n, out);
}

void CDS_Priority::DeleteMin(RValue* out) {
    int32_t n = Best(-1);
    if (n < 0) {
        RValue_SetUndefined(out);
        DsValue_InitZero(out);
        return;
    }
    RemovePair(n, out);
}

int32_t CDS_Priority::FindValue(const RValue* value) const {
    double precision = DS_GetPrecision();
    for (int32_t n = 0; n < m_count; ++n)
        if (CompareValues(&m_values[n], value, precision, false) == 0) return n;
    return -1;
}

const RValue* CDS_Priority::FindPriority(const RValue* value) const {
    int32_t n = FindValue(value);
    return n >= 0 ? &m_priorities[n] : nullptr;
}

// Changes the first pair whose value matches and ignores an unknown value. Nothing needs moving,
// as the order is worked out at each query.
void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
    int32_t n = FindValue(value);
    if (n < 0) return;
    DsStoreScope store(&m_proxy, DS_KIND_PRIORITY, this, DsValue_NeedsProxy(priority));
    RValue_Assign(&m_priorities[n], priority);
}

void CDS_Priority::DeleteValue(const RValue* value) {
    int32_t n = FindValue(value);
    if (n >= 0) RemovePair(n, nullptr);
}

void CDS_Priority::Clear() {
    // Releasing and resizing both need the old capacity, so it is zeroed after them.
    DsValues_Release(m_values, m_capacity);
    DsValues_Release(m_priorities, m_capacity);
    DsValues_Resize(&m_values, m_capacity, 0);
    DsValues_Resize(&m_priorities, m_capacity, 0);
    m_count = 0;
    m_capacity = 0;
    DS_GCProxy_Detach(&m_proxy);
}

void CDS_Priority::Copy(const CDS_Priority* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    DsStoreScope store(&m_proxy, DS_KIND_PRIORITY, this, source->m_proxy != nullptr);
    RValue* values;
    RValue* priorities;
    // Both blocks are copied before the old ones are touched, so a failure leaves this queue's
    // pairs unchanged.
    if (!DsValues_CopyBlock(source->m_values, source->m_capacity, &values)) return;
    if (!DsValues_CopyBlock(source->m_priorities, source->m_capacity, &priorities)) {
        // The first copy has no owner yet, so its values and then its block are given up here.
        DsValues_Release(values, source->m_capacity);
        DsValues_Resize(&values, source->m_capacity, 0);
        return;
    }
    Adopt(values, priorities, source->m_count);
    // `Adopt` sets the capacity to the count, but these blocks have the source's capacity. For 3
    // pairs in 16 slots it would stay 3, so this has to follow the call.
    m_capacity = source->m_capacity;
}

// Takes ownership of both blocks and releases the old content itself, unlike the list's `Adopt`.
// It assumes blocks of exactly `count` slots.
void CDS_Priority::Adopt(RValue* values, RValue* priorities, int32_t count) {
    DsValues_Release(m_values, m_capacity);
    DsValues_Release(m_priorities, m_capacity);
    DsValues_Resize(&m_values, m_capacity, 0);
    DsValues_Resize(&m_priorities, m_capacity, 0);
    m_values = values;
    m_priorities = priorities;
    m_count = count;
    m_capacity = count;
}
