/*
 * Provides the routines that compiled scripts call for language features such as `new`, typeof,
 * instanceof and literals, and registers them in a fixed order. Construction runs through
 * F_NewVTLObject, which makes the struct, links it to the constructor's static object as its
 * prototype and then runs the constructor with the struct as self; F_CopyStatic later copies a
 * parent's statics into that prototype. The global object serves as a cache for constructors named
 * by script index. Objects in use are held by GCRootScope while further work may allocate, and
 * references stored directly into an object's fields are followed by GC_WriteBarrier.
 */
#include "script/builtins/builtins_internal.h"

#include <cstring>

#include "foundation/text/console.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/access_state.h"
#include "script/calls/code_entry.h"
#include "script/calls/instance_target.h"
#include "script/calls/scripts.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/errors/script_exceptions.h"
#include "script/gc/collector.h"
#include "script/gc/global_object.h"
#include "script/gc/root_stack.h"
#include "script/structs/function_object.h"
#include "script/structs/method_values.h"
#include "script/structs/model_errors.h"
#include "script/structs/object_model.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

// An argument the call did not pass reads as unset, so that no routine reads past the arguments.
const RValue& Argument(int32_t argumentCount, RValue* arguments, int32_t i) {
    // Static, so that the reference handed back stays valid after the return.
    static const RValue kMissing = {{0}, 0, KIND_UNSET};
    return i < argumentCount ? arguments[i] : kMissing;
}

bool IsFunctionObject(const RValue& value) {
    // The order matters: `obj` has meaning only for the object kind, and an object value can still
    // hold a null pointer, so both are checked before m_kind is read.
    return RValue_Kind(&value) == KIND_OBJECT && value.obj != nullptr && value.obj->m_kind == OBJECT_KIND_METHOD;
}

// Compiled code names a constructor by its script index: its method value, kept in the global
// object under the script's short name and made there on first use.
void ConstructorByIndex(int32_t index, RValue* constructor) {
    // An index below FUNCTION_SCRIPT_BASE does not name a script. Returning without touching
    // `*constructor` leaves the caller's number there, which F_NewVTLObject then reports as not
    // being a function.
    CScript* script = index >= FUNCTION_SCRIPT_BASE ? Script_GetScript(index - FUNCTION_SCRIPT_BASE) : nullptr;
    if (script == nullptr) return;
    // A null name is treated as empty so that the prefix test can run. The prefix is 11 characters
    // long: "vtl_Script_Foo" becomes "Foo".
    const char* name = script->m_name != nullptr ? script->m_name : "";
    // The short name leaves out the "vtl_Script_" prefix of names made from script functions; a
    // name without it (a package may name a script "_effect_ripple") is the short name whole.
    if (std::strncmp(name, "vtl_Script_", 11) == 0) name += 11;
    // A value already stored under the name is reused, so repeated construction from the same
    // script goes through one function object instead of a new one each time.
    RValue* member = GlobalObject != nullptr ? Object_OwnSlot(GlobalObject, Variable_FindId(name)) : nullptr;
    if (member != nullptr && RValue_Kind(member) != KIND_UNSET) {
        *constructor = *member;
        return;
    }
    RValue method;
    // If no method value can be made, the constructor is again left as the caller passed it.
    // Without a global object the method is still returned, but it is not kept for the next call.
    if (!Method_FromFunctionIndex(&method, index, nullptr)) return;
    if (GlobalObject != nullptr) GlobalObject->SetMemberValue(name, &method, 0);
    *constructor = method;
}

void TypeText(RValue* result, const RValue& value) {
    // Kinds with no case below keep this text.
    const char* text = "[[unknown]]";
    switch (RValue_Kind(&value)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF:
        text = "number";
        break;
    case KIND_STRING:
        text = "string";
        break;
    case KIND_UNDEFINED:
    case KIND_UNSET:
        text = "undefined";
        break;
    case KIND_OBJECT:
        // A null pointer under the object kind reads as "object", the same answer as KIND_NULL
        // gets.
        text = value.obj != nullptr && value.obj->m_kind == OBJECT_KIND_METHOD ? "function" : "object";
        break;
    case KIND_NULL:
        text = "object";
        break;
    case KIND_BOOL:
        text = "boolean";
        break;
    default:
        break;
    }
    RValue_SetString(result, text);
}

