// The ds_map built-ins. Worker threads build asynchronous event maps while scripts run, so every
// map built-in holds "DsMutex" from before its first argument read to its return (a scope guard,
// so a raised error leaves it too). The secure save and load forms (ds_map_secure.h) take the lock
// themselves while they read or make a map.
#include "data/data_hooks.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_builtin_support.h"
#include "data/ds/ds_builtin_tables.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/ds_map_secure.h"
#include "script/builtins/argument_readers.h"
#include "script/errors/runtime_error.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_array.h"

namespace {

// The value stored by the add_list and add_map forms: only a plain real (its whole kind word 0)
// whose truncation names a live structure of that kind; otherwise `message` is reported.
bool MarkPlainIndex(const RValue* value, int32_t kind, uint32_t mark, const char* message, RValue* marked) {
    if (value->kind != KIND_NUMBER || DsPool_Live(DsPool_Get(kind), TruncateToInt32(value->real)) == nullptr) {
        ReportRuntimeError("%s", message);
        return false;
    }
    *marked = *value;
    marked->kind = KIND_NUMBER | mark;
    return true;
}

// The value stored by the replace_list and replace_map forms: any number that reads as the index
// of a live structure of that kind; its kind word keeps its low 28 bits and gains the mark.
bool MarkAnyIndex(const RValue* args, int32_t kind, uint32_t mark, const char* message, RValue* marked) {
    if (DsPool_Live(DsPool_Get(kind), ArgGetInt32(args, 2)) == nullptr) {
        ReportRuntimeError("%s", message);
        return false;
    }
    *marked = args[2];
    marked->kind = (args[2].kind & 0x0FFFFFFF) | mark;
    return true;
}

BUILTIN(F_DsMapCreate, 0) {
    int32_t buckets = argc == 1 ? ArgGetInt32(args, 0) : CDS_Map::kDefaultBuckets;
    RValue_SetReal(result, DS_AddMap(new CDS_Map(buckets)));
}

BUILTIN(F_DsMapDestroy, 1) {
    DsMutexGuard lock;
    DS_DestroyMap(ArgGetInt32(args, 0));
}

BUILTIN(F_DsMapClear, 1) {
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) map->Clear();
}

BUILTIN(F_DsMapCopy, 2) {
    DsMutexGuard lock;
    CDS_Map* destination = DsBuiltin_Map(ArgGetInt32(args, 0));
    if (destination == nullptr) return;
    if (CDS_Map* source = DsBuiltin_Map(ArgGetInt32(args, 1))) destination->Copy(source);
}

BUILTIN(F_DsMapSize, 1) {
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) RValue_SetReal(result, map->Size());
}

BUILTIN(F_DsMapEmpty, 1) {
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) RValue_SetReal(result, map->Empty());
}

BUILTIN(F_DsMapAdd, 3) {
    RValue_SetReal(result, 0);
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) RValue_SetReal(result, map->Add(&args[1], &args[2]));
}

BUILTIN(F_DsMapSet, 3) {
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) map->Set(&args[1], &args[2]);
}

BUILTIN(F_DsMapSetPre, 3) {
    DsMutexGuard lock;
    int32_t index = ArgGetInt32(args, 0);
    DsResult_Copy(result, &args[2]);
    if (CDS_Map* map = DsBuiltin_Map(index)) map->Set(&args[1], &args[2]);
}

BUILTIN(F_DsMapSetPost, 3) {
    DsMutexGuard lock;
    CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0));
    if (map == nullptr) return;
    map->Set(&args[1], &args[2], result);
    // Marks stay with the map: only ds_map_values_to_array hands them to scripts.
    result->kind &= RVALUE_KIND_MASK;
}

BUILTIN(F_DsMapAddList, 3) {
    RValue_SetReal(result, 0);
    DsMutexGuard lock;
    CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0));
    RValue marked;
    if (map == nullptr ||
        !MarkPlainIndex(&args[2], DS_KIND_LIST, RVALUE_MARK_NESTED_LIST, "Invalid list index for value", &marked))
        return;
    RValue_SetReal(result, map->Add(&args[1], &marked));
}

BUILTIN(F_DsMapAddMap, 3) {
    RValue_SetReal(result, 0);
    DsMutexGuard lock;
    CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0));
    RValue marked;
    if (map == nullptr ||
        !MarkPlainIndex(&args[2], DS_KIND_MAP, RVALUE_MARK_NESTED_MAP, "Invalid map index for value", &marked))
        return;
    RValue_SetReal(result, map->Add(&args[1], &marked));
}

BUILTIN(F_DsMapReplace, 3) {
    RValue_SetReal(result, 0);
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) RValue_SetReal(result, map->Replace(&args[1], &args[2]));
}

BUILTIN(F_DsMapReplaceList, 3) {
    RValue_SetReal(result, 0);
    DsMutexGuard lock;
    CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0));
    RValue marked;
    if (map == nullptr ||
        !MarkAnyIndex(args, DS_KIND_LIST, RVALUE_MARK_NESTED_LIST, "Invalid list index for value", &marked))
        return;
    RValue_SetReal(result, map->Replace(&args[1], &marked));
}

BUILTIN(F_DsMapReplaceMap, 3) {
    RValue_SetReal(result, 0);
    DsMutexGuard lock;
    int32_t index = ArgGetInt32(args, 0);
    CDS_Map* map = DsBuiltin_Map(index);
    if (map == nullptr) return;
    if (ArgGetInt32(args, 2) == index) return ReportRuntimeError("Unable to use same map for replace");
    RValue marked;
    if (!MarkAnyIndex(args, DS_KIND_MAP, RVALUE_MARK_NESTED_MAP, "Invalid map index for value", &marked)) return;
    RValue_SetReal(result, map->Replace(&args[1], &marked));
}

