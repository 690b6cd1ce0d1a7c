#pragma once

#include <cstdint>

#include "data/ds/ds_kind.h"
#include "script/builtins/builtin_routine.h"
#include "script/values/value.h"

class CDS_Map;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

// What the data-structure built-ins share beyond the routine form (script/builtins/builtin_routine.h): the
// index check, creation and destruction, and the result forms of their own. Built-ins never use
// self or other.

// The index check of every family: the structure of that kind at the index, or null after the
// runtime error "Data structure with index does not exist." (when the report returns, the
// built-in returns with its result as it stands).
void* DsBuiltin_Find(int32_t kind, int32_t index);
inline CDS_Map* DsBuiltin_Map(int32_t index) { return static_cast<CDS_Map*>(DsBuiltin_Find(DS_KIND_MAP, index)); }
inline CDS_List* DsBuiltin_List(int32_t index) { return static_cast<CDS_List*>(DsBuiltin_Find(DS_KIND_LIST, index)); }
inline CDS_Stack* DsBuiltin_Stack(int32_t index) {
    return static_cast<CDS_Stack*>(DsBuiltin_Find(DS_KIND_STACK, index));
}
inline CDS_Queue* DsBuiltin_Queue(int32_t index) {
    return static_cast<CDS_Queue*>(DsBuiltin_Find(DS_KIND_QUEUE, index));
}
inline CDS_Grid* DsBuiltin_Grid(int32_t index) { return static_cast<CDS_Grid*>(DsBuiltin_Find(DS_KIND_GRID, index)); }
inline CDS_Priority* DsBuiltin_Priority(int32_t index) {
    return static_cast<CDS_Priority*>(DsBuiltin_Find(DS_KIND_PRIORITY, index));
}

// Creation in the kind's pool: a new index holding what `make` builds, and the index as the result
// (-1 when the pool cannot grow; nothing is made then).
void DsBuiltin_Create(RValue* result, int32_t kind, void* (*make)());
// The destroy of the kinds without nested structures: the index in argument 0 is checked (a free
// slot is reported too), `destroy` deletes the structure and the slot becomes free.
void DsBuiltin_Destroy(RValue* args, int32_t kind, void (*destroy)(void*));

// Results beyond the value helpers (counts, sizes, positions and truth values are reals, set with
// `RValue_SetReal`; the is_map and is_list forms give bools).
// A copy of a held value (strings, arrays and structs retained); a missing value gives undefined.
void DsResult_Copy(RValue* result, const RValue* value);
// The same with the nested-structure marks cleared, so a marked index reads as a plain number.
void DsResult_Unmarked(RValue* result, const RValue* value);
// A structure's text form as a string; the text is freed.
void DsResult_Text(RValue* result, char* text);
