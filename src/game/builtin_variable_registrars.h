#pragma once

// The engine's built-in variables in their fixed order, which gives every variable its id: the
// 90 instance variables (ids 0 to 89) and the 118 global variables that follow them. The OS and
// rollback subsystems append theirs after these (system/os_variables.h, rollback/rollback_variables.h).
void RegisterInstanceVariables();
void RegisterBuiltinVariables();

// Puts the two registrars on the instance and global lists of the built-in variable table, once;
// start-up does it before the table is filled.
void BuiltinVariables_AddRegistrars();
