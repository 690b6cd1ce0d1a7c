/*
 * Builds function objects around native routines and carries out construction for the object
 * model. Both ways of creating a function go through one setup step that gives a fresh script
 * reference its prototype, class name, flags and standard hooks. Construction and the instanceof
 * test meet in member 0 of the function: the first makes that object the prototype of the new
 * instance, the second searches a value's prototype chain for the same object.
 */
#include "script/structs/function_object.h"

#include "script/gc/collector.h"
#include "script/gc/root_stack.h"
#include "script/structs/object_model.h"
#include "script/structs/prototypes.h"

namespace {

void MakeFunction(CScriptRef* function) {
    // The prototype is taken from the record as it stands and is not made here, so a function
    // created while the record is still empty has a null prototype and needs no barrier.
    function->m_prototype = g_Prototypes.FunctionPrototype;
    if (g_Prototypes.FunctionPrototype != nullptr) GC_WriteBarrier(function, g_Prototypes.FunctionPrototype);
    function->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    function->m_className = "Function";
    JS_SetStandardHooks(function);
}

// Member 0 of an object: the prototype that a native function's instances carry.
const RValue* MemberZero(CVObjectBase* object) { return Object_OwnSlot(object, 0); }

void StoreAccessorHalf(CVObjectBase* pair, int32_t member, BuiltinFn routine) {
    RValue* slot = &pair->m_inlineValues[member];
    if (routine == nullptr) {
        RValue_InitUnset(slot);
        return;
    }
    CScriptRef* function = CreateNativeFunctionObject(routine, 0, false);
    slot->obj = function;
    slot->flags = 0;
    slot->kind = KIND_ACCESSOR;
    GC_WriteBarrier(pair, function);
}

} // namespace

CScriptRef* CreateNativeFunctionObject(BuiltinFn routine, int32_t argumentCount, bool mayConstruct,
                                       const char* builtinName) {
    RValue value;
    CScriptRef* function = RValue_NewScriptRef(&value);
    MakeFunction(function);
    function->m_builtin = routine;
    function->m_builtinName = builtinName;
    function->m_hasInstance = NativeFunction_HasInstance;
    function->m_construct = mayConstruct ? NewPlainObject : nullptr;
    function->SetMemberInt("length", argumentCount, 0);
    return function;
}

CScriptRef* NewFunctionObject(RValue* out) {
    CScriptRef* function = RValue_NewScriptRef(out);
    out->flags = 0;
    MakeFunction(function);
    return function;
}

void NewPlainObject(RValue* result, CScriptRef*, CVObjectBase*, int32_t, RValue*) {
    RValue_SetUndefined(result);
    JS_NewPlainObject(result);
}

CVObjectBase* CreateAccessorFromNatives(BuiltinFn getter, BuiltinFn setter) {
    CVObjectBase* pair = JS_NewAccessorPair();
    // Filling each half creates a function object, so the pair is rooted while only this local
    // holds it.
    GCRootScope root(pair);
    StoreAccessorHalf(pair, 0, getter);
    StoreAccessorHalf(pair, 1, setter);
    return pair;
}

int32_t NativeFunction_HasInstance(CScriptRef* function, RValue* value) {
    if (RValue_Kind(value) != KIND_OBJECT) return 0;
    const RValue* prototype = MemberZero(function);
    // This test comes before the null check on the value, so a function without a prototype object
    // answers 2 even for a null object.
    if (prototype == nullptr || RValue_Kind(prototype) != KIND_OBJECT) return 2;
    if (value->obj == nullptr) return 0;
    // The walk starts at the value's prototype, not at the value, so the prototype object is not
    // an instance of its own function.
    for (CVObjectBase* level = value->obj->m_prototype; level != nullptr; level = level->m_prototype)
        if (level == prototype->obj) return 1;
    return 0;
}

void JS_Construct(RValue* out, CVObjectBase* function, CVObjectBase* other, int32_t argumentCount, RValue* arguments) {
    CVObjectBase* object = JS_NewPlainObject(out);
    // `out` already holds a plain object here, so a caller that passes no function still gets one.
    if (function == nullptr || function->m_kind != OBJECT_KIND_METHOD) return;
    GCRootScope root(object);
    const RValue* prototype = MemberZero(function);
    if (prototype != nullptr && RValue_Kind(prototype) == KIND_OBJECT && prototype->obj != nullptr) {
        object->m_prototype = prototype->obj;
        GC_WriteBarrier(object, prototype->obj);
    } else {
        object->m_prototype = nullptr;
    }
    auto* constructor = static_cast<CScriptRef*>(function);
    // A function without a script ends here: its instance has the prototype set and no code has
    // run on it.
    if (constructor->m_script == nullptr) return;
    RValue scratch;
    RValue_InitUndefined(&scratch);
    // What the script returns lands in `scratch` and is dropped; `out` keeps the object built
    // above.
    Call_ScriptRef(object, other, &scratch, constructor, argumentCount, arguments);
    RValue_SetUndefined(&scratch);
}
