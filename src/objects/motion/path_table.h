#pragma once

#include <cstdint>

class CPath;

// The engine-wide path table: paths by index with their names (an empty slot has neither). Slots
// are never reused or compacted, because instances name paths by index. The package's paths and
// those made at run time live here until deleted or until the package goes (`Path_FreeAll`).

// The new path's index; its name is "__newpath" and the index.
int32_t Path_Add();
// False for a source out of range or empty or a target out of range; a path assigned to itself is
// a runtime error. An empty target gets a new path first.
bool Path_Assign(int32_t target, int32_t source);
// A copy at a new index, named like a new path; -1 for a source out of range or empty.
int32_t Path_Duplicate(int32_t index);
// False for an index out of range or empty; else the path and its name go and the slot stays.
bool Path_Delete(int32_t index);
CPath* Path_Find(int32_t index);
bool Path_Exists(int32_t index);
// The name, or "<undefined>" for an index out of range, an empty slot or a path without a name.
const char* Path_GetName(int32_t index);
// The lowest non-empty slot with exactly that name, or -1.
int32_t Path_FindByName(const char* name);
// Slots, empty ones included; and the non-empty ones.
int32_t Path_Count();
int32_t Path_CountExisting();
// Every path and name goes.
void Path_FreeAll();
// The PATH chunk: the slot count, each slot's record offset (0 leaves it empty), and per record
// the name, kind, closed flag, precision and control points. Every offset and count must lie in
// the chunk; the load fails, naming the path and the field, when one does not.
bool PATH_Load(uint8_t* body, uint32_t length, uint8_t* image);
// For the table's own reader: a path (with its name, copied) at that slot of a table of `count`.
void Path_ResetSlots(int32_t count);
void Path_Store(int32_t index, CPath* path, const char* name);
