#pragma once

#include <cstdint>

// Variable ids: compiled and native code name variables and struct members by id, never by text.
//   0 to 99,999     built-in variables: the position in the built-in variable table;
//   100,000 and up  user variables and member names: 100,000 + the position of the name in the
//                   user name list.
// Ids are given in order of first use and never reused or removed while a game runs.
//
// Names reach the list three ways: the variable chunk of a package from bytecode 15 on
// (`Variable_FindOrAdd`, through the name map), the instance variables of older packages
// (`Variable_FindInstanceId`, by comparing the list's entries), and member names used by native
// code (`Variable_FindOrAddName`). All three share the one list, so no two names of one run ever
// share an id. The name map compares the names themselves: two names whose hashes collide stay
// apart.
constexpr int32_t VARIABLE_USER_BASE = 100000;

// Empties the user name list, with room for `userCapacity` entries, and the name map. The global
// count only sized a list of global names that stays empty. The variable chunk's loader calls it
// once, before any name is looked up.
void Variable_InitTables(int32_t globalCount, int32_t userCapacity);
// Forgets every name and user id, as when no package is loaded.
void Variable_FreeTables();
// When the package goes: the names, the user ids and the declared-global flags are forgotten.
void VariableNames_Reset();

// The id of a name of the variable chunk, bytecode 15 on: the name map's, else the built-in
// variable's, else a new user id (the name joins the list and the map).
int32_t Variable_FindOrAdd(const char* name);
// The id of a name of the variable chunk, bytecode below 15: the built-in variable's, else the
// first list entry equal to the name, else a new user id (the name joins the list only).
int32_t Variable_FindInstanceId(const char* name);
// The id of a member name used by native code ("toString", "message"...): as `Variable_FindOrAdd`.
int32_t Variable_FindOrAddName(const char* name);
// The id Variable_FindOrAddName gives a name that it already knows (a user name or a built-in
// variable's), or -1; never adds one. Reads of a member by name must take this, not
// Variable_FindId, which knows only user names.
int32_t Variable_FindExistingId(const char* name);
// The name map's id, or -1 when the name was never given one.
int32_t Variable_FindId(const char* name);
// The id the debugger asks for: the built-in variable's; else for kinds 0, 1, 2 and 4 the name
// map's id; else -1.
int32_t Variable_FindByKind(const char* name, int32_t kind);
// Enters a copy of the name with that id in the name map.
void Variable_AddName(const char* name, int32_t id);
// The id of the member name "length" (the name map's, nothing added), looked up once and kept
// until the name tables are emptied or renumbered (the package goes, the next one loads); -1
// while the name has no id.
int32_t Variable_LengthId();

// The name of an id: "<unknown built-in variable>" or "<unknown variable>" when there is none.
// The selector is not used.
const char* Variable_GetName(int32_t selector, int32_t id);
// The name of an id, or null when it has none.
const char* Variable_FindName(int32_t id);
// The number of entries of the user name list.
int32_t Variable_GetUserCount();

// Declared-global flags, one per user variable: while a variable's flag is set, the instructions
// that address it through the built-in or the local-then-self selector use the global object.
// Reset: 10,000 flags, all clear.
void Variable_ResetGlobalFlags();
// Sets the flag of a user id, growing the table in steps of 1,000; ids below 100,000 are ignored.
void Variable_DeclareGlobal(int32_t id);
// The flag of an id; false below 100,000 and past the table.
bool Variable_IsDeclaredGlobal(int32_t id);
// Frees the flags (the table has no entries afterwards).
void Variable_FreeGlobalFlags();
// The number of entries of the flag table (game saves store them all).
int32_t Variable_GetGlobalFlagCount();
// Makes the table exactly `count` entries long with entry i set when flags[i] is not 0 (freed when
// 0). False, and no change, when memory ran out.
bool Variable_SetGlobalFlags(const uint8_t* flags, int32_t count);
