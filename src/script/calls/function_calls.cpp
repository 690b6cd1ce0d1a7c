// Calls of function objects from the object model and from native code: the one routine that
// runs a function with a self, an other and arguments, the getter and setter calls of accessor
// pairs, and the "Arguments" object of a call.

#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "foundation/profiler.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "script/calls/scripts.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/gc/script_pointers.h"
#include "script/package/package_data.h"
#include "script/package/variable_chunk.h"
#include "script/structs/function_object.h"
#include "script/structs/object_model.h"
#include "script/vm/calls/vm_calls.h"
#include "script/vm/vm_execute.h"

namespace {

// The arguments of a script function called with fewer than its "length": a copy padded with
// undefined. What the code leaves in the given slots goes back to the caller's array, and the
// padding is released, however the call ends.
class PaddedArguments {
public:
    PaddedArguments(RValue* given, int32_t count, int32_t length) : m_given(given), m_count(count), m_length(length) {
        m_values = static_cast<RValue*>(MEMORY_ALLOC(sizeof(RValue) * static_cast<size_t>(length)));
        if (count > 0) std::memcpy(static_cast<void*>(m_values), given, sizeof(RValue) * static_cast<size_t>(count));
        for (int32_t i = count; i < length; ++i) RValue_InitUndefined(&m_values[i]);
    }
    ~PaddedArguments() {
        if (m_count > 0) std::memcpy(static_cast<void*>(m_given), m_values, sizeof(RValue) * static_cast<size_t>(m_count));
        for (int32_t i = m_count; i < m_length; ++i) RValue_SetUndefined(&m_values[i]);
        MemoryManager_Free(m_values);
    }
    PaddedArguments(const PaddedArguments&) = delete;
    PaddedArguments& operator=(const PaddedArguments&) = delete;

    RValue* Values() { return m_values; }

private:
    RValue* m_given;
    int32_t m_count;
    int32_t m_length;
    RValue* m_values;
};

// A call's "Locals" object, linked to the function's scope, freed when the call ends unless the
// code keeps it.
class CallLocals {
public:
    CallLocals(CScriptRef* function, bool freeAtEnd)
        : m_locals(CreateLocalsObject(g_Package.localVariableCount)), m_free(freeAtEnd) {
        if (RValue_Kind(&function->m_scope) == KIND_OBJECT) m_locals->m_scope = function->m_scope.obj;
    }
    ~CallLocals() {
        if (m_free) VM_FreeLocals(m_locals);
    }
    CallLocals(const CallLocals&) = delete;
    CallLocals& operator=(const CallLocals&) = delete;

