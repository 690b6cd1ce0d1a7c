/*
 * Turns function indexes, scripts and existing methods into callable method values, and maps such
 * values back to an index. Indexes from `FUNCTION_SCRIPT_BASE` up select a script and lower ones a
 * built-in record; both paths start from the same new method value, with its prototype and
 * optional bound self, and then fill in what it runs. The shared prototypes are made on first need
 * and cached in the prototype record, while the static object of a script is cached on its code.
 */
#include "script/structs/method_values.h"

#include <cstdio>

#include "script/builtins/argument_readers.h"
#include "script/calls/code_entry.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/plain_object.h"
#include "script/gc/root_stack.h"
#include "script/structs/function_object.h"
#include "script/structs/object_model.h"
#include "script/structs/prototypes.h"
#include "script/structs/script_ref.h"
#include "script/structs/struct_natives.h"
#include "script/values/ref_string.h"

namespace {

CVObjectBase* KeptPrototype(const char* className, BuiltinFn toString) {
    CVObjectBase* prototype = NewPrototype(className, toString);
    // The global root keeps the object alive even while no script value refers to it.
    GC_AddGlobalRoot(prototype);
    return prototype;
}

// A new method value with the method-value prototype, bound to the self when one is given.
CScriptRef* NewMethodValue(RValue* out, CVObjectBase* boundSelf) {
    CScriptRef* method = RValue_NewScriptRef(out);
    out->flags = 0;
    method->m_className = "method";
    method->m_prototype = Method_GetValuePrototype();
    GC_WriteBarrier(method, method->m_prototype);
    // With no self given the field stays as creation left it, and the method runs with whatever
    // self its call supplies.
    if (boundSelf != nullptr) {
        method->m_boundSelf.obj = boundSelf;
        method->m_boundSelf.flags = 0;
        method->m_boundSelf.kind = KIND_OBJECT;
        GC_WriteBarrier(method, boundSelf);
    }
    return method;
}

} // namespace

void Method_ToString(RValue* result, CVObjectBase* self, CVObjectBase*, int32_t, RValue*) {
    const char* name = nullptr;
    // The kind test must come before the cast; a self of another kind is treated like a function
    // without a name.
    if (self != nullptr && self->m_kind == OBJECT_KIND_METHOD) name = static_cast<CScriptRef*>(self)->m_name;
    if (name == nullptr) {
        RValue_SetString(result, "function");
        return;
    }
    char text[1024];
    // The buffer bounds the text: "function " takes 9 characters, so a name is cut after 1014.
    std::snprintf(text, sizeof text, "function %s", name);
    RValue_SetString(result, text);
}

// Each call makes a separate object; sharing comes from the caches of the callers, as in
// `CCode_GetStaticObject`.
CVObjectBase* Method_CreatePrototype() { return KeptPrototype("[[Method]]", Struct_ToString); }

CVObjectBase* Method_GetFunctionPrototype() {
    // The reference makes the assignment below fill the record itself, so once the record is
    // cleared the next call builds a new prototype.
    CVObjectBase*& prototype = g_Prototypes.FunctionPrototype;
    if (prototype == nullptr) prototype = KeptPrototype("[[Method]]", Method_ToString);
    return prototype;
}

CVObjectBase* Method_GetValuePrototype() {
    CVObjectBase*& prototype = g_Prototypes.methodValue;
    if (prototype == nullptr) prototype = KeptPrototype("[[Method]]", Method_ToString);
    return prototype;
}

CVObjectBase* CCode_GetStaticObject(CCode* code) {
    if (code->m_staticObject == nullptr) code->m_staticObject = Method_CreatePrototype();
    return code->m_staticObject;
}

bool Method_FromFunctionIndex(RValue* out, int32_t index, CVObjectBase* boundSelf) {
    // With a base of 100000, index 100002 selects script 2 and index 5 the built-in record 5. Both
    // lookups come before the method is created, which is what leaves `out` untouched on failure.
    if (index >= FUNCTION_SCRIPT_BASE) {
        CScript* script = Script_GetScript(index - FUNCTION_SCRIPT_BASE);
        if (script == nullptr) return false;
        Method_FromScript(out, script, boundSelf);
        return true;
    }
    const BuiltinFunction* builtin = Function_GetRecord(index);
    if (builtin == nullptr) return false;
    CScriptRef* method = NewMethodValue(out, boundSelf);
    method->m_builtin = builtin->routine;
    method->m_name = builtin->name;
    method->m_builtinName = builtin->name;
    return true;
}

