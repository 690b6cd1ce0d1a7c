#pragma once

#include <cstdint>

// VARI names every variable the code uses, each with a chain through the instructions that use
// it (see occurrence_chain.h). The header scan resolves it before any code entry is built.
//
// Newer layout (header version 15 on): u32 global variable count, u32 instance variable count
// (0 reads as 2), u32 largest local variable count, then 20-byte entries {u32 name, i32 instance
// type, i32 variable id as compiled (-6 marks a built-in variable), u32 occurrence count, u32
// offset of the first occurrence}, until the body ends or a name offset is 0.
// Older layout: 12-byte entries {u32 name, u32 occurrence count, u32 first occurrence}.

// Sets up the variable tables and patches every variable reference with its id. A newer body
// shorter than 32 bytes (the counts and one entry), an older one shorter than one entry, or none
// leaves the tables empty: no variables. A damaged chunk fails with its
// reason; a name without an id ends the process ("Error on load\nUnable to find variable %s\n").
enum class VariResult { NoVariables, Resolved, Damaged };
VariResult VARI_Resolve(uint8_t* body, uint32_t length);
// The same, true only when variables were resolved (so false both for no variables and for a
// damaged chunk, which the header scan tells apart through VARI_Resolve).
bool VARI_Load(uint8_t* body, uint32_t length, uint8_t* image);

// What the variable chunk tells the rest of the engine; 0 until a package is loaded, and 0 for
// packages of the older layout. The instance-variable count is the inline count of the global
// object, of object containers and of new structs and function objects; the local count sizes
// new locals objects; the global count is the number of globals. Ids are handed out by first use,
// so a global's id may lie past the global count: the global slot count, the number of user
// variables' slots a game save records, reaches the highest id an entry of instance type global
// has. An entry of instance type global named like a built-in variable gets the built-in's id (on
// the global object that is an ordinary member, apart from the built-in): such ids are listed
// too, and the save records them after the user variables' slots.
// They are kept in the package record: `g_Package.instanceVariableCount`, `.globalVariableCount`,
// `.globalSlotCount`, `.builtinNamedGlobals` and `.localVariableCount`.
void VARI_SetInstanceVariableCount(int32_t count);
