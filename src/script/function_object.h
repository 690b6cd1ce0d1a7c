#pragma once

#include <cstdint>

#include "script/builtin_functions.h"
#include "script/script_ref.h"

// Function objects as the runtime calls them, and the text of plain structs.

// A new "Function" object wrapping a built-in routine, with the standard hooks, the function
// prototype and a "length" member (attributes 0) of the routine's argument count. The instanceof
// test and the construct hook come with the object model; until then both stay null.
CScriptRef* CreateNativeFunctionObject(BuiltinFn routine, int32_t argumentCount, bool mayConstruct);

// Runs a function object with a self, an other and arguments; a bound self replaces the given one.
// A script function runs on the interpreter with a fresh "Locals" object (linked to the function's
// scope), its arguments padded with undefined up to its "length"; the caller keeps owning its
// arguments, holding whatever the code left in them. Returns 2 when a script exception is pending
// afterwards, else 0.
int32_t Call_ScriptRef(CVObjectBase* self, CVObjectBase* other, RValue* result, CScriptRef* function,
                       int32_t argumentCount, RValue* arguments);
// Calls the value when it holds a function object (with self as self and other); else returns 1.
int32_t CallIfScriptRef(CVObjectBase* self, RValue* result, const RValue* value, int32_t argumentCount,
                        RValue* arguments);

struct TextBuffer;

// The "toString" of plain structs: "{ ", each own member as name " : " text, ", " between, " }".
void Struct_ToString(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                     RValue* arguments);

// Appends the live members of `holder`'s property map in map order as Struct_ToString writes them,
// each read against `self` (a native property's getter runs for `self`).
void Struct_AppendMembers(TextBuffer* buffer, CVObjectBase* holder, CVObjectBase* self);
