#pragma once

#include <cstdint>

#include "script/builtins/builtin_functions.h"

class CVObjectBase;
struct RValue;

// The error objects of the object model: plain objects of class "Error" whose members "message",
// "name" and "callstack" (the script call stack when the error was made, "NAME:LINE" per level)
// are strings, with the given prototype. Like a constructor function, such an object holds in
// member 0 an object whose member "constructor" is the error object itself.
//
// `MakeErrorObject` takes the message from the first argument (read as a string; the empty text
// without arguments) and writes `out` fresh.
void MakeErrorObject(const char* name, CVObjectBase* prototype, RValue* out, int32_t argumentCount,
                     RValue* arguments);

// The constructors of the five kinds, in the built-in form (result, self, other, count,
// arguments): each builds its kind's error object in the result with the kind's prototype slot
// (object_model.h). They are not registered in the built-in table.
BuiltinRoutine RangeError_Construct;
BuiltinRoutine ReferenceError_Construct;
BuiltinRoutine SyntaxError_Construct;
BuiltinRoutine TypeError_Construct;
BuiltinRoutine URIError_Construct;

// Whether the value is an error object (class "Error").
bool IsErrorObject(const RValue& value);
