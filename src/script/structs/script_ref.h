#pragma once

#include <cstdint>

#include "script/builtins/builtin_functions.h"
#include "script/gc/object_base.h"

class CScript;
class CScriptRef;

// The compiled-code form: native routines that stand in for a script's bytecode, and the getters
// and setters of native properties. Arguments arrive as an array of pointers.
using CompiledCodeFn = void (*)(CVObjectBase* self, CVObjectBase* other, RValue* result, int32_t argumentCount,
                                RValue** arguments);
// Answers `instanceof`: 0 no, 1 yes, 2 the function object cannot tell.
using HasInstanceHook = int32_t (*)(CScriptRef* function, RValue* value);
// Builds the object that `new` gives.
using ConstructHook = void (*)(RValue* result, CScriptRef* function, CVObjectBase* other, int32_t argumentCount,
                               RValue* arguments);

// Object flag of a function object: it may be used with `new` (its script is a constructor).
constexpr uint32_t METHOD_FLAG_CONSTRUCTOR = 4;

// A method or function value: runs a script's code, a compiled routine or a built-in routine,
// optionally bound to a self.
class CScriptRef final : public CVObjectBase {
public:
    CScriptRef(uint32_t inlineCount, uint32_t defaultSlotKind);

    CScript* m_script;
    BuiltinFn m_builtin;
    CompiledCodeFn m_compiled;
    RValue m_scope;     // unset when made; an object here becomes each call's scope link
    RValue m_boundSelf; // unset, or the object calls run with as self
    CVObjectBase* m_staticObject;
    HasInstanceHook m_hasInstance;
    ConstructHook m_construct;
    const char* m_name; // not owned
    // The table name of the built-in whose routine `m_builtin` is: calls run under it, so that
    // the routine's argument check and readers name it. Null for other routines; not owned.
    const char* m_builtinName;
};

// The value becomes kind object holding a new function object (inline count = the package's
// instance-variable count, members unset by default); its flags and old content are not touched.
CScriptRef* RValue_NewScriptRef(RValue* value);
