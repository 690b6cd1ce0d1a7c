// How an object takes part in marking: queueing itself, marking itself and queueing what it
// reaches. Collections drain the queue; derived classes add their own children after the base.
#include "script/gc/collector.h"
#include "script/gc/object_base.h"
#include "script/gc/weak_ref.h"
#include "script/structs/script_ref.h"

namespace {

// Slot 37 sets bit 5 of word 1. A slot outside the bitmap is skipped, such as the -1 of an object
// that has left the table.
void SetMarkBit(uint32_t* bitmap, int32_t bitCount, int32_t slot) {
    if (slot >= 0 && slot < bitCount) bitmap[slot >> 5] |= 1u << (slot & 31);
}

// The null test belongs here because MarkChildren calls straight through the pointer.
bool HoldsObjectOrAccessor(const RValue* value) {
    uint32_t kind = RValue_Kind(value);
    return (kind == KIND_OBJECT || kind == KIND_ACCESSOR) && value->obj != nullptr;
}

} // namespace

// An object already queued, or stamped in this cycle, is left alone. `force` lets in an object
// above the generation limit and goes along with the queue entry.
void CVObjectBase::QueueMark(bool force) {
    if ((m_flags & OBJECT_FLAG_QUEUED) != 0 || m_markStamp == GC_GetCycle()) return;
    if (!force && m_generation > GC_GetGenerationLimit()) return;
    m_flags |= OBJECT_FLAG_QUEUED;
    GC_PushMarkEntry(this, force);
}

bool CVObjectBase::Mark(uint32_t* bitmap, int32_t bitCount) {
    bool forced = GC_TakeForceNext();
    // Unless forced, an object above the generation limit stays unstamped and queues nothing.
    if (!forced && m_generation > GC_GetGenerationLimit()) return false;
    if (m_markStamp >= GC_GetCycle()) return false;
    // Stamped before anything is queued, so that a child pointing back here is turned away by
    // QueueMark and rings of references end.
    m_markStamp = GC_GetCycle();
    GC_CountTouched();
    m_flags &= ~OBJECT_FLAG_DISPOSED;
    if (m_kind == OBJECT_KIND_METHOD) {
        if (auto* function = dynamic_cast<CScriptRef*>(this)) {
            GC_MarkValue(&function->m_scope);
            GC_MarkValue(&function->m_boundSelf);
            if (function->m_staticObject != nullptr) function->m_staticObject->QueueMark(false);
        }
    }
    SetMarkBit(bitmap, bitCount, m_tableSlot);
    // Prototypes are queued rather than marked in place, so a long chain does not deepen the
    // native stack.
    if (m_prototype != nullptr) m_prototype->QueueMark(false);
    if (m_propertyMap != nullptr)
        for (auto& entry : *m_propertyMap) GC_MarkValue(entry.value);
    if (m_inlineValues != nullptr)
        for (uint32_t i = 0; i < m_inlineCount; ++i) GC_MarkValue(&m_inlineValues[i]);
    for (uint32_t i = 0; i < m_weakRefCount; ++i) m_weakRefs[i]->QueueMark(false);
    return true;
}

// Unlike Mark, this ignores the generation limit and queues no children.
bool CVObjectBase::MarkSelf(uint32_t* bitmap, int32_t bitCount) {
    if (m_markStamp >= GC_GetCycle()) return false;
    m_markStamp = GC_GetCycle();
    SetMarkBit(bitmap, bitCount, m_tableSlot);
    return true;
}

// Goes one level deep: what it reaches is stamped at once through MarkSelf, and the children of
// those objects are not visited.
bool CVObjectBase::MarkChildren(uint32_t* bitmap, int32_t bitCount) {
    if (m_prototype != nullptr) m_prototype->MarkSelf(bitmap, bitCount);
    if (m_propertyMap != nullptr)
        for (auto& entry : *m_propertyMap)
            if (HoldsObjectOrAccessor(entry.value)) entry.value->obj->MarkSelf(bitmap, bitCount);
    if (m_inlineValues != nullptr)
        for (uint32_t i = 0; i < m_inlineCount; ++i)
            if (HoldsObjectOrAccessor(&m_inlineValues[i])) m_inlineValues[i].obj->MarkSelf(bitmap, bitCount);
    return true;
}
