#pragma once

#include <cstdint>

#include "script/builtins/builtin_functions.h"
#include "script/structs/script_ref.h"

// Function objects as the object model makes and calls them: native function objects that wrap
// engine routines, calls of any function object with a self, an other and arguments, the getter
// and setter calls of accessor members, the "Arguments" object of a call, and construction.

// A new "Function" object wrapping a built-in routine: the function prototype, extensible, the
// standard hooks, the instanceof test, the construct hook `NewPlainObject` when it may construct
// (none otherwise), and a "length" member (attributes 0) of the routine's argument count. A routine
// of the built-in table comes with the record's name, which its calls run under.
CScriptRef* CreateNativeFunctionObject(BuiltinFn routine, int32_t argumentCount, bool mayConstruct,
                                       const char* builtinName = nullptr);
// A "Function" object without routine, instanceof test, construct hook or "length".
CScriptRef* NewFunctionObject(RValue* out);
// `out` becomes a new plain object (the construct hook of constructing native function objects).
void NewPlainObject(RValue* result, CScriptRef* function, CVObjectBase* other, int32_t argumentCount,
                    RValue* arguments);
// A new accessor pair whose getter and setter are native function objects (argument count 0, not
// constructing) of the two routines; a null routine leaves its half empty.
CVObjectBase* CreateAccessorFromNatives(BuiltinFn getter, BuiltinFn setter);

// The instanceof test of native function objects: 0 when the value is no object; 2 when the
// function's member 0 (the prototype its instances carry) holds no object; 1 when that object is
// on the value's prototype chain, else 0.
int32_t NativeFunction_HasInstance(CScriptRef* function, RValue* value);

// Construction by the object model: `out` becomes a new plain object whose prototype is the
// function's member 0 (when it holds an object), and a script function then runs with it as self.
void JS_Construct(RValue* out, CVObjectBase* function, CVObjectBase* other, int32_t argumentCount, RValue* arguments);

// Runs a function object's built-in routine, with its table name as the running built-in's while
// it has one.
void Call_BuiltinRoutine(CScriptRef* function, RValue* result, CVObjectBase* self, CVObjectBase* other,
                         int32_t argumentCount, RValue* arguments);

// Runs a function object with a self, an other and arguments; a bound self replaces the given one.
// A script function runs on the interpreter with a fresh "Locals" object (linked to the function's
// scope), its arguments padded with undefined up to its "length", and an "Arguments" object when
// its code asks for one; the caller keeps owning its arguments, holding whatever the code left in
// them. Returns 2 when a script exception is pending afterwards, else 0.
int32_t Call_ScriptRef(CVObjectBase* self, CVObjectBase* other, RValue* result, CScriptRef* function,
                       int32_t argumentCount, RValue* arguments);
// The same with this self whatever the function is bound to: the call a constructor makes on the
// struct it builds.
int32_t Call_ScriptRefAsSelf(CVObjectBase* self, CVObjectBase* other, RValue* result, CScriptRef* function,
                             int32_t argumentCount, RValue* arguments);
// Calls the value when it holds a function object (with self as self and other); else returns 1.
int32_t CallIfScriptRef(CVObjectBase* self, RValue* result, const RValue* value, int32_t argumentCount,
                        RValue* arguments);

// The getter (with no argument) or setter (with the value) of an accessor pair value, run with the
// object that holds the member as self and other. A missing getter reads as undefined; a missing
// setter ignores the write.
void Accessor_CallGetter(CVObjectBase* self, RValue* result, const RValue* accessor);
void Accessor_CallSetter(CVObjectBase* self, const RValue* value, const RValue* accessor);

// `out` becomes the "Arguments" object of a call of the function: "length" (attributes 6), the
// elements in an element store as long as the larger of the count and the function's "length"
// (elements past the count undefined), and, unless the call is strict, "callee" (attributes 6).
void CreateArgumentsObject(RValue* out, CScriptRef* function, int32_t argumentCount, const RValue* arguments,
                           bool strict);
