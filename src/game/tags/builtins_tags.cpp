/*
 * Connects the script functions for asset tags to the tag manager. The two tag_get functions start
 * through StartCall, which prepares the result array and reads the tags; the asset functions pass
 * through ReadAssetCall, steered by an AssetCall row that describes their arguments. Calls that
 * take a tag list and answer yes or no share AnswerWithList and differ only in their row and the
 * manager call they supply. Each function sets its default result before reading arguments, so a
 * refused call still answers something valid. Tag lists read from the arguments are blocks that
 * this code must free.
 */
#include "game/tags/builtins_tags.h"

#include "foundation/memory/memory_manager.h"
#include "game/tags/tag_manager.h"
#include "objects/asset_names.h"
#include "objects/string_array_argument.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

// Both built-ins answer a new array, empty when anything fails, and read their tags from the
// first argument. The tags (a block to free), or null after a failure was reported.
const char** StartCall(RValue* result, RefDynamicArrayOfRValue** array, int32_t argc, int32_t expected,
                       const RValue* args, int32_t* count) {
    *array = RefDynamicArray_Create();
    // Attached to the result before any check, so an early return leaves the script an empty
    // array; the callers then push into that same array.
    RValue_SetArray(result, *array);
    *count = 0;
    // The same number as least and most makes the count exact: these two functions have no
    // optional argument.
    if (!Builtin_HasArguments(argc, expected, expected, "%s() - wrong number of arguments")) return nullptr;
    return GetStringArrayArgument(args, 0, CurrentBuiltinName, count);
}

BUILTIN(F_Tag_Get_Asset_Ids, 0) {
    RefDynamicArrayOfRValue* array;
    int32_t count;
    const char** names = StartCall(result, &array, argc, 2, args, &count);
    if (names == nullptr) return;
    int32_t found = 0;
    // A kind of -1 selects assets of every kind; found stays 0 when no asset matches.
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
    // The tags can go at once: the names in assetNames are those of assets and do not point into
    // this block.
    MemoryManager_Free(names);
    for (int32_t i = 0; i < found; ++i) {
        RValue item;
        RValue_InitString(&item, assetNames[i]);
        RefDynamicArray_Push(array, &item);
        // The item is a local holding a string, so it is released on each turn of the loop.
        RValue_Free(&item);
    }
    // Frees the block of pointers only; the asset names themselves are not this function's to
    // free.
    MemoryManager_Free(assetNames);
}

// How one asset_*_tags built-in reads its call: the counts it accepts, where the asset-type
// argument stands, and its texts (the two has-built-ins share theirs).
struct AssetCall {
    // Serves as both the smallest argument count and the position of the asset type. With 2, a
    // call may have 2 or 3 arguments and the type is args[2]; with 1, it may have 1 or 2 and the
    // type is args[1].
    int32_t least;
    const char* countMessage;
    const char* typeMessage;
    // Also the name handed to GetStringArrayArgument when it reads the list.
    const char* listName; // null: the built-in takes no tag list
};

constexpr AssetCall kAdd{2, "asset_add_tags() - wrong number of arguments",
                         "asset_add_tags() - asset type argument is required", "asset_add_tags"};
constexpr AssetCall kRemove{2, "asset_remove_tags() - wrong number of arguments",
                            "asset_remove_tags() - asset type argument is required", "asset_remove_tags"};
constexpr AssetCall kHasAll{2, "asset_has_tag() - wrong number of arguments",
                            "asset_has_tag() - asset type argument is required", "asset_has_tag"};
constexpr AssetCall kHasAny{2, "asset_has_any_tag() - wrong number of arguments",
                            "asset_has_any_tag() - asset type argument is required", "asset_has_tag"};
constexpr AssetCall kClear{1, "asset_clear_tags() - wrong number of arguments",
                           "asset_clear_tags() - asset type argument is required", nullptr};
constexpr AssetCall kGet{1, "asset_get_tags() - wrong number of arguments",
                         "asset_get_tags() - asset type argument is required", nullptr};

// The asset a call names (by name, or by index with the asset-type argument after the others) and
// its tag list. False when the call was refused: reported, or the list printed its complaint.
struct AssetTarget {
    // Filled from the name lookup or straight from the arguments. A negative index is not refused
    // here; the manager's add, remove and clear turn it away.
    int32_t index = -1;
    int32_t kind = -1;
    const char** names = nullptr; // a block to free
    int32_t count = 0;
};

