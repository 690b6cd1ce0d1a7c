/*
 * Creates objects, reusing freed records where it can, and keeps those records in one list per
 * kind. Creation takes the head of the kind's list or allocates a record, resets it and enters it
 * in the collector's table. Records come back singly or as a ready chain, and are deleted all at
 * once or within a time budget. The lists are shared without a lock, so the collector thread's
 * records have to be spliced in on the main thread.
 */
#include "script/gc/object_creation.h"

#include "foundation/memory/memory_manager.h"
#include "foundation/run/timing.h"
#include "script/gc/collector.h"
#include "script/package/package_data.h"
#include "script/package/variable_chunk.h"

namespace {

// Doubly linked through the recycling link (next) and the scope link (previous).
CVObjectBase* g_recycled[OBJECT_KIND_COUNT] = {};

// The new head loses its previous link; the taken record keeps its own stale links, which the
// caller resets.
CVObjectBase* TakeRecycled(int32_t objectKind) {
    CVObjectBase* object = g_recycled[objectKind];
    if (object == nullptr) return nullptr;
    g_recycled[objectKind] = object->m_recycleNext;
    if (object->m_recycleNext != nullptr) object->m_recycleNext->m_scope = nullptr;
    return object;
}

void SetInlineKinds(CVObjectBase* object, uint32_t defaultSlotKind) {
    if (object->m_inlineValues == nullptr || defaultSlotKind == KIND_UNDEFINED) return;
    for (uint32_t i = 0; i < object->m_inlineCount; ++i) object->m_inlineValues[i].kind = defaultSlotKind;
}

} // namespace

CVObjectBase* CreateObjectOfKind(uint32_t inlineCount, uint32_t defaultSlotKind, int32_t objectKind,
                                 bool allocateInline) {
    // A kind outside 0 to 22 has no list, so it gets a new record.
    CVObjectBase* object = objectKind >= 0 && objectKind < OBJECT_KIND_COUNT ? TakeRecycled(objectKind) : nullptr;
    if (object != nullptr) {
        if (object->m_inlineCapacity < inlineCount) {
            // An inline array is never left smaller than the capacity it claims.
            if (allocateInline || object->m_inlineValues != nullptr) {
                auto* grown = static_cast<RValue*>(
                    MEMORY_REALLOC(object->m_inlineValues, static_cast<size_t>(inlineCount) * sizeof(RValue)));
                if (grown != nullptr) {
                    object->m_inlineValues = grown;
                    object->m_inlineCapacity = inlineCount;
                }
            } else {
                // With no array the capacity is only a claim, as in a new record: 0 becomes 5 for
                // a count of 5 and the pointer stays null.
                object->m_inlineCapacity = inlineCount;
            }
        }
        object->m_inlineCount = inlineCount;
        object->m_defaultSlotKind = defaultSlotKind;
        object->m_kind = objectKind;
        object->m_recycleNext = nullptr;
        object->m_scope = nullptr;
        object->m_prototype = nullptr;
        // A recycled record starts as a new one would: without the hooks of its last use.
        object->m_getOwnProperty = nullptr;
        object->m_deleteProperty = nullptr;
        object->m_defineOwnProperty = nullptr;
        SetInlineKinds(object, defaultSlotKind);
    } else {
        object = new CVObjectBase(inlineCount, defaultSlotKind);
        object->m_kind = objectKind;
    }
    // A new record arrives with its capacity claimed but no array. The block is zeroed because
    // `SetInlineKinds` writes kinds only, not payloads.
    if (allocateInline && object->m_inlineValues == nullptr && inlineCount > 0) {
        object->m_inlineValues = static_cast<RValue*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(inlineCount) * sizeof(RValue)));
        object->m_inlineCapacity = inlineCount;
        SetInlineKinds(object, defaultSlotKind);
    }
    GC_EnterNewObject(object, objectKind);
    object->m_birthCycle = GC_GetCycle();
    // Assigned whole, so that flags of the record's last use, such as `OBJECT_FLAG_DISPOSED`, do
    // not carry over.
    object->m_flags = OBJECT_FLAG_EXTENSIBLE;
    return object;
}

CVObjectBase* RValue_NewStruct(RValue* value) {
    CVObjectBase* object = CreateObjectOfKind(static_cast<uint32_t>(g_Package.instanceVariableCount), KIND_UNSET,
                                              OBJECT_KIND_STRUCT, false);
    // Overwrites the value without releasing it, so the caller must pass one that holds no
    // reference.
    value->obj = object;
    value->kind = KIND_OBJECT;
    return object;
}

// The members must be freed beforehand: creation resets links and hooks but does not empty a map.
void Objects_Recycle(CVObjectBase* object) {
    CVObjectBase*& head = g_recycled[object->m_kind];
    object->m_recycleNext = head;
    object->m_scope = nullptr;
    if (head != nullptr) head->m_scope = object;
    head = object;
}

// Touches only the ends, so the chain must already be linked both ways and `tail` must be its last
// record. A, B put before C gives A, B, C.
void Objects_SpliceRecycled(int32_t objectKind, CVObjectBase* head, CVObjectBase* tail) {
    if (head == nullptr) return;
    CVObjectBase*& mainHead = g_recycled[objectKind];
    tail->m_recycleNext = mainHead;
    if (mainHead != nullptr) mainHead->m_scope = tail;
    head->m_scope = nullptr;
    mainHead = head;
}

void Objects_FreeRecycled() {
    for (CVObjectBase*& head : g_recycled) {
        while (head != nullptr) {
            CVObjectBase* next = head->m_recycleNext;
            delete head;
            head = next;
        }
    }
}

// Reads the clock after every eighth record of a kind: with 20 records, after 8 and 16. Shorter
// lists are freed unchecked, so the budget can be overrun. The result is the time spent, not
// whether anything is left.
int64_t Objects_FreeRecycledWithin(int64_t budget) {
    int64_t start = Timing_Time();
    for (CVObjectBase*& head : g_recycled) {
        int32_t freed = 0;
        while (head != nullptr) {
            CVObjectBase* next = head->m_recycleNext;
            delete head;
            head = next;
            // The loop may stop here with the list still in use, so its head must have no previous
            // link.
            if (head != nullptr) head->m_scope = nullptr;
            if (++freed % 8 == 0 && Timing_Time() - start > budget) return Timing_Time() - start;
        }
    }
    return Timing_Time() - start;
}

int32_t Objects_RecycledCount(int32_t objectKind) {
    int32_t count = 0;
    for (CVObjectBase* object = g_recycled[objectKind]; object != nullptr; object = object->m_recycleNext) ++count;
    return count;
}
