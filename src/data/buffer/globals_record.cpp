#include "data/buffer/globals_record.h"

#include <algorithm>

#include "data/buffer/buffer.h"
#include "data/buffer/value_serialise.h"
#include "foundation/memory/memory_manager.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/global_object.h"
#include "script/gc/object_base.h"
#include "script/gc/root_stack.h"
#include "script/package/package_data.h"
#include "script/package/variable_chunk.h"

namespace {

// The user variables' slots a global of the game may use; saves made when only the global count
// was recorded hold that many.
int32_t UserSlotCount() { return std::max(g_Package.globalVariableCount, g_Package.globalSlotCount); }

// Every slot: the user variables', then the globals named like built-in variables. A save made
// before those were recorded holds the user variables' slots alone.
int32_t SlotCount() { return UserSlotCount() + static_cast<int32_t>(g_Package.builtinNamedGlobals.size()); }

// The variable id of slot i of the record.
int32_t SlotId(int32_t i) {
    const int32_t users = UserSlotCount();
    return i < users ? VARIABLE_USER_BASE + i : g_Package.builtinNamedGlobals[static_cast<size_t>(i - users)];
}

bool PutInt(IBuffer* buffer, int32_t value) {
    return buffer->Write(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, value)) == 0;
}

// The next s32, or false at the end of the buffer.
bool TakeInt(IBuffer* buffer, int32_t* value) {
    RValue field;
    RValue_InitUndefined(&field);
    if (buffer->Read(BUFFER_S32, &field) != 0) return false;
    *value = field.i32;
    return true;
}

// A count the bytes that remain can hold at 4 bytes an entry.
bool Plausible(const IBuffer* buffer, int32_t count) {
    const int64_t remaining = buffer->kind == BUFFER_WRAP ? buffer->size : int64_t{buffer->size} - buffer->position;
    return count >= 0 && count <= remaining / 4;
}

bool ReadRecord(IBuffer* buffer, int32_t count, SavedGlobals* loaded, int32_t* flagCount) {
    if (!Plausible(buffer, count)) return false;
    if (count > 0) {
        loaded->values = static_cast<RValue*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(count) * sizeof(RValue)));
        if (loaded->values == nullptr) return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        loaded->valueCount = i + 1;
        RValue_InitUndefined(&loaded->values[i]);
        if (!RValue_ReadFromBuffer(&loaded->values[i], buffer)) return false;
    }
    if (!TakeInt(buffer, flagCount) || !Plausible(buffer, *flagCount)) return false;
    if (*flagCount == 0) return true;
    loaded->flags = static_cast<uint8_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(*flagCount)));
    if (loaded->flags == nullptr) return false;
    for (int32_t i = 0; i < *flagCount; ++i) {
        int32_t flag;
        if (!TakeInt(buffer, &flag)) return false;
        loaded->flags[i] = flag > 0 ? 1 : 0; // as the boolean reader takes an int32
    }
    return true;
}

void PutInPlace(const SavedGlobals& loaded) {
    CVObjectBase* global = GlobalObject;
    if (global == nullptr) return;
    GCRootScope root(global);
    for (int32_t i = 0; i < loaded.valueCount; ++i) {
        const RValue* value = &loaded.values[i];
        const int32_t id = SlotId(i);
        RValue* slot = Variable_OwnSlot(global, id);
        if (slot == nullptr) {
            if (RValue_Kind(value) == KIND_UNSET) continue; // nothing there, nothing saved
            slot = global->GetSlot(id);
        }
        const bool wasUnset = RValue_Kind(slot) == KIND_UNSET;
        const uint32_t flags = slot->flags;
        RValue_Assign(slot, value);
        slot->flags = wasUnset ? (ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE) : flags;
    }
}

} // namespace

bool Variable_SaveGlobals(IBuffer* buffer) {
    // Writing goes on after a value that could not be stored whole, so that the record keeps its
    // shape; once the buffer refuses, the writes that follow fail as well and cost little.
    const int32_t count = SlotCount();
    bool whole = PutInt(buffer, count);
    RValue unset;
    RValue_InitUnset(&unset);
    CVObjectBase* global = GlobalObject;
    for (int32_t i = 0; i < count; ++i) {
        const RValue* slot = global != nullptr ? Variable_OwnSlot(global, SlotId(i)) : nullptr;
        whole = RValue_WriteToBuffer(slot != nullptr ? slot : &unset, buffer) && whole;
    }
    const int32_t flagCount = Variable_GetGlobalFlagCount();
    whole = PutInt(buffer, flagCount) && whole;
    for (int32_t i = 0; i < flagCount; ++i)
        whole = PutInt(buffer, Variable_IsDeclaredGlobal(VARIABLE_USER_BASE + i) ? 1 : 0) && whole;
    return whole;
}

SavedGlobals::~SavedGlobals() {
    for (int32_t i = 0; i < valueCount; ++i) RValue_SetUndefined(&values[i]);
    MemoryManager_Free(values);
    MemoryManager_Free(flags);
}

const char* Variable_ReadGlobals(IBuffer* buffer, SavedGlobals* saved) {
    int32_t count = 0;
    if (!TakeInt(buffer, &count)) return "Save game is damaged";
    if (count != SlotCount() && count != UserSlotCount() && count != g_Package.globalVariableCount)
        return "Save game format has changed";
    if (!ReadRecord(buffer, count, saved, &saved->flagCount)) return "Save game is damaged";
    return nullptr;
}

bool Variable_RestoreGlobals(const SavedGlobals& saved) {
    if (!Variable_SetGlobalFlags(saved.flags, saved.flagCount)) return false;
    PutInPlace(saved);
    return true;
}

bool Variable_LoadGlobals(IBuffer* buffer) {
    const char* problem = nullptr;
    {
        SavedGlobals saved;
        problem = Variable_ReadGlobals(buffer, &saved);
        if (problem == nullptr && Variable_RestoreGlobals(saved)) return true;
    }
    ReportRuntimeError("%s", problem != nullptr ? problem : "Save game is damaged");
    return false;
}
