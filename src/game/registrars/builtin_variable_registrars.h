#pragma once

// The built-in variables in their fixed order, which gives every variable its id: the 90 instance
// variables (ids 0 to 89; the physics ones among them), then the 118 global variables, then the
// OS variables (system/os/os_variables.h) and last the rollback session's (rollback/rollback_variables.h):
// 219 in all, pinned by tests/game/builtin_variable_ids.golden.

// Empties the table and calls every registrar in that order, once per pass of the program before
// any package is read.
void InitBuiltinVariables();

// The instance variables' registrar and the globals' one, which sets `BuiltinVariable_FirstGlobalId`
// and appends the OS and rollback variables after the engine's own.
void RegisterInstanceVariables();
void RegisterBuiltinVariables();
