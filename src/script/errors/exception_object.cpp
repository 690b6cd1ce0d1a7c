/*
 * Packs the details of a runtime error into a script object and recognizes such objects later by
 * class name. The message texts, script name and line become members first; the native call-stack
 * lines are then turned into a script array, each native string being freed once its element is
 * stored.
 */
#include "script/errors/exception_object.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/structs/function_object.h"
#include "script/structs/object_model.h"
#include "script/structs/struct_natives.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

constexpr char kExceptionClassName[] = "CVVTLException";

CVObjectBase* NewPrototype() {
    CVObjectBase* prototype = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    // Creating the function object below could start a collection while nothing else refers to the
    // prototype.
    GCRootScope root(prototype);
    prototype->m_prototype = nullptr;
    prototype->m_className = "[[CVVTLException]]";
    prototype->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    prototype->m_getOwnProperty = JS_DefaultGetOwnProperty;
    prototype->SetMemberObject("toString", CreateNativeFunctionObject(Struct_ToString, 0, false),
                               ATTR_CONFIGURABLE | ATTR_WRITABLE);
    return prototype;
}

} // namespace

RValue MakeExceptionObject(const char* message, const char* longMessage, const char* script, int32_t line,
                           char** lines, int32_t lineCount) {
    RValue result;
    RValue_InitUndefined(&result);
    CVObjectBase* object = JS_NewPlainObject(&result);
    GCRootScope root(object);
    object->m_className = kExceptionClassName;
    // Each exception gets a freshly made prototype, so a script that changes one exception's
    // prototype does not affect another's.
    object->m_prototype = NewPrototype();
    GC_WriteBarrier(object, object->m_prototype);
    object->SetMemberString("message", message != nullptr ? message : "", 0);
    object->SetMemberString("longMessage", longMessage != nullptr ? longMessage : "", 0);
    object->SetMemberString("script", script != nullptr ? script : "", 0);
    object->SetMemberReal("line", line, 0);

    RValue stack;
    RValue_InitUndefined(&stack);
    stack.arr = RefDynamicArray_Create();
    stack.kind = KIND_ARRAY;
    // From the last line down, so that the first write sizes the array.
    for (int32_t i = lineCount - 1; i >= 0; --i) {
        // Index i keeps its place although the loop runs backwards: three lines are written as
        // elements 2, 1, 0, and lines[0] still ends up first. The temporary is released on each
        // pass, before the native string goes.
        RValue text;
        RValue_InitUndefined(&text);
        RValue_SetString(&text, lines[i]);
        RefDynamicArray_SetElement(&stack, &text, object, i);
        RValue_SetUndefined(&text);
        MemoryManager_Free(lines[i]);
    }
    object->SetMemberValue("stacktrace", &stack, 0);
    RValue_SetUndefined(&stack);
    return result;
}

// The comparison is exact, so the prototype, whose class name has brackets around it, does not
// count as an exception.
bool IsExceptionStruct(const RValue& value) {
    return RValue_Kind(&value) == KIND_OBJECT && value.obj != nullptr && value.obj->m_className != nullptr &&
           std::strcmp(value.obj->m_className, kExceptionClassName) == 0;
}
