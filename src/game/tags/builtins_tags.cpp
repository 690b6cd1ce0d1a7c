#include "game/tags/builtins_tags.h"

#include "foundation/memory_manager.h"
#include "game/tags/tag_manager.h"
#include "objects/string_array_argument.h"
#include "script/argument_readers.h"
#include "script/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/ref_array.h"
#include "script/ref_string.h"

namespace {

// Both built-ins answer a new array, empty when anything fails, and read their tags from the
// first argument. The tags (a block to free), or null after a failure was reported.
const char** StartCall(RValue* result, RefDynamicArrayOfRValue** array, const char* name, int32_t argumentCount,
                       int32_t expected, const RValue* arguments, int32_t* count) {
    *array = RefDynamicArray_Create();
    result->arr = *array;
    result->flags = 0;
    result->kind = KIND_ARRAY;
    *count = 0;
    if (argumentCount != expected) {
        ReportRuntimeError("%s() - wrong number of arguments", name);
        return nullptr;
    }
    return GetStringArrayArgument(arguments, 0, name, count);
}

void F_Tag_Get_Asset_Ids(RValue* result, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    RefDynamicArrayOfRValue* array;
    int32_t count;
    const char** names = StartCall(result, &array, "tag_get_asset_ids", argumentCount, 2, arguments, &count);
    if (names == nullptr) return;
    int32_t found = 0;
    int32_t* ids = Tags_GetAssetIds(names, count, ArgGetInt32(arguments, 1), &found);
    MemoryManager_Free(names);
    RValue item;
    item.flags = 0;
    item.kind = KIND_NUMBER;
    for (int32_t i = 0; i < found; ++i) {
        item.real = ids[i];
        RefDynamicArray_Push(array, &item);
    }
    MemoryManager_Free(ids);
}

void F_Tag_Get_Assets(RValue* result, CVObjectBase*, CVObjectBase*, int32_t argumentCount, RValue* arguments) {
    RefDynamicArrayOfRValue* array;
    int32_t count;
    const char** names = StartCall(result, &array, "tag_get_assets", argumentCount, 1, arguments, &count);
    if (names == nullptr) return;
    int32_t found = 0;
    const char** assetNames = Tags_GetAssetNames(names, count, &found);
    MemoryManager_Free(names);
    for (int32_t i = 0; i < found; ++i) {
        RValue item;
        RValue_InitString(&item, assetNames[i]);
        RefDynamicArray_Push(array, &item);
        RValue_Free(&item);
    }
    MemoryManager_Free(assetNames);
}

struct TagBuiltin {
    const char* name;
    BuiltinFn routine;
    int32_t argumentCount;
};

const TagBuiltin kTagBuiltins[] = {
    {"tag_get_asset_ids", F_Tag_Get_Asset_Ids, 2},
    {"tag_get_assets", F_Tag_Get_Assets, 1},
    {"asset_get_tags", Function_NotAvailable, 1},
    {"asset_add_tags", Function_NotAvailable, 2},
    {"asset_remove_tags", Function_NotAvailable, 2},
    {"asset_has_tags", Function_NotAvailable, 2},
    {"asset_has_any_tag", Function_NotAvailable, 2},
    {"asset_clear_tags", Function_NotAvailable, 1},
};

} // namespace

void RegisterTagFunctions() {
    for (const TagBuiltin& builtin : kTagBuiltins) Function_Add(builtin.name, builtin.routine, builtin.argumentCount);
}
