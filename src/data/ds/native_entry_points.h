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