BUILTIN(F_DsMapDelete, 2) {
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) map->Delete(&args[1]);
}

BUILTIN(F_DsMapExists, 2) {
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) RValue_SetReal(result, map->Exists(&args[1]));
}

// Keys or values in iteration order, appended to the array given as argument 1 (the same array,
// from its current length) or to a new one made by the first write. Values are written as stored,
// marks included. An empty map without an array gives undefined.
void MapToArray(RValue* result, int32_t argc, RValue* args, bool keys) {
    RValue_SetUndefined(result);
    DsMutexGuard lock;
    CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0));
    if (map == nullptr) return;
    int32_t position = 0;
    if (argc >= 2) {
        if (RValue_Kind(&args[1]) != KIND_ARRAY)
            return ReportRuntimeError("expected array got %s\n", RValue_KindName(&args[1]));
        RValue_Assign(result, &args[1]);
        position = result->arr != nullptr ? result->arr->m_length : 0;
    }
    for (auto* element = map->FirstElement(); element != nullptr; element = map->NextElement(element)) {
        const DsMapEntry* entry = element->value;
        RValue_SetElement(result, keys ? &entry->key : &entry->value, nullptr, position++);
    }
}

BUILTIN(F_DsMapKeysToArray, 1) { MapToArray(result, argc, args, true); }
BUILTIN(F_DsMapValuesToArray, 1) { MapToArray(result, argc, args, false); }

BUILTIN(F_DsMapFindValue, 2) {
    DsMutexGuard lock;
    CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0));
    if (map == nullptr) return;
    const DsMapEntry* entry = map->Find(&args[1]);
    DsResult_Unmarked(result, entry != nullptr ? &entry->value : nullptr);
}

void MapValueIsMarked(RValue* result, RValue* args, uint32_t mark) {
    DsMutexGuard lock;
    CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0));
    if (map == nullptr) return;
    if (const DsMapEntry* entry = map->Find(&args[1])) RValue_SetBool(result, (entry->value.kind & mark) != 0);
}

BUILTIN(F_DsMapIsMap, 2) { MapValueIsMarked(result, args, RVALUE_MARK_NESTED_MAP); }
BUILTIN(F_DsMapIsList, 2) { MapValueIsMarked(result, args, RVALUE_MARK_NESTED_LIST); }

// The walks hand back the key of the entry found.
void KeyOf(RValue* result, const DsMapEntry* entry) {
    DsResult_Unmarked(result, entry != nullptr ? &entry->key : nullptr);
}

BUILTIN(F_DsMapFindPrevious, 2) {
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) KeyOf(result, map->FindPrevious(&args[1]));
}

BUILTIN(F_DsMapFindNext, 2) {
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) KeyOf(result, map->FindNext(&args[1]));
}

BUILTIN(F_DsMapFindFirst, 1) {
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) KeyOf(result, map->FindFirst());
}

BUILTIN(F_DsMapFindLast, 1) {
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) KeyOf(result, map->FindLast());
}

BUILTIN(F_DsMapWrite, 1) {
    DsMutexGuard lock;
    if (CDS_Map* map = DsBuiltin_Map(ArgGetInt32(args, 0))) DsResult_Text(result, map->WriteText());
}

BUILTIN(F_DsMapRead, 2) {
    DsMutexGuard lock;
    int32_t index = ArgGetInt32(args, 0);
    const char* text = ArgGetString(args, 1);
    // Read like the other structures' legacy flag; the map reader has no legacy layout.
    if (argc == 3) (void)ArgGetInt32(args, 2);
    if (CDS_Map* map = DsBuiltin_Map(index)) map->ReadText(text);
}

// The JSON form comes from the file built-ins; until they are installed the forms are not available.
bool SecureFormsInstalled() {
    if (DataHooks_Get().mapJson != nullptr) return true;
    ReportRuntimeError("%s is not available yet", CurrentBuiltinName);
    return false;
}

BUILTIN(F_DsMapSecureSave, 2) {
    RValue_SetReal(result, 0);
    if (!SecureFormsInstalled()) return;
    int32_t map = ArgGetInt32(args, 0);
    DsMapSecure_Save(map, ArgGetString(args, 1));
}

BUILTIN(F_DsMapSecureLoad, 1) {
    RValue_SetReal(result, -1);
    if (!SecureFormsInstalled()) return;
    RValue_SetReal(result, DsMapSecure_Load(ArgGetString(args, 0)));
}

BUILTIN(F_DsMapSecureLoadBuffer, 1) {
    RValue_SetReal(result, -1);
    if (!SecureFormsInstalled()) return;
    RValue_SetReal(result, DsMapSecure_LoadBuffer(ArgGetInt32(args, 0)));
}

BUILTIN(F_DsMapSecureSaveBuffer, 2) {
    RValue_SetReal(result, 0);
    if (!SecureFormsInstalled()) return;
    int32_t map = ArgGetInt32(args, 0);
    RValue_SetReal(result, DsMapSecure_SaveBuffer(map, ArgGetInt32(args, 1)));
}

constexpr BuiltinRow kMapBuiltins[] = {
    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_keys_to_array", F_DsMapKeysToArray, -1},
    {"ds_map_values_to_array", F_DsMapValuesToArray, -1},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_is_map", F_DsMapIsMap, 2},
    {"ds_map_is_list", F_DsMapIsList, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
    {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1},
    {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2},
};

} // namespace

std::span<const BuiltinRow> DsMapBuiltins() { return kMapBuiltins; }
