#pragma once

#include "script/builtins/builtin_functions.h"

// Variables by name: on the global object (variable_global_*), and on an instance or a struct
// (variable_instance_* and variable_struct_*, one routine under both names). The target argument
// is an object value, or a number read as an instance selector or id whose first instance is the
// target. Readers look names up without adding them (a name never used reads as absent); writers
// add them, and refuse internal names that start with "@@".
//
// Ids of the built-in variable table up to the instance variable count go through the general
// variable path (an instance's getters and setters); other ids are the target's own member slots,
// for reads then its prototype's.

BuiltinRoutine F_VariableGlobalExists;
BuiltinRoutine F_VariableGlobalGet;
BuiltinRoutine F_VariableGlobalSet;
BuiltinRoutine F_VariableInstanceExists;
BuiltinRoutine F_VariableInstanceGet;
BuiltinRoutine F_VariableInstanceSet;
// The write of variable_struct_set; the result is a copy of the value written.
BuiltinRoutine F_VariableStructSetPre;
// The same write; the result is a copy of the member's value before it.
BuiltinRoutine F_VariableStructSetPost;
// A new array of the names in the target's member map, in map order; empty without one.
BuiltinRoutine F_VariableInstanceGetNames;
// -1 without a target, 0 without a member map, else the map's entry count.
BuiltinRoutine F_VariableInstanceNamesCount;
// Takes the member out of the target's member map; nothing when it is not there.
BuiltinRoutine F_VariableStructRemove;
