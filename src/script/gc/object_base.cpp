/*
 * Keeps an object's members in two stores, an inline value array indexed by id and a map from id
 * to pooled slots, and frees both when the object dies. Access by name turns the name into an id
 * first and then works on the same slots as access by id. Freeing goes through one routine for
 * both threads: the release list it is given, or its absence, decides whether strings and arrays
 * are released on the spot or left for the main thread.
 */
#include "script/gc/object_base.h"

#include "foundation/memory/memory_manager.h"
#include "foundation/run/run_state.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/gc/collector_state.h"
#include "script/gc/deferred_release_list.h"
#include "script/gc/root_stack.h"
#include "script/gc/value_slot_pool.h"
#include "script/gc/weak_ref.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/scratch_arena.h"

// The capacity is claimed here while the array pointer is still null, so code that indexes the
// array must test the pointer as well, as `GetSlot` does.
CVObjectBase::CVObjectBase(uint32_t inlineCount, uint32_t defaultSlotKind)
    : m_inlineValues(nullptr), m_recycleNext(nullptr), m_scope(nullptr), m_prototype(nullptr), m_className(nullptr),
      m_getOwnProperty(nullptr), m_deleteProperty(nullptr), m_defineOwnProperty(nullptr), m_propertyMap(nullptr),
      m_weakRefs(nullptr), m_weakRefCount(0), m_inlineCount(inlineCount), m_flags(OBJECT_FLAG_EXTENSIBLE),
      m_inlineCapacity(inlineCount), m_visit(0), m_markStamp(0), m_generation(0), m_birthCycle(GC_GetCycle()),
      m_tableSlot(-1), m_defaultSlotKind(defaultSlotKind), m_kind(OBJECT_KIND_STRUCT) {}

// Also runs on records that `FreeMembers` has already emptied: the array pointer is null then, and
// a map that was kept has no entries left, so only the map itself is deleted.
CVObjectBase::~CVObjectBase() {
    if (m_propertyMap != nullptr) {
        for (auto& entry : *m_propertyMap) {
            // The value is emptied first, while the slot is still this object's; after the release
            // it belongs to the pool.
            RValue_SetUndefined(entry.value);
            RValueSlot_Release(entry.value);
        }
        delete m_propertyMap;
        m_propertyMap = nullptr;
    }
    if (m_inlineValues != nullptr) {
        for (uint32_t i = 0; i < m_inlineCapacity; ++i) RValue_SetUndefined(&m_inlineValues[i]);
        MemoryManager_Free(m_inlineValues);
        m_inlineValues = nullptr;
    }
    MemoryManager_Free(m_weakRefs);
    m_weakRefs = nullptr;
    m_weakRefCount = 0;
    m_prototype = nullptr;
}

// Member slots ------------------------------------------------------------------------------------

RValue* CVObjectBase::NewMapSlot(int32_t id) {
    // Callers must have made the map and found the id absent; neither is tested here. The map
    // stores a pointer to the slot, so the slot keeps its address when the map rearranges its
    // entries.
    RValue* slot = RValueSlot_Alloc();
    slot->kind = m_defaultSlotKind;
    slot->ptr = nullptr;
    m_propertyMap->Insert(id, slot);
    return slot;
}

RValue* CVObjectBase::LookupMapSlot(int32_t id) const {
    if (m_propertyMap == nullptr) return nullptr;
    PropertyMap::Entry* entry = m_propertyMap->Find(id);
    return entry != nullptr ? entry->value : nullptr;
}

// The unsigned cast makes a negative id huge, so it fails the capacity test too: with capacity 4,
// ids 0 to 3 index the array, while 4 and -1 go to the map.
RValue* CVObjectBase::GetSlot(int32_t id) {
    // An id past the inline array (a member added by name, say) is kept in the map rather than
    // written past the array's end.
    if (m_inlineValues != nullptr && static_cast<uint32_t>(id) < m_inlineCapacity) return &m_inlineValues[id];
    return GetMapSlot(id);
}