    CVObjectBase* Get() { return m_locals; }

private:
    CVObjectBase* m_locals;
    bool m_free;
};

// The number a "length" member holds; 0 when there is none or it is no number.
double LengthOf(const RValue* member) {
    return member != nullptr && RValue_Kind(member) == KIND_NUMBER ? member->real : 0.0;
}

// The function's own "length" member, straight from its slot.
double OwnLength(CScriptRef* function) {
    return LengthOf(Object_OwnSlot(function, Variable_LengthId()));
}

// The "Arguments" object of a call, kept alive for the call's length (it stays on the temporary
// root stack); nothing when the code does not ask for one.
class CallArgumentsObject {
public:
    CallArgumentsObject(CScriptRef* function, uint32_t codeFlags, int32_t count, const RValue* arguments) {
        RValue_InitUndefined(&m_value);
        if ((codeFlags & CODE_ARGUMENTS_OBJECT) != 0) CreateArgumentsObject(&m_value, function, count, arguments, false);
        GC_PushRoot(RValue_Kind(&m_value) == KIND_OBJECT ? m_value.obj : nullptr);
    }
    ~CallArgumentsObject() { GC_PopRoots(1); }
    CallArgumentsObject(const CallArgumentsObject&) = delete;
    CallArgumentsObject& operator=(const CallArgumentsObject&) = delete;

private:
    RValue m_value;
};

void RunScript(CVObjectBase* self, CVObjectBase* other, RValue* result, CScriptRef* function, int32_t count,
               RValue* arguments) {
    CCode* code = function->m_script->m_code;
    if (code == nullptr) return;
    CallLocals locals(function, (code->m_flags & (CODE_ARGUMENTS_OBJECT | CODE_LOCALS_OUTLIVE)) == 0);
    const double length = OwnLength(function);
    if (length > count) {
        const auto padded = static_cast<int32_t>(length);
        PaddedArguments extended(arguments, count, padded);
        CallArgumentsObject argumentsObject(function, code->m_flags, padded, extended.Values());
        VM_Execute(code, self, other, result, locals.Get(), padded, extended.Values());
        return;
    }
    CallArgumentsObject argumentsObject(function, code->m_flags, count, arguments);
    VM_Execute(code, self, other, result, locals.Get(), count, arguments);
}

// Runs one half of an accessor pair: the getter with no argument, the setter with the value.
void RunAccessor(CVObjectBase* self, RValue* result, CVObjectBase* routine, int32_t count, RValue* argument) {
    if (routine->m_kind == OBJECT_KIND_METHOD) {
        auto* function = static_cast<CScriptRef*>(routine);
        if (function->m_script != nullptr) {
            CCode* code = function->m_script->m_code;
            if (code == nullptr) return;
            CallLocals locals(function, (code->m_flags & CODE_LOCALS_OUTLIVE) == 0);
            CallArgumentsObject argumentsObject(function, code->m_flags, count, argument);
            GCRootScope root(self);
            VM_Execute(code, self, self, result, locals.Get(), count, argument);
            return;
        }
        if (function->m_builtin != nullptr) {
            GCRootScope root(self);
            Call_BuiltinRoutine(function, result, self, self, count, argument);
            return;
        }
    }
    const int32_t id = Variable_FindId("[[Call_Cpp_Builtin]]");
    const RValue* member = id >= 0 ? routine->LookupMapSlot(id) : nullptr;
    if (member == nullptr || RValue_Kind(member) != KIND_PTR || member->ptr == nullptr) return;
    // Scripts can set this member too (a struct literal names it as any other): only a routine the
    // engine registered for it is ever called.
    if (!ScriptRecords_Has(member->ptr, ScriptRecordKind::AccessorRoutine)) {
        ScriptPointer_ReportMissing(member->ptr);
        return;
    }
    using CppAccessor = void (*)(CVObjectBase* self, CVObjectBase* other, RValue* value);
    GCRootScope root(self);
    reinterpret_cast<CppAccessor>(member->ptr)(self, nullptr, count > 0 ? argument : result);
}

// The pair's getter (0) or setter (1); null when it has none. `unset` says the half is unset.
CVObjectBase* AccessorHalf(const RValue* accessor, int32_t member, bool* unset) {
    *unset = true;
    if (!JS_IsAccessor(accessor)) return nullptr;
    const CVObjectBase* pair = accessor->obj;
    if (pair->m_inlineValues == nullptr || static_cast<uint32_t>(member) >= pair->m_inlineCapacity) return nullptr;
    const RValue& half = pair->m_inlineValues[member];
    *unset = RValue_Kind(&half) == KIND_UNSET;
    if (RValue_Kind(&half) != KIND_ACCESSOR && RValue_Kind(&half) != KIND_OBJECT) return nullptr;
    return half.obj;
}

} // namespace

void Call_BuiltinRoutine(CScriptRef* function, RValue* result, CVObjectBase* self, CVObjectBase* other,
                         int32_t argumentCount, RValue* arguments) {
    const char* name = function->m_builtinName != nullptr ? function->m_builtinName : CurrentBuiltinName;
    CurrentBuiltinScope running(name);
    // (A function value knows its built-in by name: the index is looked up only while profiling.)
    KESTLE_PROFILE_RECORD(PROFILE_BUILTIN, static_cast<uint32_t>(Function_FindBuiltin(function->m_builtinName)));
    function->m_builtin(result, self, other, argumentCount, arguments);
}

int32_t Call_ScriptRefAsSelf(CVObjectBase* self, CVObjectBase* other, RValue* result, CScriptRef* function,
                             int32_t argumentCount, RValue* arguments) {
    if (function->m_script != nullptr) {
        RunScript(self, other, result, function, argumentCount, arguments);
    } else if (function->m_builtin != nullptr) {
        GCRootScope root(self);
        Call_BuiltinRoutine(function, result, self, other, argumentCount, arguments);
    } else if (function->m_compiled != nullptr) {
        GCRootScope root(self);
        auto** pointers = static_cast<RValue**>(__builtin_alloca(sizeof(RValue*) * (argumentCount > 0 ? argumentCount : 1)));
        for (int32_t i = 0; i < argumentCount; ++i) pointers[i] = &arguments[i];
        function->m_compiled(self, other, result, argumentCount, pointers);
    }
    return 0;
}

