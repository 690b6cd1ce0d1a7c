#pragma once

#include "script/builtins/builtin_functions.h"

// Scripts and built-ins run by index: script_exists, script_get_name, script_execute and
// script_execute_ext. Indexes below the number of built-ins name built-ins; 100000 + n names
// script n.

// script_exists (index): true when the script is loaded.
BuiltinRoutine F_ScriptExists;
// script_get_name (index or method): the name, "<undefined>" for a negative index or a missing
// script, "<unknown>" for an index between the built-ins and the scripts.
BuiltinRoutine F_ScriptGetName;
// script_execute (index, arguments...): the call's result.
BuiltinRoutine F_ScriptExecute;
// script_execute_ext (index, array [, offset [, count]]): the array's items from the offset, at
// most count of them, are the arguments.
BuiltinRoutine F_ScriptExecuteExt;
