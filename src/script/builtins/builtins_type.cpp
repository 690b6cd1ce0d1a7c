/*
 * Answers what kind of value a script holds, builds and takes apart function values, and makes and
 * tests weak references. Each routine checks its argument count first and leaves at once when that
 * fails. Answers go out through result, and several routines return without touching it when the
 * argument does not fit, so the value it had on entry then stands. F_Method settles the receiver
 * before the function, and the two getters after it read such function objects back. A weak
 * reference made here is linked with its target in both directions, and the aliveness tests look
 * only at its m_target.
 */
#include <cmath>
#include <cstring>

#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/builtins/builtins_math.h"
#include "script/builtins/builtins_type.h"
#include "script/calls/instance_seam.h"
#include "script/calls/instance_selector.h"
#include "script/calls/instance_target.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/gc/global_object.h"
#include "script/gc/root_stack.h"
#include "script/gc/weak_ref.h"
#include "script/structs/function_object.h"
#include "script/structs/method_values.h"
#include "script/structs/script_ref.h"
#include "script/values/conversions.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

// The family that looks at what a value is, makes method values and weak references. Type tests
// answer the number 1 or 0, never a bool.

namespace {

// The tests on the whole kind word: a number a data structure has marked is not a number here.
void WholeKindTest(RValue* result, int32_t argc, const RValue* args, uint32_t kind) {
    // Nothing is written on a failed count, and args[0] must not be read before this check.
    if (!Builtin_HasArguments(argc, 1)) return;
    RValue_SetReal(result, args[0].kind == kind ? 1.0 : 0.0);
}

bool IsIntegerOrNumber(uint32_t kind) { return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64; }

// A 4x4 matrix value, or an array of 16 numbers (bools do not count).
bool IsMatrix(const RValue& value) {
    uint32_t kind = RValue_Kind(&value);
    if (kind == KIND_VEC44) return true;
    // All of these must hold before the loop may index the 16 items; an array of 15 or 17 numbers
    // is no matrix.
    if (kind != KIND_ARRAY || value.arr == nullptr || value.arr->m_length != 16 || value.arr->m_items == nullptr)
        return false;
    for (int32_t i = 0; i < 16; ++i)
        if (!IsIntegerOrNumber(RValue_Kind(&value.arr->m_items[i]))) return false;
    return true;
}

// The name a plain struct's class gives: constructors made from script functions carry the
// "vtl_Script_" prefix, and anonymous struct literals a "___struct___" one.
const char* StructClassName(const CVObjectBase* object) {
    const char* name = object->m_className;
    if (name == nullptr) return object == GlobalObject ? "global" : "<unknown>";
    // The skip is 11 characters when something follows the ten compared, so "vtl_Script_Foo" gives
    // "Foo"; a bare "vtl_Script" skips only 10 and gives an empty name instead of stepping past
    // the terminator. The struct test comes after the skip so that it also catches prefixed
    // literals: "vtl_Script____struct___0" becomes "___struct___0" and answers "struct".
    if (std::strncmp(name, "vtl_Script", 10) == 0) name += name[10] != '\0' ? 11 : 10;
    return std::strncmp(name, "___struct___", 12) == 0 ? "struct" : name;
}

// The script a function object runs: its own, or the one whose native routine it holds.
CScript* ScriptOfFunction(const CVObjectBase* object) {
    // Null is accepted because F_Method passes the object over unchecked. The kind test must come
    // before the cast below.
    if (object == nullptr || object->m_kind != OBJECT_KIND_METHOD) return nullptr;
    const auto* function = static_cast<const CScriptRef*>(object);
    if (function->m_script != nullptr) return function->m_script;
    // Without a script of its own, the object is traced back through its native routine; null when
    // it has neither, which makes F_Method stop.
    return function->m_compiled != nullptr ? Script_FindByNativeFunction(function->m_compiled) : nullptr;
}

// A true answer is what allows the callers to cast value.obj to CWeakRef, so it has to be asked
// first.
bool IsWeakRef(const RValue& value) {
    return RValue_Kind(&value) == KIND_OBJECT && value.obj != nullptr && value.obj->m_kind == OBJECT_KIND_WEAKREF;
}

} // namespace

BUILTIN(F_IsReal, 1) { WholeKindTest(result, argc, args, KIND_NUMBER); }
BUILTIN(F_IsString, 1) { WholeKindTest(result, argc, args, KIND_STRING); }
BUILTIN(F_IsArray, 1) { WholeKindTest(result, argc, args, KIND_ARRAY); }
BUILTIN(F_IsPtr, 1) { WholeKindTest(result, argc, args, KIND_PTR); }
BUILTIN(F_IsVec3, 1) { WholeKindTest(result, argc, args, KIND_VEC3); }
BUILTIN(F_IsUndefined, 1) { WholeKindTest(result, argc, args, KIND_UNDEFINED); }
BUILTIN(F_IsInt32, 1) { WholeKindTest(result, argc, args, KIND_INT32); }
BUILTIN(F_IsVec4, 1) { WholeKindTest(result, argc, args, KIND_VEC4); }
BUILTIN(F_IsInt64, 1) { WholeKindTest(result, argc, args, KIND_INT64); }
BUILTIN(F_IsBool, 1) { WholeKindTest(result, argc, args, KIND_BOOL); }

