/*
 * Builds function objects around native routines, calls function objects of each kind, and writes
 * a struct's members as text. A call goes through one dispatcher, which settles self and then
 * picks the interpreter, a built-in routine or a compiled function. The interpreter path wraps the
 * run in two scope objects, one for the locals and one for padded arguments, so that both are
 * cleaned up when an exception leaves the call.
 */
#include "script/function_object.h"

#include <cstring>

#include "foundation/memory_manager.h"
#include "game/package/variable_chunk.h"
#include "script/code_entry.h"
#include "script/scripts.h"
#include "script/vm/vm_calls.h"
#include "script/vm/vm_execute.h"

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
    // The prototype was stored as a raw pointer, so the collector has to be told of the new link
    // separately.
    GC_WriteBarrier(function, FunctionPrototype);
    function->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    function->m_className = "Function";
    JS_SetStandardHooks(function);
    function->m_builtin = routine;
    function->SetMemberInt("length", argumentCount, 0);
    return function;
}

namespace {

// The arguments of a script function called with fewer than its "length": a copy padded with
// undefined. What the code leaves in the given slots goes back to the caller's array, and the
// padding is released, however the call ends.
class PaddedArguments {
public:
    // Needs length >= count. The given values are copied bit by bit without taking references, so
    // until the destructor runs the copy stands in for the caller's array, whose slots may be
    // stale. With count 1 and length 3, slot 0 is copied and slots 1 and 2 start undefined.
    PaddedArguments(RValue* given, int32_t count, int32_t length) : m_given(given), m_count(count), m_length(length) {
        m_values = static_cast<RValue*>(MEMORY_ALLOC(sizeof(RValue) * static_cast<size_t>(length)));
        if (count > 0) std::memcpy(static_cast<void*>(m_values), given, sizeof(RValue) * static_cast<size_t>(count));
        for (int32_t i = count; i < length; ++i) RValue_InitUndefined(&m_values[i]);
    }
    ~PaddedArguments() {
        // Copying back returns ownership of the first slots to the caller, so only the padding
        // after them is released here; releasing the whole array would leave the caller with dead
        // values.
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

// A call's "Locals" object, freed when the call ends unless the code keeps it.
class CallLocals {
public:
    // Either code flag, an arguments object or locals that outlive the call, turns off the freeing
    // in the destructor.
    CallLocals(CScriptRef* function, uint32_t codeFlags)
        : m_locals(CreateLocalsObject(PackageLocalVariableCount)),
          m_free((codeFlags & (CODE_ARGUMENTS_OBJECT | CODE_LOCALS_OUTLIVE)) == 0) {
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

// The number the function's own "length" member holds, or 0.
double FunctionLength(CScriptRef* function) {
    const int32_t id = Variable_FindId("length");
    if (id < 0) return 0.0;
    // An id below the inline capacity indexes the inline values directly; others are looked up in
    // the map. Negative ids must be gone by now, as the cast would make them huge.
    const RValue* slot = function->m_inlineValues != nullptr && static_cast<uint32_t>(id) < function->m_inlineCapacity
                             ? &function->m_inlineValues[id]
                             : function->LookupMapSlot(id);
    return slot != nullptr && RValue_Kind(slot) == KIND_NUMBER ? slot->real : 0.0;
}

void RunScript(CVObjectBase* self, CVObjectBase* other, RValue* result, CScriptRef* function, int32_t count,
               RValue* arguments) {
    CCode* code = function->m_script->m_code;
    // Without code the call does nothing and the result keeps what the caller put there.
    if (code == nullptr) return;
    CallLocals locals(function, code->m_flags);
    const double length = FunctionLength(function);
    // The code then sees the padded count, not the given one: 1 argument for a length of 3 runs
    // with 3. A fractional length is cut, so 2.5 with 2 arguments still runs with 2. The padding
    // is destroyed before the locals.
    if (length > count) {
        PaddedArguments padded(arguments, count, static_cast<int32_t>(length));
        VM_Execute(code, self, other, result, locals.Get(), static_cast<int32_t>(length), padded.Values());
        return;
    }
    VM_Execute(code, self, other, result, locals.Get(), count, arguments);
}

} // namespace

int32_t Call_ScriptRef(CVObjectBase* self, CVObjectBase* other, RValue* result, CScriptRef* function,
                       int32_t argumentCount, RValue* arguments) {
    // This replaces self only; other stays as the caller passed it.
    if (function->m_boundSelf.kind == KIND_OBJECT) self = function->m_boundSelf.obj;
    if (function->m_script != nullptr) {
        RunScript(self, other, result, function, argumentCount, arguments);
    } else if (function->m_builtin != nullptr) {
        // Rooted after the bound self was applied, so the root covers the object the routine
        // really receives.
        GCRootScope root(self);
        function->m_builtin(result, self, other, argumentCount, arguments);
    } else if (function->m_compiled != nullptr) {
        GCRootScope root(self);
        // Compiled functions take an array of pointers. These lead to the caller's own slots, so a
        // write through one is seen by the caller; at least one entry is reserved even without
        // arguments.
        auto** pointers = static_cast<RValue**>(__builtin_alloca(sizeof(RValue*) * (argumentCount > 0 ? argumentCount : 1)));
        for (int32_t i = 0; i < argumentCount; ++i) pointers[i] = &arguments[i];
        function->m_compiled(self, other, result, argumentCount, pointers);
    }
    return 0;
}

int32_t CallIfScriptRef(CVObjectBase* self, RValue* result, const RValue* value, int32_t argumentCount,
                        RValue* arguments) {
    // Returning 1 means that nothing ran and the result is untouched. The kind and null tests must
    // come before the object's own kind is read.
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
        // Unset slots are skipped before the separator is written, so they leave no stray comma.
        if (RValue_Kind(slot) == KIND_UNSET) continue;
        if (!first) TextBuffer_Append(buffer, ", ");
        first = false;
        TextBuffer_Append(buffer, Variable_FindName(entry.key));
        TextBuffer_Append(buffer, " : ");
        if (RValue_Kind(slot) == KIND_UNDEFINED) {
            TextBuffer_Append(buffer, "undefined");
            continue;
        }
        // An object already being written further up is replaced by a warning text, which stops a
        // struct that contains itself from recursing without end.
        if (RValue_Kind(slot) == KIND_OBJECT && slot->obj != nullptr && RecursionGuard_Contains(slot->obj)) {
            TextBuffer_Append(buffer, "\"Warning: recursive struct found\"");
            continue;
        }
        RValue read;
        RValue_InitUndefined(&read);
        RValue_GetElement(&read, slot, self, ARRAY_INDEX_NONE, false, false);
        // A slot that stores undefined was written above; this is a slot whose read gave
        // undefined, which is an error instead.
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
