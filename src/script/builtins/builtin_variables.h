#pragma once

#include <cstdint>
#include <span>

#include "script/values/value.h"

class CVObjectBase;

// Built-in variables: the engine's named variables that scripts read and write like their own (x,
// speed, room, score, argument0...). Each is a getter and setter pair registered under a name; its
// variable id is its position in the table, which holds at most 500. The instance variables are
// registered first: ids below `BuiltinVariable_FirstGlobalId` are read and written on instances
// only, the ids from there to the count are global.
//
// Each floor keeps the accessors (`GV_`/`SV_` pairs) of what it owns: the instance's fields in
// src/objects/instances/instance_variables.h, the current room's views and background slots in
// src/rooms/views/view_background_variables.h, the physics, OS and rollback names in their
// floors, the game's own values in src/game/registrars/global_variables.h. Each family is one
// table of `BuiltinVariableRow` in registration order and a registrar that is one
// `BuiltinVariable_AddTable` call. The order that gives every variable its id interleaves those
// floors, so `InitBuiltinVariables` (src/game/registrars/builtin_variable_registrars.cpp) calls the
// registrars from the top: the instance variables (the physics names among them), then the
// globals, ending with the OS and rollback names. tests/game/builtin_variable_ids.golden holds
// every id with its name, scope and whether it is read-only. The conversions every accessor
// shares are builtin_variable_rules.h.

// Writes the variable's value for the instance into out; the array index is the one the script
// wrote after the name (`ARRAY_INDEX_NONE` when none).
using BuiltinVariableGetter = bool (*)(CVObjectBase* instance, int32_t arrayIndex, RValue* out);
// Takes the new value for the instance.
using BuiltinVariableSetter = bool (*)(CVObjectBase* instance, int32_t arrayIndex, RValue* value);

// Declare a variable's accessors, GV_name and SV_name, or the getter alone of a read-only one, for
// the headers that list each floor's accessors.
#define KESTLE_BUILTIN_VARIABLE(name)                                                                                  \
    bool GV_##name(CVObjectBase* self, int32_t arrayIndex, RValue* out);                                              \
    bool SV_##name(CVObjectBase* self, int32_t arrayIndex, RValue* value);
#define KESTLE_BUILTIN_READ_ONLY(name) bool GV_##name(CVObjectBase* self, int32_t arrayIndex, RValue* out);

// An instance variable that is a single-precision field of the instance, which the interpreter
// reads and writes without the getter and setter: where the field stands, in bytes from the start
// of the instance's object base, and what the setter does with a number (it may do more than
// store it, as x and y mark the collision tree). The getter must give the field as it stands.
using BuiltinVariableNumberStore = void (*)(CVObjectBase* instance, double number);
struct BuiltinVariableField {
    int32_t floatOffset = -1;                         // -1: read through the getter
    BuiltinVariableNumberStore storeNumber = nullptr; // null: written through the setter
};

struct BuiltinVariable {
    char* name; // the table's own copy
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter; // null: read-only
    bool canSet;
    BuiltinVariableField field;
};

constexpr int32_t BUILTIN_VARIABLE_CAPACITY = 500;

// The first id of the global built-in variables: the count when the global registrations began.
extern int32_t BuiltinVariable_FirstGlobalId;

// One row of a registrar's table: the name scripts use, its getter and its setter (null: the
// variable is read-only).
struct BuiltinVariableRow {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter = nullptr;
    BuiltinVariableField field = {};
};

// Registration. Start-up empties the table and then calls every registrar in the engine's fixed
// order (`InitBuiltinVariables`, src/game/); each registrar is its table and one
// `BuiltinVariable_AddTable` call, so a variable's id is its place in that order.

// Empties the table (count and first global id 0) and makes its name map.
void BuiltinVariable_ClearTable();
// Adds the rows in their order with `BuiltinVariable_Add`.
void BuiltinVariable_AddTable(std::span<const BuiltinVariableRow> table);

// Appends a record and enters its name; a 501st shows "INTERNAL ERROR: Adding too many variables"
// in a message box and adds nothing.
void BuiltinVariable_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                         BuiltinVariableField field = {});
// The position of the variable of that name, or -1. Names are compared, not only their hashes.
int32_t BuiltinVariable_Find(const char* name);
// The record's name, or "<unknown built-in variable>" for an id outside the table.
const char* BuiltinVariable_GetName(int32_t id);
// The field of an instance variable the interpreter may read directly (its offset at least 0), or
// null: an id outside the instance part of the table, or a variable read through its getter.
const BuiltinVariableField* BuiltinVariable_InstanceField(int32_t id);
// The record of an id, or null outside the table.
const BuiltinVariable* BuiltinVariable_GetRecord(int32_t id);
int32_t BuiltinVariable_GetCount();

// out becomes unset, then for an id of the table the getter's result; otherwise false.
bool BuiltinVariable_Get(CVObjectBase* instance, int32_t id, int32_t arrayIndex, RValue* out);
// For an id of the table whose record has a setter, the setter's result; otherwise false.
bool BuiltinVariable_Set(CVObjectBase* instance, int32_t id, int32_t arrayIndex, RValue* value);

// A development aid: writes "vnames.txt" in the current folder, one line per record in id order,
// the name alone for a variable that can be set and followed by '*' for a read-only one. Nothing is
// written when the file cannot be opened.
void DumpBuiltinVariableNames();

// Frees every name and clears the table and its name map; also frees the declared-global flags of
// the user variables.
void BuiltinVariable_FreeTable();
