#pragma once

#include <cstdint>

#include "script/builtins/builtin_functions.h"

// The built-ins that compiled code calls for language features rather than library functions:
// struct and array literals, `new`, `typeof`, `instanceof`, `delete`, this, other, global and null,
// the try/catch/finally bookkeeping, throwing, static-variable copying, and a few test-harness
// texts. Compiled code names them ("@@NewVTLObject@@", "@@typeof@@"...), so their place in the
// built-in table follows this registration, which the general engine registrar makes.
void RegisterInternalFunctions();

// The member id that marks a static object whose constructor's static variables have been
// initialised; no name is ever given this id, and static copies leave it out.
constexpr int32_t STATICS_MARKER_ID = 99999;

// Copies every member of `source`'s map but the statics marker into `target` (slots made when
// missing, values and attributes copied), unless either is null or `target` has the marker
// already; `*prototype` (the prototype field of the struct under construction) is left holding
// `target`.
void CopyStaticMembers(CVObjectBase** prototype, CVObjectBase* target, CVObjectBase* source);

// The built-in routines, for tests and for the code that calls them directly.
BuiltinRoutine F_NewVTLObject;
BuiltinRoutine F_TypeOf;
BuiltinRoutine F_InstanceOf;
BuiltinRoutine F_New;
BuiltinRoutine F_NewObject;
BuiltinRoutine F_NewProperty;
BuiltinRoutine F_CopyStatic;
