#pragma once

#include <cstddef>
#include <cstdint>

class CCode;

// The table of code objects that room and instance creation code index: it grows as rooms are
// loaded and lives until the game is unloaded. Running code (`Code_Execute`) belongs to the
// interpreter.

// Appends a new entry and returns its index: a new CCode of the code id and type when the
// package has a CODE chunk and the id is not -1, else null. When full, the capacity becomes
// (capacity x 3 + 1) / 2, or the number of the CODE chunk's entries when that is 0, and at least
// one more than the count. When memory runs out nothing is added and the answer is 0.
int32_t Code_Add(int32_t codeId, uint8_t type);
// The entry of an index of the table, or null.
CCode* Code_GetByIndex(int32_t index);
int32_t Code_Count();
int32_t Code_Capacity();
// Destroys every entry and the table (the package is being unloaded).
void Code_FreeTable();

// The source text of a code entry (from the debug-symbol file), or null.
const char* CCode_GetSourceText(const CCode* code);

// The argument-relative flag that the built-in variable argument_relative reads and that action
// code sets around each action.
extern uint8_t ArgumentRelative;
bool ArgumentRelative_Get();
void ArgumentRelative_Set(int32_t value); // the flag becomes (value = 1)

// The allocation services of the native extension interface.
void* Code_Alloc(size_t size);
void* Code_Realloc(void* block, size_t size);
void Code_Free(void* block);
