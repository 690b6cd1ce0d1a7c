#include "data/ds/ds_builtin_support.h"

#include <cstring>

#include "data/ds/ds_pools.h"
#include "foundation/memory_manager.h"
#include "script/argument_readers.h"
#include "script/ref_string.h"

DsArguments::DsArguments(RValue* given, int32_t count, int32_t needed) : values(given) {
    if (count >= needed) return;
    if (count < 0) count = 0;
    // The caller's values are only borrowed for the call, so a bitwise copy takes no reference.
    if (count > 0) std::memcpy(m_padded, given, static_cast<size_t>(count) * sizeof(RValue));
    for (int32_t i = count; i < needed && i < kMostNeeded; ++i) RValue_InitUndefined(&m_padded[i]);
    values = m_padded;
}

void* DsBuiltin_Find(int32_t kind, int32_t index) {
    void* structure = DsPool_Live(DsPool_Get(kind), index);
    if (structure == nullptr) DS_ReportBadIndex();
    return structure;
}

void DsBuiltin_Create(RValue* result, int32_t kind, void* (*make)()) {
    DsPool* pool = DsPool_Get(kind);
    int32_t index = DsPool_AllocIndex(pool);
    if (index >= 0) pool->slots[index] = make();
    DsResult_Real(result, index);
}

void DsBuiltin_Destroy(RValue* args, int32_t kind, void (*destroy)(void*)) {
    int32_t index = ArgGetInt32(args, 0);
    void* structure = DsBuiltin_Find(kind, index);
    if (structure == nullptr) return;
    destroy(structure);
    DsPool_Get(kind)->slots[index] = nullptr;
}

void DsResult_Real(RValue* result, double value) {
    RValue_SetUndefined(result);
    result->real = value;
    result->kind = KIND_NUMBER;
}

void DsResult_Bool(RValue* result, bool value) {
    RValue_SetUndefined(result);
    result->real = value ? 1.0 : 0.0;
    result->kind = KIND_BOOL;
}

void DsResult_Copy(RValue* result, const RValue* value) {
    if (value == nullptr) {
        RValue_SetUndefined(result);
        return;
    }
    RValue_Assign(result, value);
}

void DsResult_Unmarked(RValue* result, const RValue* value) {
    DsResult_Copy(result, value);
    result->kind &= RVALUE_KIND_MASK;
}

void DsResult_Text(RValue* result, char* text) {
    RValue_SetString(result, text);
    MemoryManager_Free(text);
}