RValue* CVObjectBase::GetMapSlot(int32_t id) {
    if (m_propertyMap == nullptr) m_propertyMap = new PropertyMap(PROPERTY_MAP_INITIAL_SIZE);
    if (PropertyMap::Entry* entry = m_propertyMap->Find(id)) return entry->value;
    return NewMapSlot(id);
}

RValue* CVObjectBase::FindSlot(int32_t id) {
    if (m_propertyMap == nullptr) m_propertyMap = new PropertyMap(PROPERTY_MAP_INITIAL_SIZE);
    return LookupMapSlot(id);
}

// May return the prototype's own slot, and a write through that would change the prototype itself;
// `GetOwnForWrite` is the lookup for writers. Inline values are not consulted.
RValue* CVObjectBase::GetOrCreate(int32_t id) {
    RValue* slot = LookupMapSlot(id);
    if (slot == nullptr && m_prototype != nullptr) slot = m_prototype->LookupMapSlot(id);
    if (slot == nullptr) slot = GetMapSlot(id);
    if (!RValue_IsNativeProperty(slot)) return slot;
    // The result lives in scratch memory, so writing to it does not reach the property.
    auto* read = static_cast<RValue*>(Scratch_Alloc(sizeof(RValue)));
    RValue_InitUndefined(read);
    RValue_GetElement(read, slot, this, ARRAY_INDEX_NONE, false, false);
    return read;
}

RValue* CVObjectBase::GetOwnForWrite(int32_t id) {
    if (RValue* own = LookupMapSlot(id)) return own;
    if (m_propertyMap == nullptr) m_propertyMap = new PropertyMap(PROPERTY_MAP_INITIAL_SIZE);
    RValue* slot = RValueSlot_Alloc();
    slot->kind = m_defaultSlotKind;
    slot->ptr = nullptr;
    // The inherited value is copied before the slot enters the map, so a lookup made meanwhile
    // cannot find a half-made member.
    if (m_prototype != nullptr) {
        if (const RValue* inherited = m_prototype->LookupMapSlot(id)) {
            GCRootScope root(this);
            RValue_Assign(slot, inherited);
        }
    }
    m_propertyMap->Insert(id, slot);
    return slot;
}

// Freeing -----------------------------------------------------------------------------------------

void CVObjectBase::FreeMembers(bool keepMap, DeferredReleaseList* list) {
    if (m_inlineValues != nullptr) {
        // On the collector thread, strings and arrays held inline wait for the main thread like
        // member values do, and so does the array that holds them.
        bool deferred = false;
        // Runs to the capacity, not the count: with count 3 and capacity 8, values 3 to 7 are
        // emptied as well.
        for (uint32_t i = 0; i < m_inlineCapacity; ++i) {
            if (list != nullptr && DeferredRelease_Needed(&m_inlineValues[i])) {
                // Inline values pass false and map slots true: an inline value is part of the
                // array's block, while a map slot goes back to the pool by itself.
                DeferredRelease_AddValue(list, &m_inlineValues[i], false);
                deferred = true;
            } else {
                RValue_SetUndefined(&m_inlineValues[i]);
            }
        }
        // One deferred value holds back the whole block, because the list still points into it. Of
        // three values with one string, two are emptied now and the block waits.
        if (deferred) {
            DeferredRelease_AddBlock(list, m_inlineValues);
        } else {
            MemoryManager_Free(m_inlineValues);
        }
        m_inlineValues = nullptr;
    }
    // With the array gone the record must claim no room; `CreateObjectOfKind` raises the capacity
    // again on reuse.
    m_inlineCapacity = 0;
    m_inlineCount = 0;
    if (m_propertyMap != nullptr) {
        for (auto& entry : *m_propertyMap) {
            RValue* slot = entry.value;
            if (list != nullptr && DeferredRelease_Needed(slot)) {
                // From here the slot is the list's. The map keeps its pointer until it is cleared
                // or deleted below, so nothing may look members up in between.
                DeferredRelease_AddValue(list, slot, true);
                continue;
            }
            RValue_SetUndefined(slot);
            // Even an emptied slot is not returned to the pool from the collector thread; it is
            // gathered for the main thread to give back.
            if (list != nullptr) {
                DeferredRelease_AddSlot(list, slot);
            } else {
                RValueSlot_Release(slot);
            }
        }
        // A small emptied map stays for the object's next life.
        if (keepMap && m_propertyMap->Size() <= PROPERTY_MAP_INITIAL_SIZE) {
            m_propertyMap->Clear();
        } else {
            delete m_propertyMap;
            m_propertyMap = nullptr;
        }
    }
    m_prototype = nullptr;
}