// On success with a tag list the caller owns target->names and must free it. On failure there is
// no block to free.
bool ReadAssetCall(const AssetCall& call, int32_t argc, const RValue* args, AssetTarget* target) {
    if (argc < call.least || argc > call.least + 1) {
        ReportRuntimeError("%s", call.countMessage);
        return false;
    }
    const bool byName = RValue_Kind(&args[0]) == KIND_STRING;
    // An index alone does not say which kind of asset is meant, so the type becomes compulsory; a
    // name brings its kind from the lookup.
    if (!byName && argc == call.least) {
        ReportRuntimeError("%s", call.typeMessage);
        return false;
    }
    // With a name, a type argument that was passed as well is accepted but not read.
    if (byName) {
        target->index = Asset_FindByName(ArgGetString(args, 0), &target->kind);
    } else {
        target->index = ArgGetInt32(args, 0);
        target->kind = ArgGetInt32(args, call.least);
    }
    // For asset_get_tags and asset_clear_tags the asset is all there is to read, and names stays
    // null.
    if (call.listName == nullptr) return true;
    target->names = GetStringArrayArgument(args, 1, call.listName, &target->count);
    return target->names != nullptr;
}

// The answer of a call with a tag list: the manager's answer as 1 or 0 (0 when refused).
template <typename Answer>
void AnswerWithList(RValue* result, const AssetCall& call, int32_t argc, const RValue* args, Answer&& answer) {
    // Set first, because a refused call returns without touching the result again.
    RValue_SetReal(result, 0);
    AssetTarget target;
    if (!ReadAssetCall(call, argc, args, &target)) return;
    const bool yes = answer(target);
    // Safe to free straight after the answer, since the manager stores its own interned pointers
    // and not those of this block.
    MemoryManager_Free(target.names);
    RValue_SetReal(result, yes ? 1 : 0);
}

} // namespace

BUILTIN(F_AssetGetTags, 0) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(result, array);
    AssetTarget target;
    if (!ReadAssetCall(kGet, argc, args, &target)) return;
    const AssetTagList* list = Tags_GetAssetTags(target.index, target.kind);
    // An asset without a list gives null, which ends the loop at once and leaves the array empty.
    // The list belongs to the manager and is only read here.
    for (int32_t i = 0; list != nullptr && i < list->count; ++i) {
        RValue item;
        RValue_InitString(&item, list->names[i]);
        RefDynamicArray_Push(array, &item);
        RValue_Free(&item);
    }
}

BUILTIN(F_AssetAddTags, 0) {
    AnswerWithList(result, kAdd, argc, args,
                   [](const AssetTarget& t) { return Tags_AddToAsset(t.index, t.kind, t.names, t.count); });
}

BUILTIN(F_AssetRemoveTags, 0) {
    AnswerWithList(result, kRemove, argc, args,
                   [](const AssetTarget& t) { return Tags_RemoveFromAsset(t.index, t.kind, t.names, t.count); });
}

BUILTIN(F_AssetHasTags, 0) {
    // The final true asks for every tag to be present; F_AssetHasAnyTag passes false to be content
    // with one.
    AnswerWithList(result, kHasAll, argc, args,
                   [](const AssetTarget& t) { return Tags_AssetHasTags(t.index, t.kind, t.names, t.count, true); });
}

BUILTIN(F_AssetHasAnyTag, 0) {
    AnswerWithList(result, kHasAny, argc, args,
                   [](const AssetTarget& t) { return Tags_AssetHasTags(t.index, t.kind, t.names, t.count, false); });
}

BUILTIN(F_AssetClearTags, 0) {
    RValue_SetReal(result, 0);
    AssetTarget target;
    if (!ReadAssetCall(kClear, argc, args, &target)) return;
    RValue_SetReal(result, Tags_ClearAsset(target.index, target.kind) ? 1 : 0);
}

namespace {

// The number is the count without the optional asset type, so for the asset functions it must
// agree with the least value of their AssetCall row.
constexpr BuiltinRow kTagBuiltins[] = {
    {"tag_get_asset_ids", F_Tag_Get_Asset_Ids, 2},
    {"tag_get_assets", F_Tag_Get_Assets, 1},
    {"asset_get_tags", F_AssetGetTags, 1},
    {"asset_add_tags", F_AssetAddTags, 2},
    {"asset_remove_tags", F_AssetRemoveTags, 2},
    {"asset_has_tags", F_AssetHasTags, 2},
    {"asset_has_any_tag", F_AssetHasAnyTag, 2},
    {"asset_clear_tags", F_AssetClearTags, 1},
};

} // namespace

void RegisterTagFunctions() { Function_AddTable(kTagBuiltins); }
