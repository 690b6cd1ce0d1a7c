#pragma once

#include <cstdint>

// Variable ids: 0 to 99999 are built-in variables, 100000 and above user variables and member
// names, given in order of first use and never reused while a game runs.
//
// This is the part of the variable tables that member names need: a name map that compares the
// names themselves (two names whose hashes collide stay apart) and the user name list. Loading
// the package's variable chunk and the older bytecode's instance-variable list join it later.
constexpr int32_t VARIABLE_USER_BASE = 100000;

// The id of a member name used by native code ("toString", "message"...): the name map's id, else
// the built-in variable's, else a new user id.
int32_t Variable_FindOrAddName(const char* name);
// The name map's id, or -1 when the name was never given one.
int32_t Variable_FindId(const char* name);
// The name of an id: "<unknown built-in variable>" or "<unknown variable>" when there is none.
// The selector is not used.
const char* Variable_GetName(int32_t selector, int32_t id);
// The name of an id, or null when it has none.
const char* Variable_FindName(int32_t id);