void CVObjectBase::Free(bool keepMap) {
    ClearWeakRefs();
    FreeMembers(keepMap, nullptr);
}

// Unlike `Free`, leaves the weak references alone; `AddWeakRef` flags the table slot on their
// account.
void CVObjectBase::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) { FreeMembers(keepMap, list); }

// Weak references ---------------------------------------------------------------------------------

void CVObjectBase::ClearWeakRefs() {
    for (uint32_t i = 0; i < m_weakRefCount; ++i) m_weakRefs[i]->m_target = nullptr;
    MemoryManager_Free(m_weakRefs);
    m_weakRefs = nullptr;
    m_weakRefCount = 0;
}

// The same reference added twice takes two entries, and `RemoveWeakRef` takes out one per call.
// The object must be in the table by now, as the flag is set through its table slot.
void CVObjectBase::AddWeakRef(CWeakRef* weakRef) {
    auto* grown = static_cast<CWeakRef**>(MEMORY_REALLOC(m_weakRefs, (m_weakRefCount + 1) * sizeof(CWeakRef*)));
    if (grown == nullptr) return;
    m_weakRefs = grown;
    m_weakRefs[m_weakRefCount++] = weakRef;
    GCTable_FlagSlot(m_tableSlot, GC_SLOT_CLEAR_ON_MAIN);
}

void CVObjectBase::RemoveWeakRef(CWeakRef* weakRef) {
    for (uint32_t i = 0; i < m_weakRefCount; ++i) {
        if (m_weakRefs[i] != weakRef) continue;
        // The last entry fills the gap, so order is not kept: removing B from A, B, C, D leaves A,
        // D, C.
        m_weakRefs[i] = m_weakRefs[--m_weakRefCount];
        return;
    }
}

// Members by name ---------------------------------------------------------------------------------

RValue* CVObjectBase::MemberSlotForWrite(const char* name) {
    // Tested before the name is looked up, so a refused write does not add a new variable name.
    if (!IsExtensible()) return nullptr;
    int32_t id = Variable_FindOrAddName(name);
    return id >= 0 ? GetSlot(id) : nullptr;
}

void CVObjectBase::SetMemberString(const char* name, const char* text, uint32_t attributes) {
    if (RValue* slot = MemberSlotForWrite(name)) {
        RValue_SetString(slot, text);
        slot->flags = attributes;
    }
}

void CVObjectBase::SetMemberValue(const char* name, const RValue* value, uint32_t attributes) {
    if (RValue* slot = MemberSlotForWrite(name)) {
        GCRootScope root(this);
        RValue_Assign(slot, value);
        slot->flags = attributes;
    }
}

namespace {

// The old reference is freed before the payload is overwritten, since its pointer would be lost
// otherwise. `bits` is stored raw, so a real has to come through `RealBits`.
void StorePlain(RValue* slot, uint32_t kind, int64_t bits, uint32_t attributes) {
    if (RValue_HoldsReference(slot->kind)) RValue_Free(slot);
    slot->i64 = bits;
    slot->flags = attributes;
    slot->kind = kind;
}

// Passes on the bit pattern, not a converted number: 1.0 gives 0x3FF0000000000000.
int64_t RealBits(double value) {
    RValue bits;
    bits.real = value;
    return bits.i64;
}

} // namespace

