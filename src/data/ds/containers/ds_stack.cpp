/*
 * Keeps a stack in one growable block, where the count is also the index of the next free slot.
 * Push makes room before it stores, and Pop lowers the count before it moves the value out. Copy
 * duplicates the source's block before it gives up its own, so a failed copy leaves the old items
 * in place.
 */
#include "data/ds/containers/ds_stack.h"

#include "data/ds/ds_kind.h"
#include "data/ds/ds_proxy.h"
#include "data/ds/ds_storage.h"

CDS_Stack::CDS_Stack() : m_count(0), m_capacity(0), m_items(nullptr), m_proxy(nullptr) {}

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
    if (m_count >= m_capacity) {
        // The limit is tested first so that m_count + 16 cannot overflow; if growth fails the
        // value is not pushed.
        if (m_count > INT32_MAX - 16 || !DsValues_Resize(&m_items, m_capacity, m_count + 16)) return;
        m_capacity = m_count + 16;
    }
    DsStoreScope store(&m_proxy, DS_KIND_STACK, this, DsValue_NeedsProxy(value));
    RValue_Assign(&m_items[m_count], value);
    ++m_count;
}

bool CDS_Stack::Pop(RValue* out) {
    if (m_count <= 0) return false;
    --m_count;
    DsValue_MoveOut(out, &m_items[m_count]);
    return true;
}

void CDS_Stack::Clear() {
    DsValues_Release(m_items, m_count);
    // Needs the old capacity, so it runs before m_capacity is zeroed.
    DsValues_Resize(&m_items, m_capacity, 0);
    m_count = 0;
    m_capacity = 0;
    DS_GCProxy_Detach(&m_proxy);
}

void CDS_Stack::Copy(const CDS_Stack* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    DsStoreScope store(&m_proxy, DS_KIND_STACK, this, source->m_proxy != nullptr);
    RValue* items;
    if (!DsValues_CopyBlock(source->m_items, source->m_capacity, &items)) return;
    // Adopt drops the old block without releasing its values, so their references must go first.
    DsValues_Release(m_items, m_capacity);
    Adopt(items, source->m_count, source->m_capacity);
}

void CDS_Stack::Adopt(RValue* items, int32_t count, int32_t capacity) {
    DsValues_Resize(&m_items, m_capacity, 0);
    m_items = items;
    m_count = count;
    m_capacity = capacity;
}
