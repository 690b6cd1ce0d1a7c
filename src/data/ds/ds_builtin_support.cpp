/*
 * Connects the built-ins to the structure pools by index, and turns held values and text forms
 * into script results.
 */
#include "data/ds/ds_builtin_support.h"

#include "data/ds/ds_pools.h"
#include "foundation/memory/memory_manager.h"
#include "script/builtins/argument_readers.h"
#include "script/values/ref_string.h"

void* DsBuiltin_Find(int32_t kind, int32_t index) {
    void* structure = DsPool_Live(DsPool_Get(kind), index);
    if (structure == nullptr) DS_ReportBadIndex();
    return structure;
}

void DsBuiltin_Create(RValue* result, int32_t kind, void* (*make)()) {
    DsPool* pool = DsPool_Get(kind);
    int32_t index = DsPool_AllocIndex(pool);
    // The slot is reserved before anything is built, so a failed reservation leaves no structure
    // without an owner.
    if (index >= 0) pool->slots[index] = make();
    RValue_SetReal(result, index);
}

void DsBuiltin_Destroy(RValue* args, int32_t kind, void (*destroy)(void*)) {
    int32_t index = ArgGetInt32(args, 0);
    void* structure = DsBuiltin_Find(kind, index);
    if (structure == nullptr) return;
    destroy(structure);
    // The slot is freed last, after the structure it names has been deleted.
    DsPool_Clear(DsPool_Get(kind), index);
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
    // Only the copy in the result loses its marks; the held value keeps them, so its holder still
    // destroys the nested structure.
    result->kind &= RVALUE_KIND_MASK;
}

void DsResult_Text(RValue* result, char* text) {
    // The result must take the text before the next line frees it.
    RValue_SetString(result, text);
    MemoryManager_Free(text);
}