int32_t Call_ScriptRef(CVObjectBase* self, CVObjectBase* other, RValue* result, CScriptRef* function,
                       int32_t argumentCount, RValue* arguments) {
    if (RValue_Kind(&function->m_boundSelf) == KIND_OBJECT) self = function->m_boundSelf.obj;
    return Call_ScriptRefAsSelf(self, other, result, function, argumentCount, arguments);
}

int32_t CallIfScriptRef(CVObjectBase* self, RValue* result, const RValue* value, int32_t argumentCount,
                        RValue* arguments) {
    if (RValue_Kind(value) != KIND_OBJECT || value->obj == nullptr || value->obj->m_kind != OBJECT_KIND_METHOD)
        return 1;
    auto* function = dynamic_cast<CScriptRef*>(value->obj);
    if (function == nullptr) return 1;
    return Call_ScriptRef(self, self, result, function, argumentCount, arguments);
}

void Accessor_CallGetter(CVObjectBase* self, RValue* result, const RValue* accessor) {
    bool unset;
    CVObjectBase* getter = AccessorHalf(accessor, 0, &unset);
    if (!JS_IsAccessor(accessor)) return;
    if (unset) {
        result->kind = KIND_UNDEFINED;
        return;
    }
    if (getter != nullptr) RunAccessor(self, result, getter, 0, nullptr);
}

void Accessor_CallSetter(CVObjectBase* self, const RValue* value, const RValue* accessor) {
    bool unset;
    CVObjectBase* setter = AccessorHalf(accessor, 1, &unset);
    if (setter == nullptr) return;
    RValue scratch;
    RValue_InitUndefined(&scratch);
    // The setter gets its own copy: code may write to its argument, and the caller's value stays
    // the caller's.
    RValue argument;
    RValue_InitUndefined(&argument);
    RValue_Assign(&argument, value);
    RunAccessor(self, &scratch, setter, 1, &argument);
    RValue_SetUndefined(&argument);
    RValue_SetUndefined(&scratch);
}

void CreateArgumentsObject(RValue* out, CScriptRef* function, int32_t argumentCount, const RValue* arguments,
                           bool strict) {
    CVObjectBase* object = JS_NewPlainObject(out);
    object->m_className = "Arguments";
    object->m_getOwnProperty = JS_ArgumentsGetOwnProperty;
    GCRootScope root(object);
    object->SetMemberReal("length", argumentCount, ATTR_CONFIGURABLE | ATTR_WRITABLE);

    RValue length;
    JS_GetOwnProperty(function, &length, "length");
    if (RValue_Kind(&length) == KIND_UNSET && function->m_prototype != nullptr)
        JS_Get(function->m_prototype, &length, "length");
    const double declared = LengthOf(&length);
    const int32_t count = argumentCount > 0 ? argumentCount : 0;
    const auto size = static_cast<uint32_t>(declared > count ? static_cast<int32_t>(declared) : count);
    CVObjectBase* store = CreateObjectOfKind(size, KIND_UNDEFINED, OBJECT_KIND_STRUCT, true);
    // The object maker leaves undefined-by-default values as the zeroed array has them (the number
    // 0); every element starts undefined.
    for (uint32_t i = 0; i < size; ++i) RValue_InitUndefined(&store->m_inlineValues[i]);
    RValue* storeSlot = object->GetSlot(1);
    RValue_SetUndefined(storeSlot);
    storeSlot->obj = store;
    storeSlot->kind = KIND_OBJECT;
    GC_WriteBarrier(object, store);

    GCRootScope storeRoot(store);
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue* element = &store->m_inlineValues[i];
        RValue_Assign(element, &arguments[i]);
        element->flags = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;
    }
    if (!strict) {
        RValue callee;
        callee.obj = function;
        callee.flags = ATTR_CONFIGURABLE | ATTR_WRITABLE;
        callee.kind = KIND_OBJECT;
        JS_DefineOwnProperty(object, "callee", &callee, false);
    }
}
