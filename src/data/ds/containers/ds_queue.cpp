#include "data/ds/containers/ds_queue.h"

#include <cstring>

#include "data/ds/ds_kind.h"
#include "data/ds/ds_proxy.h"
#include "data/ds/ds_storage.h"

CDS_Queue::CDS_Queue() : m_end(0), m_head(0), m_capacity(0), m_allocated(0), m_items(nullptr), m_proxy(nullptr) {}

CDS_Queue::~CDS_Queue() {
    Clear();
    FreeStorage();
}

void CDS_Queue::FreeStorage() {
    DsValues_Release(m_items, m_allocated);
    DsValues_Resize(&m_items, m_allocated, 0);
    m_allocated = 0;
}

void CDS_Queue::Enqueue(const RValue* value) {
    if (m_end >= m_capacity) {
        if (m_end > INT32_MAX - 16) return;
        int32_t capacity = m_end + 16;
        // Slots a shrinking block would drop hold no reference: a clear left them undefined.
        if (capacity < m_allocated) DsValues_Release(m_items + capacity, m_allocated - capacity);
        if (!DsValues_Resize(&m_items, m_allocated, capacity)) return;
        m_allocated = capacity;
        m_capacity = capacity;
    }
    DsStoreScope store(&m_proxy, DS_KIND_QUEUE, this, DsValue_NeedsProxy(value));
    RValue_Assign(&m_items[m_end], value);
    ++m_end;
}

bool CDS_Queue::Dequeue(RValue* out) {
    if (m_head >= m_end) return false;
    RValue_Assign(out, &m_items[m_head]);
    ++m_head;
    if (m_head > 16 && m_head > m_end / 2) {
        int32_t remaining = m_end - m_head;
        // The head is above half the end, so the values' old slots [head, end) and new slots
        // [0, remaining) do not overlap. The new slots' old values are released, the moved values
        // keep their one reference in their new slots, and the old slots are left without any.
        DsValues_Release(m_items, remaining);
        std::memcpy(m_items, m_items + m_head, static_cast<size_t>(remaining) * sizeof(RValue));
        for (int32_t i = m_head; i < m_end; ++i) RValue_InitUndefined(&m_items[i]);
        m_end = remaining;
        m_head = 0;
    }
    return true;
}

void CDS_Queue::Clear() {
    m_head = 0;
    m_end = 0;
    DsValues_Release(m_items, m_capacity);
    m_capacity = 0;
    DS_GCProxy_Detach(&m_proxy);
}

void CDS_Queue::Copy(const CDS_Queue* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    DsStoreScope store(&m_proxy, DS_KIND_QUEUE, this, source->m_proxy != nullptr);
    RValue* items;
    if (!DsValues_CopyBlock(source->m_items, source->m_capacity, &items)) return;
    Adopt(items, source->m_head, source->m_end, source->m_capacity);
}

void CDS_Queue::Adopt(RValue* items, int32_t head, int32_t end, int32_t capacity) {
    FreeStorage();
    m_items = items;
    m_allocated = capacity;
    m_capacity = capacity;
    m_head = head;
    m_end = end;
}
