/*
 * Builds the built-in variable table for a test and frees it again; registering first clears the
 * global object, any earlier table and the global flags.
 */
#include "support/engine_variables.h"

#include "game/registrars/builtin_variable_registrars.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/variable_names.h"
#include "script/gc/global_object.h"

void EngineVariables_Register() {
    Run_SetGlobalObject(nullptr);
    BuiltinVariable_FreeTable();
    Variable_ResetGlobalFlags();
    InitBuiltinVariables();
}

void EngineVariables_Forget() {
    BuiltinVariable_FreeTable();
    Run_SetGlobalObject(nullptr);
}