// The test-harness texts: printing and failing with a value's text.
BUILTIN(F_Print, 0) {
    if (argc < 1) return;
    // Printing through "%s" keeps percent signs in the script's text from being taken as format
    // directives.
    OutputConsole->Output("%s", ArgGetString(args, 0));
}

BUILTIN(F_Fail, 0) {
    ReportRuntimeError("%s", argc > 0 ? ArgGetString(args, 0) : "");
}

BUILTIN(F_This, 0) { RValue_SetObject(result, self); }

BUILTIN(F_Other, 0) { RValue_SetObject(result, other); }

// The global object is also the head of the global scope chain.
BUILTIN(F_Global, 0) { RValue_SetObject(result, GlobalObject); }

BUILTIN(F_Null, 0) { RValue_SetNull(result); }

// Goes through the object setter with a null pointer, unlike F_Null. This is why code here tests
// `obj` after testing the kind.
BUILTIN(F_NullObject, 0) { RValue_SetObject(result, nullptr); }

BUILTIN(F_NewVTLArray, 0) {
    RValue_SetArray(result, RefDynamicArray_Create());
    // The current array owner is set to 0 while the elements are written and put back afterwards,
    // so the literal's writes do not run under the owner of the surrounding code.
    const intptr_t owner = g_Access.CurrentArrayOwner;
    g_Access.CurrentArrayOwner = 0;
    GCRootScope root(self);
    // From the last down: the first write sizes the array.
    for (int32_t i = argc - 1; i >= 0; --i) RefDynamicArray_SetElement(result, &args[i], self, i);
    g_Access.CurrentArrayOwner = owner;
}

BUILTIN(F_Delete, 0) {
    // Clears the argument slot itself and leaves `result` alone.
    if (argc > 0) RValue_SetUndefined(&args[0]);
}

BUILTIN(F_GetInstance, 0) {
    // The target is resolved relative to both self and other. With no argument it is never looked
    // up and the result is a null object.
    const int32_t target = argc > 0 ? ArgGetInt32(args, 0) : 0;
    RValue_SetObject(result, argc > 0 ? GetInstanceByTarget(self, other, target) : nullptr);
}

// Registration order fixes every index.
constexpr BuiltinRow kInternalBuiltins[] = {
    {"@@NewVTLObject@@", F_NewVTLObject, 0},
    {"@@NewVTLArray@@", F_NewVTLArray, 0},
    {"@@This@@", F_This, 0},
    {"@@Global@@", F_Global, 0},
    {"@@try_hook@@", F_TryHook, 2},
    {"@@try_unhook@@", F_TryUnhook, 0},
    {"@@throw@@", F_Throw, 1},
    {"@@finish_catch@@", F_FinishCatch, 0},
    {"@@finish_finally@@", F_FinishFinally, 0},
    {"$PRINT", F_Print, 1},
    {"$FAIL", F_Fail, 1},
    {"$ERROR", F_Fail, 1},
    {"ERROR", F_Fail, 1},
    {"testFailed", F_Fail, 1},
    {"@@typeof@@", F_TypeOf, 1},
    {"@@new@@", F_New, 1},
    {"@@delete@@", F_Delete, 1},
    {"exception_unhandled_handler", F_ExceptionUnhandledHandler, 1},
    {"@@instanceof@@", F_InstanceOf, 2},
    {"@@Null@@", F_Null, 0},
    {"@@NullObject@@", F_NullObject, 0},
    {"@@Other@@", F_Other, 0},
    {"@@GetInstance@@", F_GetInstance, 1},
    {"@@GlobalScope@@", F_Global, 0},
    {"@@NewObject@@", F_NewObject, 0},
    {"@@NewProperty@@", F_NewProperty, 0},
    {"@@CopyStatic@@", F_CopyStatic, 1},
};

} // namespace

// Rows that share a routine, such as the four names for F_Fail, still take a place each, so
// merging them would shift every later index.
void RegisterInternalFunctions() { Function_AddTable(kInternalBuiltins); }