void Method_FromScript(RValue* out, CScript* script, CVObjectBase* boundSelf) {
    CScriptRef* method = NewMethodValue(out, boundSelf);
    method->m_name = script->m_name;
    // A negative code id is what marks a script as a constructor, whether it runs as code or as a
    // native routine.
    if (script->m_codeId < 0) method->m_flags |= METHOD_FLAG_CONSTRUCTOR;
    // Code wins over a native routine when a script has both. A script with neither still gives a
    // method value, one that has a name but nothing to run.
    if (script->m_code != nullptr) {
        method->m_script = script;
        method->m_staticObject = CCode_GetStaticObject(script->m_code);
        script->m_staticObject = method->m_staticObject;
    } else if (script->m_native != nullptr) {
        method->m_compiled = script->m_native->routine;
    }
}

void Method_CopyBoundTo(RValue* out, CScriptRef* source, CVObjectBase* boundSelf) {
    CScriptRef* method = RValue_NewScriptRef(out);
    out->flags = 0;
    // The new method is rooted for the whole copy, up to and including the rebinding at its end.
    GCRootScope keep(method);
    method->m_className = source->m_className;
    method->m_prototype = source->m_prototype;
    if (method->m_prototype != nullptr) GC_WriteBarrier(method, method->m_prototype);
    method->m_flags = source->m_flags;
    method->m_script = source->m_script;
    method->m_builtin = source->m_builtin;
    method->m_compiled = source->m_compiled;
    // The scope is a full value and goes through `RValue_Assign`, unlike the plain pointers around
    // it; it needs a barrier only when it holds an object.
    RValue_Assign(&method->m_scope, &source->m_scope);
    if (RValue_Kind(&method->m_scope) == KIND_OBJECT && method->m_scope.obj != nullptr)
        GC_WriteBarrier(method, method->m_scope.obj);
    method->m_staticObject = source->m_staticObject;
    if (method->m_staticObject != nullptr) GC_WriteBarrier(method, method->m_staticObject);
    method->m_hasInstance = source->m_hasInstance;
    method->m_construct = source->m_construct;
    method->m_name = source->m_name;
    method->m_builtinName = source->m_builtinName;
    // The source's own bound self is not copied; this call is the one place where the copy gets
    // its binding.
    Method_Rebind(method, boundSelf);
}

void Method_Rebind(CScriptRef* method, CVObjectBase* boundSelf) {
    // The old binding is released before the fields are overwritten directly, which would
    // otherwise lose it.
    RValue_SetUndefined(&method->m_boundSelf);
    method->m_boundSelf.obj = boundSelf;
    method->m_boundSelf.flags = 0;
    method->m_boundSelf.kind = KIND_OBJECT;
    GC_WriteBarrier(method, boundSelf);
}

int32_t Method_GetFunctionIndex(CVObjectBase* object) {
    if (object == nullptr || object->m_kind != OBJECT_KIND_METHOD) return -1;
    auto* method = static_cast<CScriptRef*>(object);
    if (method->m_script != nullptr || method->m_compiled != nullptr) {
        for (int32_t i = Script_Count() - 1; i >= 0; --i) {
            CScript* script = Script_GetScript(i);
            if (script == nullptr) continue;
            // A script with code matches by its own pointer only. Scripts without code that share
            // a native routine cannot be told apart, so the highest index among them answers.
            bool matches = script->m_code != nullptr
                               ? script == method->m_script
                               : script->m_native != nullptr && script->m_native->routine == method->m_compiled;
            if (matches) return FUNCTION_SCRIPT_BASE + i;
        }
        return -1;
    }
    // The last of several names of one routine answers.
    for (int32_t i = Function_GetCount() - 1; i >= 0; --i)
        if (Function_GetRecord(i)->routine == method->m_builtin) return i;
    return -1;
}

void Method_FromCallValue(RValue* function) {
    switch (RValue_Kind(function)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        break;
    default:
        return;
    }
    // The index is read before the slot is overwritten, and the four kinds let through hold plain
    // numbers with nothing to release. A real 100003 becomes a method of script 3, while -1 goes
    // straight to the error and leaves the value as it was.
    const int32_t index = ArgGetInt32(function, 0);
    if (index < 0 || !Method_FromFunctionIndex(function, index, nullptr)) {
        ReportRuntimeError("attempting to call invalid function with script index %d", index);
    }
}
