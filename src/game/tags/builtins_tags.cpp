#include "game/tags/builtins_tags.h"

#include "foundation/memory_manager.h"
#include "game/tags/tag_manager.h"
#include "objects/string_array_argument.h"
#include "script/argument_count.h"
#include "script/argument_readers.h"
#include "script/builtin_routine.h"
#include "script/ref_array.h"
#include "script/ref_string.h"

namespace {

// Both built-ins answer a new array, empty when anything fails, and read their tags from the
// first argument. The tags (a block to free), or null after a failure was reported.
const char** StartCall(RValue* result, RefDynamicArrayOfRValue** array, int32_t argc, int32_t expected,
                       const RValue* args, int32_t* count) {
    *array = RefDynamicArray_Create();
    RValue_SetArray(result, *array);
    *count = 0;
    if (!Builtin_HasArguments(argc, expected, expected, "%s() - wrong number of arguments")) return nullptr;
    return GetStringArrayArgument(args, 0, CurrentBuiltinName, count);
}

BUILTIN(F_Tag_Get_Asset_Ids, 0) {
    RefDynamicArrayOfRValue* array;
    int32_t count;
    const char** names = StartCall(result, &array, argc, 2, args, &count);
    if (names == nullptr) return;
    int32_t found = 0;
    int32_t* ids = Tags_GetAssetIds(names, count, ArgGetInt32(args, 1), &found);
    MemoryManager_Free(names);
    for (int32_t i = 0; i < found; ++i) {
        RValue item = RValue_Number(ids[i]);
        RefDynamicArray_Push(array, &item);
    }
    MemoryManager_Free(ids);
}

BUILTIN(F_Tag_Get_Assets, 0) {
    RefDynamicArrayOfRValue* array;
    int32_t count;
    const char** names = StartCall(result, &array, argc, 1, args, &count);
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

constexpr BuiltinRow kTagBuiltins[] = {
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

void RegisterTagFunctions() { Function_AddTable(kTagBuiltins); }
