#include "script/function_object.h"

#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/root_stack.h"
#include "script/object_model.h"
#include "script/ref_array.h"
#include "script/ref_string.h"
#include "script/value_text.h"
#include "script/variable_names.h"

CScriptRef* CreateNativeFunctionObject(BuiltinFn routine, int32_t argumentCount, bool mayConstruct) {
    (void)mayConstruct;
    RValue value;
    CScriptRef* function = RValue_NewScriptRef(&value);
    function->m_prototype = FunctionPrototype;
    GC_WriteBarrier(function, FunctionPrototype);
    function->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    function->m_className = "Function";
    JS_SetStandardHooks(function);
    function->m_builtin = routine;
    function->SetMemberInt("length", argumentCount, 0);
    return function;
}

int32_t Call_ScriptRef(CVObjectBase* self, CVObjectBase* other, RValue* result, CScriptRef* function,
                       int32_t argumentCount, RValue* arguments) {
    if (function->m_boundSelf.kind == KIND_OBJECT) self = function->m_boundSelf.obj;
    if (function->m_script != nullptr) {
        ReportRuntimeError("Calling script function %s is not available: scripts cannot run yet",
                           function->m_name != nullptr ? function->m_name : "<unnamed>");
        return 0;
    }
    if (function->m_builtin != nullptr) {
        GCRootScope root(self);
        function->m_builtin(result, self, other, argumentCount, arguments);
    } else if (function->m_compiled != nullptr) {
        GCRootScope root(self);
        auto** pointers = static_cast<RValue**>(__builtin_alloca(sizeof(RValue*) * (argumentCount > 0 ? argumentCount : 1)));
        for (int32_t i = 0; i < argumentCount; ++i) pointers[i] = &arguments[i];
        function->m_compiled(self, other, result, argumentCount, pointers);
    }
    return 0;
}

int32_t CallIfScriptRef(CVObjectBase* self, RValue* result, const RValue* value, int32_t argumentCount,
                        RValue* arguments) {
    if (RValue_Kind(value) != KIND_OBJECT || value->obj == nullptr || value->obj->m_kind != OBJECT_KIND_METHOD)
        return 1;
    auto* function = dynamic_cast<CScriptRef*>(value->obj);
    if (function == nullptr) return 1;
    return Call_ScriptRef(self, self, result, function, argumentCount, arguments);
}

void Struct_AppendMembers(TextBuffer* buffer, CVObjectBase* holder, CVObjectBase* self) {
    if (holder->m_propertyMap == nullptr) return;
    bool first = true;
    for (auto& entry : *holder->m_propertyMap) {
        RValue* slot = entry.value;
        if (RValue_Kind(slot) == KIND_UNSET) continue;
        if (!first) TextBuffer_Append(buffer, ", ");
        first = false;
        TextBuffer_Append(buffer, Variable_FindName(entry.key));
        TextBuffer_Append(buffer, " : ");
        if (RValue_Kind(slot) == KIND_UNDEFINED) {
            TextBuffer_Append(buffer, "undefined");
            continue;
        }
        if (RValue_Kind(slot) == KIND_OBJECT && slot->obj != nullptr && RecursionGuard_Contains(slot->obj)) {
            TextBuffer_Append(buffer, "\"Warning: recursive struct found\"");
            continue;
        }
        RValue read;
        RValue_InitUndefined(&read);
        RValue_GetElement(&read, slot, self, ARRAY_INDEX_NONE, false, false);
        if (RValue_Kind(&read) == KIND_UNDEFINED) {
            ReportRuntimeError("unable to add undefined to a string");
        } else {
            RValue_ToText(buffer, &read);
        }
        RValue_SetUndefined(&read);
    }
}

void Struct_ToString(RValue* result, CVObjectBase* self, CVObjectBase*, int32_t, RValue*) {
    ScopedTextBuffer text(256);
    TextBuffer_Append(text.Get(), "{ ");
    if (self != nullptr) Struct_AppendMembers(text.Get(), self, self);
    TextBuffer_Append(text.Get(), " }");
    RValue_SetString(result, text->start);
}
