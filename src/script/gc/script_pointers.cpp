// The check of every ptr value that is about to reach memory. Nothing is read through an address
// before it is known good: an object is found by its address among the table's entries, a slot by
// the bounds of an array found in the table, a routine in the registry. The hints below only say
// where to look first; each is checked against the table again, so a stale one costs a walk of
// the table and nothing else.
#include "script/gc/script_pointers.h"

#include <cstddef>

#include "foundation/containers/probe_hash_map.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector_state.h"
#include "script/gc/object_base.h"
#include "script/gc/pointer_set.h"
#include "script/values/ref_array.h"

namespace {

using RecordSet = CProbeHashMap<int64_t, uint32_t, PointerSetKeyTraits>;

constexpr uint32_t kHintCount = 256;

struct ScriptPointerState {
    RecordSet* records = nullptr; // made on the first registration
    // Table slots plus one (0: no hint) by a hash of the address: of objects found lately, and of
    // the arrays whose element slots were lent lately.
    int32_t objectHints[kHintCount] = {};
    int32_t slotHints[kHintCount] = {};
};

ScriptPointerState g_state;

int64_t Key(const void* address) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(address)); }

uint32_t HintOf(const void* address) {
    const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
    return static_cast<uint32_t>((bits >> 4) ^ (bits >> 12)) & (kHintCount - 1);
}

CVObjectBase* HintedEntry(int32_t hint) {
    const int32_t slot = hint - 1;
    return slot >= 0 && slot < GCTable.capacity ? GCTable.entries[slot] : nullptr;
}

// The array's element that `slot` is, when it is one.
bool HoldsSlot(const CVObjectBase* object, const void* slot) {
    if (object == nullptr || object->m_kind != OBJECT_KIND_ARRAY) return false;
    const auto* array = static_cast<const RefDynamicArrayOfRValue*>(object);
    if (array->m_items == nullptr || array->m_length <= 0) return false;
    const auto first = reinterpret_cast<uintptr_t>(array->m_items);
    const auto at = reinterpret_cast<uintptr_t>(slot);
    if (at < first) return false;
    const uintptr_t offset = at - first;
    return offset / sizeof(RValue) < static_cast<uintptr_t>(array->m_length) && offset % sizeof(RValue) == 0;
}

int32_t FindObjectSlot(const void* address) {
    int32_t& hint = g_state.objectHints[HintOf(address)];
    if (HintedEntry(hint) == address) return hint - 1;
    for (int32_t slot = 0; slot < GCTable.capacity; ++slot) {
        if (GCTable.entries[slot] == address) {
            hint = slot + 1;
            return slot;
        }
    }
    return -1;
}

RefDynamicArrayOfRValue* FindHolder(const void* slot) {
    int32_t& hint = g_state.slotHints[HintOf(slot)];
    if (CVObjectBase* noted = HintedEntry(hint); HoldsSlot(noted, slot))
        return static_cast<RefDynamicArrayOfRValue*>(noted);
    for (int32_t i = 0; i < GCTable.capacity; ++i) {
        CVObjectBase* object = GCTable.entries[i];
        if (HoldsSlot(object, slot)) {
            hint = i + 1;
            return static_cast<RefDynamicArrayOfRValue*>(object);
        }
    }
    return nullptr;
}

} // namespace

void ScriptRecords_Add(const void* address, ScriptRecordKind kind) {
    if (address == nullptr) return;
    if (g_state.records == nullptr) g_state.records = new RecordSet(16);
    g_state.records->Insert(Key(address), static_cast<uint32_t>(kind));
}

void ScriptRecords_Remove(const void* address) {
    if (g_state.records != nullptr) g_state.records->Delete(Key(address));
}

bool ScriptRecords_Has(const void* address, ScriptRecordKind kind) {
    if (g_state.records == nullptr || address == nullptr) return false;
    const uint32_t* found = g_state.records->FindValue(Key(address));
    return found != nullptr && *found == static_cast<uint32_t>(kind);
}

bool ScriptPointer_IsLiveObject(const void* address) {
    if (address == nullptr) return false;
    return FindObjectSlot(address) >= 0 || ScriptRecords_Has(address, ScriptRecordKind::Object);
}

void ScriptPointer_ReportMissing(const void* address) {
    ReportRuntimeError("Unable to get object for index %d\n",
                       static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address))));
}

CVObjectBase* ScriptPointer_Object(const RValue* value) {
    void* address = value->ptr;
    if (address == nullptr) return nullptr;
    if (ScriptPointer_IsLiveObject(address)) return static_cast<CVObjectBase*>(address);
    ScriptPointer_ReportMissing(address);
    return nullptr;
}

RValue* ScriptPointer_Slot(const RValue* value, RefDynamicArrayOfRValue** holder) {
    void* address = value->ptr;
    RefDynamicArrayOfRValue* array = address != nullptr ? FindHolder(address) : nullptr;
    if (holder != nullptr) *holder = array;
    if (array != nullptr) return static_cast<RValue*>(address);
    ScriptPointer_ReportMissing(address);
    return nullptr;
}

void ScriptPointer_NoteSlot(const RefDynamicArrayOfRValue* array, const RValue* slot) {
    g_state.slotHints[HintOf(slot)] = array->m_tableSlot + 1;
}

void ScriptPointers_Reset() {
    delete g_state.records;
    g_state = ScriptPointerState{};
}
