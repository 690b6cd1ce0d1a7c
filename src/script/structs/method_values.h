#pragma once

#include <cstdint>

#include "script/builtins/builtin_functions.h"

class CCode;
class CScript;
class CScriptRef;
class CVObjectBase;
struct RValue;

// Method values: function values made from a script or a built-in, optionally bound to a self,
// and the "[[Method]]" objects behind them.

// The "toString" of the two method prototypes: "function", then one space and the name when the
// function has one.
void Method_ToString(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                     RValue* arguments);

// A new static object: class "[[Method]]", no prototype, extensible, a "toString" giving the
// struct text, kept in the global root container.
CVObjectBase* Method_CreatePrototype();

// The prototype of function objects (`FunctionPrototype`), made on first need and kept; and the
// prototype of method values, likewise (both in the prototype record, prototypes.h, forgotten with
// the package).
CVObjectBase* Method_GetFunctionPrototype();
CVObjectBase* Method_GetValuePrototype();

// A code entry's static object, made on first need and kept on the code (and, for a script's code,
// shared by every method value of the script).
CVObjectBase* CCode_GetStaticObject(CCode* code);

// `out` becomes a new method value (its old content is not released) for a function index: a
// built-in (0 to the number of built-ins - 1) or a script (100000 + n, when script n exists).
// `boundSelf`, when given, is the self every call runs with. False, and `out` untouched, for any
// other index.
bool Method_FromFunctionIndex(RValue* out, int32_t index, CVObjectBase* boundSelf);

// `out` becomes a new method value of the script (its old content is not released): its code, or its
// native routine when it has no code, with the script's static object; bound to `boundSelf` when
// one is given.
void Method_FromScript(RValue* out, CScript* script, CVObjectBase* boundSelf);

// `out` becomes a new method value (its old content is not released) that runs what `source` runs,
// with its name, static object and scope, bound to `boundSelf`.
void Method_CopyBoundTo(RValue* out, CScriptRef* source, CVObjectBase* boundSelf);
// The method value's bound self becomes `boundSelf`.
void Method_Rebind(CScriptRef* method, CVObjectBase* boundSelf);

// The function index a method or function object runs: 100000 + the script's index (scripts are
// searched from the last, a script with code by identity, one without by its native routine), or
// the index of the last built-in with its routine; -1 when none matches or the object is no
// function.
int32_t Method_GetFunctionIndex(CVObjectBase* object);

// A call value that is a number, an int32, an int64 or a bool names a function by its index: it
// becomes a method value of that function (bound to nothing), and an index that names none raises
// "attempting to call invalid function with script index %d". Any other value stays as it is.
void Method_FromCallValue(RValue* function);
