/*
 * Builds script error objects and recognizes them again. The five constructors differ only in the
 * name and prototype they pass on; the shared path creates a plain object, fills in its text
 * members and call stack, then hangs the constructor holder on slot 0. Recognition goes by class
 * name alone. Objects under construction are rooted, because the steps that follow create more.
 */
#include "script/errors/error_objects.h"

#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/debug/call_stack.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/structs/object_model.h"
#include "script/structs/prototypes.h"

namespace {

constexpr char kClassName[] = "Error";

// Member 0 of an error object: an object whose "constructor" is the error object, as the
// prototype object of a constructor function is.
void AttachConstructorObject(CVObjectBase* error) {
    CVObjectBase* holder = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    // Nothing else refers to the holder until slot 0 is written, so this root keeps it from being
    // collected while its members are set.
    GCRootScope root(holder);
    holder->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    JS_SetStandardHooks(holder);
    holder->SetMemberObject("constructor", error, ATTR_CONFIGURABLE | ATTR_WRITABLE);
    holder->m_prototype = g_Prototypes.ObjectPrototype;
    if (g_Prototypes.ObjectPrototype != nullptr) GC_WriteBarrier(holder, g_Prototypes.ObjectPrototype);
    // The slot is written directly, not through a member setter, so the bookkeeping is done by
    // hand: the old value is released before the overwrite, and the barrier tells the collector
    // about the new reference.
    RValue* slot = error->GetSlot(0);
    RValue_SetUndefined(slot);
    slot->obj = holder;
    slot->kind = KIND_OBJECT;
    slot->flags = ATTR_CONFIGURABLE | ATTR_WRITABLE;
    GC_WriteBarrier(error, holder);
}

} // namespace

void MakeErrorObject(const char* name, CVObjectBase* prototype, RValue* out, int32_t argumentCount,
                     RValue* arguments) {
    const char* message = argumentCount > 0 ? ArgGetString(arguments, 0) : "";
    CVObjectBase* error = JS_NewPlainObject(out);
    GCRootScope root(error);
    error->m_prototype = prototype;
    if (prototype != nullptr) GC_WriteBarrier(error, prototype);
    error->m_className = kClassName;
    error->SetMemberString("message", message != nullptr ? message : "", 0);
    error->SetMemberString("name", name, 0);
    // The text is this function's to free, which must wait until the member has been set from it;
    // a null one is stored as the empty text.
    char* callstack = VM_GetCallStack();
    error->SetMemberString("callstack", callstack != nullptr ? callstack : "", 0);
    MemoryManager_Free(callstack);
    AttachConstructorObject(error);
}

bool IsErrorObject(const RValue& value) {
    // All five kinds share one class name, so this does not tell them apart. An object without a
    // class name is ruled out before strcmp.
    return RValue_Kind(&value) == KIND_OBJECT && value.obj != nullptr && value.obj->m_className != nullptr &&
           std::strcmp(value.obj->m_className, kClassName) == 0;
}

namespace {

void Construct(const char* name, CVObjectBase* prototype, RValue* result, int32_t argc, RValue* args) {
    RValue_SetUndefined(result);
    MakeErrorObject(name, prototype, result, argc, args);
}

} // namespace

BUILTIN(RangeError_Construct, 0) { Construct("RangeError", g_Prototypes.RangeErrorPrototype, result, argc, args); }
BUILTIN(ReferenceError_Construct, 0) { Construct("ReferenceError", g_Prototypes.ReferenceErrorPrototype, result, argc, args); }
BUILTIN(SyntaxError_Construct, 0) { Construct("SyntaxError", g_Prototypes.SyntaxErrorPrototype, result, argc, args); }
BUILTIN(TypeError_Construct, 0) { Construct("TypeError", g_Prototypes.TypeErrorPrototype, result, argc, args); }
BUILTIN(URIError_Construct, 0) { Construct("URIError", g_Prototypes.URIErrorPrototype, result, argc, args); }