BUILTIN(F_IsNumeric, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    uint32_t kind = RValue_Kind(&args[0]);
    // Wider than F_IsReal, which accepts KIND_NUMBER alone: integers, bools and refs count here
    // too.
    bool numeric = IsIntegerOrNumber(kind) || kind == KIND_BOOL || kind == KIND_REF;
    RValue_SetReal(result, numeric ? 1.0 : 0.0);
}

BUILTIN(F_IsMatrix, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    RValue_SetReal(result, IsMatrix(args[0]) ? 1.0 : 0.0);
}

// Method values, weak references and engine objects are structs here; game instances are not.
BUILTIN(F_IsStruct, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    const RValue& x = args[0];
    bool isStruct = x.kind == KIND_OBJECT && x.obj != nullptr && x.obj->m_kind != OBJECT_KIND_INSTANCE;
    RValue_SetReal(result, isStruct ? 1.0 : 0.0);
}

BUILTIN(F_IsMethod, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    // The kind is tested first, so JS_IsCallable is asked about objects only.
    RValue_SetReal(result, args[0].kind == KIND_OBJECT && JS_IsCallable(&args[0]) ? 1.0 : 0.0);
}

// A value that cannot be read as a number reads as 0 here rather than raising an error.
BUILTIN(F_IsNaN, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    RValue_SetReal(result, std::isnan(ArgGetRealCaptured(args, 0)) ? 1.0 : 0.0);
}

// Infinity of either sign answers 1. The read is the same captured one as in F_IsNaN, so an
// unreadable value answers 0.
BUILTIN(F_IsInfinity, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    RValue_SetReal(result, std::isinf(ArgGetRealCaptured(args, 0)) ? 1.0 : 0.0);
}

BUILTIN(F_TypeOfValue, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    if (RValue_Kind(&args[0]) == KIND_UNSET)
        return ReportRuntimeError("%s : argument is unset", CurrentBuiltinName);
    RValue_SetString(result, RValue_KindName(&args[0]));
}

BUILTIN(F_InstanceOfValue, 1) {
    // The second 1 is an upper limit: unlike the type tests, this routine also refuses extra
    // arguments.
    if (!Builtin_HasArguments(argc, 1, 1, "too many arguments to %s")) return;
    const RValue& x = args[0];
    if (RValue_Kind(&x) != KIND_OBJECT || x.obj == nullptr) return;
    const char* text = nullptr;
    switch (x.obj->m_kind) {
    case OBJECT_KIND_STRUCT:
        text = StructClassName(x.obj);
        break;
    case OBJECT_KIND_INSTANCE:
        text = "instance";
        break;
    case OBJECT_KIND_ACCESSOR:
        text = "accessor";
        break;
    case OBJECT_KIND_METHOD:
        text = "function";
        break;
    case OBJECT_KIND_WEAKREF:
        text = "weakref";
        break;
    default:
        // An object kind without a name here leaves result untouched, as a non-object does above.
        return;
    }
    RValue_SetString(result, text);
}

BUILTIN(F_Method, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    // Stays null for an undefined first argument or a null object, and the method is then made
    // unbound without an error.
    CVObjectBase* boundSelf = nullptr;
    const RValue& selfArgument = args[0];
    switch (RValue_Kind(&selfArgument)) {
    case KIND_UNDEFINED:
        break;
    case KIND_OBJECT:
        boundSelf = selfArgument.obj;
        break;
    default: {
        int32_t id = ArgGetInt32(args, 0);
        boundSelf = GetInstanceByTarget(self, other, id);
        // The static selector finds no instance and leaves the method unbound.
        if (boundSelf == nullptr && id != SELECTOR_STATIC)
            return ReportRuntimeError("Unable to find instance for id %d", id);
    }
    }

    const RValue& function = args[1];
    CScript* script = nullptr;
    if (RValue_Kind(&function) == KIND_OBJECT) {
        script = ScriptOfFunction(function.obj);
    } else {
        int32_t v = ArgGetInt32(args, 1);
        // This must precede the mask, which would turn -1 into 0xFFFFFF and send it on as an
        // ordinary index.
        if (v == -1) return;
        int32_t c = v & 0xFFFFFF;
        // The low 24 bits are tried as a built-in function index first, whatever the higher bits
        // hold: both 5 and 0x1000005 give c = 5.
        if (c < Function_GetCount()) {
            const BuiltinFunction* record = Function_GetRecord(c);
            CScriptRef* native = CreateNativeFunctionObject(record->routine, record->argumentCount, false, record->name);
            RValue_SetUndefined(result);
            result->obj = native;
            result->flags = 1;
            result->kind = KIND_OBJECT;
            return;
        }
        // Reached only when c lies past the function table; with this bit set no script is looked
        // up.
        if ((v & 0x1000000) != 0) return;
        // From FUNCTION_SCRIPT_BASE up, the distance from the base is the script index, so base +
        // 3 is script 3; a lower number is looked up as a code index.
        script = c >= FUNCTION_SCRIPT_BASE ? Script_GetScript(c - FUNCTION_SCRIPT_BASE) : Script_FindByCodeIndex(c);
    }
    // Covers an object that is not a function as well as a number that matches no script.
    if (script == nullptr) return;
    RValue_SetUndefined(result);
    Method_FromScript(result, script, boundSelf);
}

