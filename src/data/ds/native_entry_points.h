#pragma once

#include <cstdint>

struct RValue;

// What native libraries call to build data structures: the routines of the extension interface's
// table and of the hand-over to "RegisterCallbacks" exports. Maps and lists are made, filled and
// emptied under "DsMutex", so a library's own threads may call them.
//
// A library cannot take a raised error, so the routines that meet a bad index do not report it
// themselves: they answer the runtime error's text (null when all went well) and change nothing,
// and their caller reports it where the library can be given it (system/extensions/library_errors.h).

// The text of an index that names no map or list.
constexpr const char* kDsNoSuchStructure = "Data structure with index does not exist.";

// Each answers whether the pair was added: false when the key was already there (the first value
// stays), for a null key, or for an index that names no live map (nothing is added then).
bool DsMap_AddReal(int32_t map, const char* key, double value);
bool DsMap_AddString(int32_t map, const char* key, const char* value);
bool DsMap_AddInt64(int32_t map, const char* key, int64_t value);
// A bool value (its number the argument's low byte), and a copy of any value; nothing happens for
// a null key, a null value or a missing map, nor when the key is there.
void DsMap_AddBool(int32_t map, const char* key, bool value);
void DsMap_AddValue(int32_t map, const char* key, const RValue* value);

// A new empty list in the first free list slot: its index, or -1 when the pool cannot grow.
int32_t DsList_Create();
// The list's index under the key, marked as a nested list (the map destroys it with itself); a
// present key keeps its value. "Invalid list index for value" when no list has the index.
const char* DsMap_AddList(int32_t map, const char* key, int32_t list);
// Appends the map's index to the list, that element marked as a nested map.
const char* DsList_AddMap(int32_t list, int32_t map);
// Empties the structure (nested ones its values are marked as go with their marks).
const char* DsMap_Clear(int32_t map);
const char* DsList_Clear(int32_t list);
// Appends a 64-bit integer value.
const char* DsList_AddInt64(int32_t list, int64_t value);
// Destroys the map with the structures it nests; a free slot below the pool's count is accepted
// silently, as ds_map_destroy accepts it.
const char* DsMap_DestroyIndex(int32_t map);

// Routines of the same kind that native code of the engine's own may call; no table slot holds
// them. The map and list ones run under "DsMutex"; stacks and grids belong to the game thread.
//
// Adders with a number key or any value, answering whether the pair was added, as above.
bool DsMap_AddNumberKeyReal(int32_t map, double key, double value);
bool DsMap_AddNumberKeyString(int32_t map, double key, const char* value);
bool DsMap_AddValueRaw(int32_t map, const char* key, const RValue* value);
// A dead map answers "Data structure with index <map>, does not exist" (the text is the calling
// thread's until its next such answer) and adds nothing; `added` tells whether the pair went in.
const char* DsMap_AddValidated(int32_t map, const RValue* key, const RValue* value, bool* added);
// Adders that answer the error text for a dead map; a null key adds nothing. An int32 is stored as
// a real, a pointer as a ptr value, and a script value as a copy of it.
const char* DsMap_AddRealValidated(int32_t map, const char* key, double value);
const char* DsMap_AddIntValidated(int32_t map, const char* key, int32_t value);
const char* DsMap_AddInt64Validated(int32_t map, const char* key, int64_t value);
const char* DsMap_AddPointerValidated(int32_t map, const char* key, void* value);
const char* DsMap_AddValueValidated(int32_t map, const char* key, const RValue* value);
const char* DsMap_AddStringValidated(int32_t map, const char* key, const char* value);
// A new empty map or stack: its index, or -1 when the pool cannot grow.
int32_t DsMap_Create();
int32_t DsStack_Create();
// The top value moves into `out` (which the caller frees); an empty live stack gives undefined and
// no error. A dead stack gives undefined and the error.
const char* DsStack_Pop(int32_t stack, RValue* out);
// Pushes values 1 to count - 1 in order onto the stack whose index is value 0 (a number); fewer
// than two values or a dead stack is the error, and nothing is pushed.
const char* DsStack_PushValues(int32_t count, const RValue* const* values);
// List adders: an int32 is stored as a real.
const char* DsList_AddReal(int32_t list, double value);
const char* DsList_AddInt(int32_t list, int32_t value);
const char* DsList_AddString(int32_t list, const char* value);
// The size, 0 with the error for a dead list.
const char* DsList_Size(int32_t list, int32_t* size);
// The element at a position: its real (0 for a missing or non-real element), or its text while it
// is a string (the list keeps owning it; null otherwise). A dead list answers the error.
const char* DsList_FindReal(int32_t list, int32_t position, double* value);
const char* DsList_FindText(int32_t list, int32_t position, const char** text);
// One grid cell. While the run-time checks are on, a dead grid is the error and a cell outside
// the grid (negative coordinates included) prints "Grid %d, index out of bounds reading (or
// writing) [%d,%d] - size is [%d,%d]" on the error console; with them off both are passed over
// silently. A read that touches no cell gives undefined; a write that touches none changes nothing.
const char* DsGrid_Get(RValue* out, int32_t grid, int32_t x, int32_t y);
const char* DsGrid_Set(int32_t grid, int32_t x, int32_t y, const RValue* value);