// Argument 0 is either a function object or a script index, which ConstructorByIndex resolves; the
// rest go to the constructor. The struct is stored in `result` before any check, so the error
// paths that return early leave an empty struct there.
BUILTIN(F_NewVTLObject, 0) {
    CVObjectBase* object = JS_NewPlainObject(result);
    GCRootScope resultRoot(object);
    const RValue& first = Argument(argc, args, 0);
    RValue constructor = first;
    if (RValue_Kind(&first) != KIND_OBJECT) {
        if (RValue_Kind(&first) == KIND_UNSET) {
            ThrowReferenceError("Trying to find a constructor which does not exist");
        } else {
            ConstructorByIndex(ArgGetInt32(&first, 0), &constructor);
        }
    }
    if (!IsFunctionObject(constructor))
        return ReportRuntimeError("Trying to construct something that isn't a function");
    // The cast relies on the IsFunctionObject test above. The function is rooted because the
    // constructor about to run may allocate and trigger a collection.
    auto* function = static_cast<CScriptRef*>(constructor.obj);
    GCRootScope functionRoot(function);
    object->m_prototype = function->m_staticObject;
    // The prototype was stored by plain assignment, so the collector has to be told about the new
    // reference from the struct to the static object.
    if (function->m_staticObject != nullptr) GC_WriteBarrier(object, function->m_staticObject);
    if (function->m_script != nullptr) object->m_className = function->m_script->m_name;
    if ((function->m_flags & METHOD_FLAG_CONSTRUCTOR) == 0)
        ReportRuntimeError("target function for 'new' must be a constructor");
    // The new struct is the constructor's self for this call only: the function value itself, which
    // the global object keeps, is left as it was.
    RValue scratch;
    // The constructor's return value lands in this scratch value and is then dropped, so `result`
    // keeps the new struct whatever the constructor returns.
    RValue_InitUndefined(&scratch);
    // With three arguments the count is 2 and the constructor sees args[1] and args[2] as its
    // first and second.
    const int32_t count = argc > 1 ? argc - 1 : 0;
    Call_ScriptRefAsSelf(object, self, &scratch, function, count, count > 0 ? args + 1 : nullptr);
    RValue_SetUndefined(&scratch);
}

BUILTIN(F_TypeOf, 0) {
    // A missing argument reads as unset and so gives "undefined" rather than an error.
    TypeText(result, Argument(argc, args, 0));
}