BUILTIN(F_MethodGetIndex, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    if (!JS_IsCallable(&args[0])) return;
    RValue_SetReal(result, Method_GetFunctionIndex(args[0].obj));
}

BUILTIN(F_MethodGetSelf, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    if (!JS_IsCallable(&args[0])) return;
    // The cast relies on the JS_IsCallable check just before it.
    const RValue& bound = static_cast<CScriptRef*>(args[0].obj)->m_boundSelf;
    if (RValue_Kind(&bound) != KIND_OBJECT || bound.obj == nullptr) return;
    if (bound.obj->m_kind == OBJECT_KIND_INSTANCE) {
        // A bound instance is reported by its id number, any other bound object as the object
        // itself.
        RValue_SetReal(result, Instances().idOf(bound.obj));
        return;
    }
    RValue_SetObject(result, bound.obj);
}

BUILTIN(F_WeakRefCreate, 1) {
    if (!Builtin_HasArguments(argc, 1, 1, "incorrect number of arguments to %s")) return;
    const RValue& x = args[0];
    if (RValue_Kind(&x) != KIND_OBJECT || x.obj == nullptr)
        return ReportRuntimeError("invalid argument passed to %s", CurrentBuiltinName);
    // Keeps the target rooted while the weak reference is allocated and linked, since the new
    // object itself does not hold the target alive.
    GCRootScope targetRoot(x.obj);
    auto* weakRef = new CWeakRef();
    weakRef->SetTarget(x.obj);
    x.obj->AddWeakRef(weakRef);
    RValue_SetObject(result, weakRef);
}

BUILTIN(F_WeakRefAlive, 1) {
    if (!Builtin_HasArguments(argc, 1, 1, "incorrect number of arguments to %s")) return;
    if (!IsWeakRef(args[0])) return;
    RValue_SetBool(result, static_cast<CWeakRef*>(args[0].obj)->m_target != nullptr);
}

// True when the range holds only weak references and one is alive, false when it holds only weak
// references and none is, undefined when it holds anything else or is empty.
BUILTIN(F_WeakRefAnyAlive, 1) {
    if (!Builtin_HasArguments(argc, 1, 3, "incorrect number of arguments to %s")) return;
    if (RValue_Kind(&args[0]) != KIND_ARRAY)
        return ReportRuntimeError("first argument to %s is not an array", CurrentBuiltinName);
    RefDynamicArrayOfRValue* array = args[0].arr;
    if (array == nullptr || array->m_items == nullptr || array->m_length <= 0)
        return ReportRuntimeError("array passed to %s is invalid", CurrentBuiltinName);
    const int64_t length = array->m_length;
    // 64-bit arithmetic keeps s + count from overflowing when a script passes extreme 32-bit
    // values.
    int64_t start = argc > 1 ? ArgGetInt32(args, 1) : 0;
    int64_t count = argc > 2 ? ArgGetInt32(args, 2) : length;
    int64_t s = start > 0 ? start : 0;
    // A negative start uses up part of the count: start -2 with count 4 looks at elements 0 and 1.
    if (start < 0) count += start;
    if (s >= length) return;
    // Clips the range to the array: with length 5, start 3 and count 10, two elements are looked
    // at.
    int64_t looked = s + count < length ? count : length - s;
    if (looked <= 0) return;
    // The loop edits this bool in place, so it has to be set up first.
    RValue_SetBool(result, false);
    for (int64_t i = s; i < s + looked; ++i) {
        const RValue& element = array->m_items[i];
        if (!IsWeakRef(element)) {
            // The kind is never set back, so one foreign element decides the answer: a live
            // reference found later changes only the number, not the kind. That is also why the
            // loop cannot stop at the first live one.
            result->kind = KIND_UNDEFINED;
        } else if (static_cast<CWeakRef*>(element.obj)->m_target != nullptr) {
            result->real = 1.0;
        }
    }
}

// Accepted and ignored: nothing is assembled.
BUILTIN(F_CvAsm, 1) {
    // The argument is still read as a string and then dropped; result is not written.
    if (!Builtin_HasArguments(argc, 1)) return;
    (void)ArgGetString(args, 0);
}