// Stored as a double, so integers beyond 2^53 may be rounded: 9007199254740993 becomes
// 9007199254740992. `SetMemberInt64` keeps all 64 bits.
void CVObjectBase::SetMemberInt(const char* name, int64_t value, uint32_t attributes) {
    if (RValue* slot = MemberSlotForWrite(name))
        StorePlain(slot, KIND_NUMBER, RealBits(static_cast<double>(value)), attributes);
}

void CVObjectBase::SetMemberReal(const char* name, double value, uint32_t attributes) {
    if (RValue* slot = MemberSlotForWrite(name)) StorePlain(slot, KIND_NUMBER, RealBits(value), attributes);
}

void CVObjectBase::SetMemberObject(const char* name, CVObjectBase* value, uint32_t attributes) {
    if (RValue* slot = MemberSlotForWrite(name)) {
        StorePlain(slot, KIND_OBJECT, 0, attributes);
        slot->obj = value;
        // Tells the collector of the new link from this object; a marking already under way could
        // otherwise miss the value.
        GC_WriteBarrier(this, value);
    }
}

// Has no write barrier, unlike `SetMemberObject`: the collector is not told of this pointer.
void CVObjectBase::SetMemberPtr(const char* name, void* value, uint32_t attributes) {
    if (RValue* slot = MemberSlotForWrite(name)) {
        StorePlain(slot, KIND_PTR, 0, attributes);
        slot->ptr = value;
    }
}

void CVObjectBase::SetMemberInt64(const char* name, int64_t value, uint32_t attributes) {
    if (RValue* slot = MemberSlotForWrite(name)) StorePlain(slot, KIND_INT64, value, attributes);
}

// The payload is the real 1.0 or 0.0, not an integer, so it must be read back as a real.
void CVObjectBase::SetMemberBool(const char* name, bool value, uint32_t attributes) {
    if (RValue* slot = MemberSlotForWrite(name)) StorePlain(slot, KIND_BOOL, RealBits(value ? 1.0 : 0.0), attributes);
}

void CVObjectBase::SetMemberNull(const char* name, uint32_t attributes) {
    if (RValue* slot = MemberSlotForWrite(name)) StorePlain(slot, KIND_NULL, 0, attributes);
}

// Ignores the extensible flag, so it can add a slot where the setters would refuse.
RValue* CVObjectBase::GetMemberByName(const char* name) {
    int32_t id = Variable_FindOrAddName(name);
    return id >= 0 ? GetSlot(id) : nullptr;
}

RValue* CVObjectBase::FindMemberByName(const char* name) {
    int32_t id = Variable_FindExistingId(name);
    return id >= 0 ? GetSlot(id) : nullptr;
}

// Looks only in the own map, not in inline values or the prototype. A slot that a lookup created
// with the default kind `KIND_UNSET` still counts as absent.
bool CVObjectBase::HasMember(const char* name) {
    if (m_propertyMap == nullptr) return false;
    // A member named like a built-in variable is kept under the built-in's id, as it was written.
    const int32_t id = Variable_FindExistingId(name);
    if (id < 0) return false;
    const RValue* slot = LookupMapSlot(id);
    return slot != nullptr && RValue_Kind(slot) != KIND_UNSET;
}

RValue* CVObjectBase::GetDispose(RValue* out) {
    RValue_SetUndefined(out);
    out->kind = KIND_UNSET;
    // `HasMember` goes first because `FindMemberByName` creates a missing slot once the name has
    // an id; merely asking would add a member.
    if (g_Run.GameRunning && HasMember("@@Dispose@@")) RValue_Assign(out, FindMemberByName("@@Dispose@@"));
    return out;
}