BUILTIN(F_New, 0) {
    const RValue& first = Argument(argc, args, 0);
    if (RValue_Kind(&first) == KIND_OBJECT) {
        if (!IsFunctionObject(first))
            return ReportRuntimeError("Trying to construct something that isn't a function");
        auto* function = static_cast<CScriptRef*>(first.obj);
        if (function->m_construct == nullptr)
            return ReportRuntimeError("Trying to construct something that does not have a constructor");
        GCRootScope root(function);
        // Unlike F_NewVTLObject, this leaves making the object to the function's own construct
        // callback, which fills `result`. The count cannot go negative, because an object in
        // `first` means at least one argument was passed.
        function->m_construct(result, function, other, argc - 1, args + 1);
        return;
    }
    if (RValue_Kind(&first) == KIND_UNSET) {
        ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    ReportRuntimeError("Trying to construct something which isn't an object");
}

// The operands arrive reversed: for `x instanceof C`, argument 0 is C and argument 1 is x.
BUILTIN(F_InstanceOf, 0) {
    const RValue& function = Argument(argc, args, 0);
    RValue value = Argument(argc, args, 1);
    if (RValue_Kind(&value) == KIND_UNSET) ThrowReferenceError("lhs of instanceof does not exist");
    if (RValue_Kind(&function) == KIND_UNSET) ThrowReferenceError("rhs of instanceof does not exist");
    // Set before the checks so that each early return below leaves false as the answer.
    RValue_SetBool(result, false);
    if (RValue_Kind(&function) != KIND_OBJECT)
        return ReportRuntimeError("Trying to look for instances of something which isn't an object");
    if (function.obj == nullptr) return;
    if (function.obj->m_kind != OBJECT_KIND_METHOD)
        return ReportRuntimeError("Trying to find instances of something which isn't a function (2)");
    auto* constructor = static_cast<CScriptRef*>(function.obj);
    if (constructor->m_hasInstance == nullptr)
        return ReportRuntimeError("Trying to find instances of something which isn't a function (1)");
    // The callback answers 1 for an instance and 2 when the value is not an object; other answers
    // leave the false set above.
    const int32_t answer = constructor->m_hasInstance(constructor, &value);
    if (answer == 2) {
        ReportRuntimeError("Left-hand side of instanceof is not an object");
    } else if (answer == 1) {
        RValue_SetBool(result, true);
    }
}

BUILTIN(F_NewObject, 0) {
    CVObjectBase* object = JS_NewPlainObject(result);
    GCRootScope root(object);
    // Pairs of name and value; a lone last name has no value and is left out.
    for (int32_t i = 0; i + 1 < argc; i += 2) {
        const char* name = RValue_GetText(&args[i]);
        if (name == nullptr) continue;
        // A negative id means the name could not be given one, so the pair is skipped and the loop
        // goes on with the next.
        const int32_t id = Variable_FindOrAddName(name);
        if (id < 0) continue;
        RValue* slot = object->GetSlot(id);
        RValue_Assign(slot, &args[i + 1]);
        // Must follow the assignment, which copies the source's attributes along with its value;
        // the new member is to have these three whatever the source had.
        slot->flags = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;
    }
}

BUILTIN(F_NewProperty, 0) {
    CVObjectBase* pair = JS_NewAccessorPair();
    RValue_SetObject(result, pair);
    // (setter, getter): the getter goes to member 0, the setter to member 1.
    for (int32_t member = 0; member < 2; ++member) {
        const RValue& half = Argument(argc, args, 1 - member);
        RValue* slot = &pair->m_inlineValues[member];
        if (RValue_Kind(&half) != KIND_OBJECT || half.obj == nullptr) {
            // A half that is missing or not an object becomes undefined, so a property can have
            // just a getter or just a setter.
            RValue_InitUndefined(slot);
            continue;
        }
        // The slot is filled field by field to give it the accessor kind, so the write barrier has
        // to be called by hand.
        slot->obj = half.obj;
        slot->flags = 0;
        slot->kind = KIND_ACCESSOR;
        GC_WriteBarrier(pair, half.obj);
    }
}

BUILTIN(F_CopyStatic, 0) {
    if (argc < 1 || self == nullptr) return;
    int32_t index = ArgGetInt32(args, 0);
    // Both forms of the index are accepted: FUNCTION_SCRIPT_BASE + 7 and plain 7 lead to the same
    // script.
    if (index >= FUNCTION_SCRIPT_BASE) index -= FUNCTION_SCRIPT_BASE;
    CScript* script = Script_GetScript(index);
    // The parent's static object is never made here: a parent without statics has nothing to copy.
    CVObjectBase* source = script != nullptr && script->m_code != nullptr ? script->m_code->m_staticObject : nullptr;
    // The target is the prototype self already has, so writing it back through the first parameter
    // leaves that field unchanged.
    CopyStaticMembers(&self->m_prototype, self->m_prototype, source);
}

void CopyStaticMembers(CVObjectBase** prototype, CVObjectBase* target, CVObjectBase* source) {
    if (source == nullptr || target == nullptr) return;
    // The marker means the target's statics are already set up. Copying again would overwrite
    // values that scripts may have changed since.
    if (target->LookupMapSlot(STATICS_MARKER_ID) != nullptr) return;
    if (source->m_propertyMap == nullptr) return;
    GCRootScope root(target);
    for (auto& entry : *source->m_propertyMap) {
        // Copying the marker would make the target look initialised before its own constructor has
        // set its statics.
        if (entry.key == STATICS_MARKER_ID) continue;
        // A member the target already has is reused, so the source's value replaces it.
        RValue* slot = target->GetMapSlot(entry.key);
        RValue_Assign(slot, entry.value);
    }
    *prototype = target;
}
