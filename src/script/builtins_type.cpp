/*
 * Lets scripts ask what kind of value they hold, and builds the values that bind a function to a
 * self or watch an object without owning it. TypeFamily_Find is the way in: it looks a script name
 * up in kTypeRoutines, and the routine it finds checks its own argument count, since the table
 * holds none. A routine that turns its input down returns without writing result, so the caller's
 * initial value stands. F_Method binds a self to a script, and F_MethodGetSelf and
 * F_MethodGetIndex read such a value back. A weak reference and its target are linked both ways,
 * and a null m_target marks the reference as dead.
 */
#include <cmath>
#include <cstring>

#include "script/instance_seam.h"
#include "script/gc/global_object.h"
#include "script/argument_readers.h"
#include "script/builtin_functions.h"
#include "script/builtin_name_table.h"
#include "script/builtins_families.h"
#include "script/builtins_math.h"
#include "script/conversions.h"
#include "script/errors/runtime_error.h"
#include "script/function_object.h"
#include "script/gc/root_stack.h"
#include "script/gc/weak_ref.h"
#include "script/instance_target.h"
#include "script/method_values.h"
#include "script/ref_array.h"
#include "script/ref_string.h"
#include "script/script_ref.h"
#include "script/scripts.h"

// The family that looks at what a value is, makes method values and weak references. Type tests
// answer the number 1 or 0, never a bool.

namespace {

// Gives the routines one signature and the same parameter names; NEEDS depends on those names.
#define TYPE_ROUTINE(name)                                                                                             \
    void name(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount, RValue* arguments)
// Returns from the enclosing routine when arguments are missing, before result is written. It
// expands to several statements and ends in a bare return, so it belongs at the top of a body with
// its own semicolon, not under an unbraced if.
#define NEEDS(count)                                                                                                   \
    (void)self;                                                                                                        \
    (void)other;                                                                                                       \
    if (ArgumentsMissing(argumentCount, count)) return

// The tests on the whole kind word: a number a data structure has marked is not a number here.
#define WHOLE_KIND_TEST(name, kindValue)                                                                               \
    TYPE_ROUTINE(name) {                                                                                               \
        NEEDS(1);                                                                                                      \
        RValue_SetReal(result, arguments[0].kind == (kindValue) ? 1.0 : 0.0);                                          \
    }

// Each test accepts exactly one kind, so an int32 value gives 0 from is_real although is_numeric
// gives 1 for it.
WHOLE_KIND_TEST(F_IsReal, KIND_NUMBER)
WHOLE_KIND_TEST(F_IsString, KIND_STRING)
WHOLE_KIND_TEST(F_IsArray, KIND_ARRAY)
WHOLE_KIND_TEST(F_IsPtr, KIND_PTR)
WHOLE_KIND_TEST(F_IsVec3, KIND_VEC3)
WHOLE_KIND_TEST(F_IsUndefined, KIND_UNDEFINED)
WHOLE_KIND_TEST(F_IsInt32, KIND_INT32)
WHOLE_KIND_TEST(F_IsVec4, KIND_VEC4)
WHOLE_KIND_TEST(F_IsInt64, KIND_INT64)
WHOLE_KIND_TEST(F_IsBool, KIND_BOOL)

bool IsIntegerOrNumber(uint32_t kind) { return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64; }

TYPE_ROUTINE(F_IsNumeric) {
    NEEDS(1);
    uint32_t kind = RValue_Kind(&arguments[0]);
    // Bools and references count as numeric here, whereas IsMatrix uses the narrower
    // IsIntegerOrNumber and turns both down as elements.
    bool numeric = IsIntegerOrNumber(kind) || kind == KIND_BOOL || kind == KIND_REF;
    RValue_SetReal(result, numeric ? 1.0 : 0.0);
}

// A 4x4 matrix value, or an array of 16 numbers (bools do not count).
bool IsMatrix(const RValue& value) {
    uint32_t kind = RValue_Kind(&value);
    if (kind == KIND_VEC44) return true;
    // The length must be exactly 16, and the null checks come before the loop reads an element.
    if (kind != KIND_ARRAY || value.arr == nullptr || value.arr->m_length != 16 || value.arr->m_items == nullptr)
        return false;
    for (int32_t i = 0; i < 16; ++i)
        if (!IsIntegerOrNumber(RValue_Kind(&value.arr->m_items[i]))) return false;
    return true;
}

TYPE_ROUTINE(F_IsMatrix) {
    NEEDS(1);
    RValue_SetReal(result, IsMatrix(arguments[0]) ? 1.0 : 0.0);
}

// Method values, weak references and engine objects are structs here; game instances are not.
TYPE_ROUTINE(F_IsStruct) {
    NEEDS(1);
    const RValue& x = arguments[0];
    // The null check has to precede the read of m_kind; an object value without an object answers
    // 0.
    bool isStruct = x.kind == KIND_OBJECT && x.obj != nullptr && x.obj->m_kind != OBJECT_KIND_INSTANCE;
    RValue_SetReal(result, isStruct ? 1.0 : 0.0);
}

TYPE_ROUTINE(F_IsMethod) {
    NEEDS(1);
    // The kind is tested first, so JS_IsCallable is asked about object values only.
    RValue_SetReal(result, arguments[0].kind == KIND_OBJECT && JS_IsCallable(&arguments[0]) ? 1.0 : 0.0);
}

// A value that cannot be read as a number reads as 0 here rather than raising an error.
TYPE_ROUTINE(F_IsNaN) {
    NEEDS(1);
    // Because of that 0, an unreadable value answers 0 here, the same as an ordinary number.
    RValue_SetReal(result, std::isnan(ArgGetRealCaptured(arguments, 0)) ? 1.0 : 0.0);
}

TYPE_ROUTINE(F_IsInfinity) {
    NEEDS(1);
    // Positive and negative infinity both answer 1.
    RValue_SetReal(result, std::isinf(ArgGetRealCaptured(arguments, 0)) ? 1.0 : 0.0);
}

TYPE_ROUTINE(F_TypeOfValue) {
    NEEDS(1);
    // An unset value raises an error instead of yielding a kind name, and result is not written.
    if (RValue_Kind(&arguments[0]) == KIND_UNSET) {
        ReportRuntimeError("typeof : argument is unset");
        return;
    }
    RValue_SetString(result, RValue_KindName(&arguments[0]));
}

// The name a plain struct's class gives: constructors made from script functions carry the
// "vtl_Script_" prefix, and anonymous struct literals a "___struct___" one.
const char* StructClassName(const CVObjectBase* object) {
    const char* name = object->m_className;
    // Only the global object is recognised without a class name; other nameless structs share one
    // placeholder text.
    if (name == nullptr) return object == GlobalObject ? "global" : "<unknown>";
    // Skips 11 characters, or 10 when the name ends right there, so the pointer never passes the
    // terminator. "vtl_Script_Enemy" becomes "Enemy".
    if (std::strncmp(name, "vtl_Script", 10) == 0) name += name[10] != '\0' ? 11 : 10;
    // Must run after the prefix is gone: "vtl_Script____struct___3" is first cut to
    // "___struct___3", which then matches and gives "struct".
    return std::strncmp(name, "___struct___", 12) == 0 ? "struct" : name;
}

TYPE_ROUTINE(F_InstanceOfValue) {
    (void)self;
    (void)other;
    if (argumentCount != 1) {
        ReportRuntimeError("too many arguments to instanceof");
        return;
    }
    const RValue& x = arguments[0];
    // A value that is not an object is no error; result simply stays as it was, as it does for an
    // object kind the switch does not list.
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
        return;
    }
    RValue_SetString(result, text);
}

// The script a function object runs: its own, or the one whose native routine it holds.
CScript* ScriptOfFunction(const CVObjectBase* object) {
    // The kind check is what makes the cast below valid, since only method objects are read as
    // CScriptRef.
    if (object == nullptr || object->m_kind != OBJECT_KIND_METHOD) return nullptr;
    const auto* function = static_cast<const CScriptRef*>(object);
    if (function->m_script != nullptr) return function->m_script;
    return function->m_compiled != nullptr ? Script_FindByNativeFunction(function->m_compiled) : nullptr;
}

// With this id, F_Method accepts a lookup that finds nothing and carries on with a null self
// instead of reporting an error.
constexpr int32_t kNoInstanceTarget = -16;

TYPE_ROUTINE(F_Method) {
    if (ArgumentsMissing(argumentCount, 2)) return;
    CVObjectBase* boundSelf = nullptr;
    const RValue& selfArgument = arguments[0];
    // Undefined means no self, an object is bound directly, and other kinds are read as an id that
    // is resolved relative to the calling self and other.
    switch (RValue_Kind(&selfArgument)) {
    case KIND_UNDEFINED:
        break;
    case KIND_OBJECT:
        boundSelf = selfArgument.obj;
        break;
    default: {
        int32_t id = ArgGetInt32(arguments, 0);
        boundSelf = GetInstanceByTarget(self, other, id);
        if (boundSelf == nullptr && id != kNoInstanceTarget) {
            ReportRuntimeError("Unable to find instance for id %d", id);
            return;
        }
    }
    }

    const RValue& function = arguments[1];
    CScript* script = nullptr;
    if (RValue_Kind(&function) == KIND_OBJECT) {
        script = ScriptOfFunction(function.obj);
    } else {
        // A number names either a built-in function or a script. The low 24 bits are the index,
        // and the bit above them, 0x1000000, is tested separately: 0x1000005 gives index 5.
        int32_t v = ArgGetInt32(arguments, 1);
        if (v == -1) return;
        int32_t c = v & 0xFFFFFF;
        // Built-in indexes are tried first, so an index below the count never reaches the script
        // lookups.
        if (c < Function_GetCount()) {
            const BuiltinFunction* record = Function_GetRecord(c);
            CScriptRef* native = CreateNativeFunctionObject(record->routine, record->argumentCount, false);
            RValue_SetUndefined(result);
            result->obj = native;
            result->flags = 1;
            result->kind = KIND_OBJECT;
            return;
        }
        // With this bit set, only a built-in index is acceptable. Having failed that test, the
        // value must not be taken for a script.
        if ((v & 0x1000000) != 0) return;
        // Indexes from FUNCTION_SCRIPT_BASE up are script numbers with the base added; lower ones
        // are looked up as code indexes.
        script = c >= FUNCTION_SCRIPT_BASE ? Script_GetScript(c - FUNCTION_SCRIPT_BASE) : Script_FindByCodeIndex(c);
    }
    if (script == nullptr) return;
    RValue_SetUndefined(result);
    Method_FromScript(result, script, boundSelf);
}

TYPE_ROUTINE(F_MethodGetIndex) {
    NEEDS(1);
    if (!JS_IsCallable(&arguments[0])) return;
    RValue_SetReal(result, Method_GetFunctionIndex(arguments[0].obj));
}

TYPE_ROUTINE(F_MethodGetSelf) {
    NEEDS(1);
    if (!JS_IsCallable(&arguments[0])) return;
    const RValue& bound = static_cast<CScriptRef*>(arguments[0].obj)->m_boundSelf;
    if (RValue_Kind(&bound) != KIND_OBJECT || bound.obj == nullptr) return;
    // A bound instance is returned as its id, a number that F_Method can resolve again, while
    // other bound objects are returned themselves.
    if (bound.obj->m_kind == OBJECT_KIND_INSTANCE) {
        RValue_SetReal(result, Instances().idOf(bound.obj));
        return;
    }
    RValue_SetUndefined(result);
    result->obj = bound.obj;
    result->kind = KIND_OBJECT;
}

bool IsWeakRef(const RValue& value) {
    return RValue_Kind(&value) == KIND_OBJECT && value.obj != nullptr && value.obj->m_kind == OBJECT_KIND_WEAKREF;
}

TYPE_ROUTINE(F_WeakRefCreate) {
    (void)self;
    (void)other;
    if (argumentCount != 1) {
        ReportRuntimeError("incorrect number of arguments to weak_ref_create");
        return;
    }
    const RValue& x = arguments[0];
    if (RValue_Kind(&x) != KIND_OBJECT || x.obj == nullptr) {
        ReportRuntimeError("invalid argument passed to weak_ref_create");
        return;
    }
    // Keeps the target rooted until the routine ends, so it stays reachable while the weak
    // reference is allocated and linked.
    GCRootScope targetRoot(x.obj);
    auto* weakRef = new CWeakRef();
    weakRef->SetTarget(x.obj);
    // The second half of the link: the weak reference knows its target, and the target knows the
    // weak reference.
    x.obj->AddWeakRef(weakRef);
    RValue_SetUndefined(result);
    result->obj = weakRef;
    result->kind = KIND_OBJECT;
}

TYPE_ROUTINE(F_WeakRefAlive) {
    (void)self;
    (void)other;
    if (argumentCount != 1) {
        ReportRuntimeError("incorrect number of arguments to weak_ref_alive");
        return;
    }
    if (!IsWeakRef(arguments[0])) return;
    // Answers a real bool, unlike the type tests. A value that is not a weak reference has already
    // left without an answer.
    RValue_SetBool(result, static_cast<CWeakRef*>(arguments[0].obj)->m_target != nullptr);
}

// True when the range holds only weak references and one is alive, false when it holds only weak
// references and none is, undefined when it holds anything else or is empty.
TYPE_ROUTINE(F_WeakRefAnyAlive) {
    (void)self;
    (void)other;
    if (argumentCount < 1 || argumentCount > 3) {
        ReportRuntimeError("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (RValue_Kind(&arguments[0]) != KIND_ARRAY) {
        ReportRuntimeError("first argument to weak_ref_any_alive is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = arguments[0].arr;
    if (array == nullptr || array->m_items == nullptr || array->m_length <= 0) {
        ReportRuntimeError("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int64_t length = array->m_length;
    // Held in 64 bits so that adding a start and a count near the int32 limits cannot overflow.
    int64_t start = argumentCount > 1 ? ArgGetInt32(arguments, 1) : 0;
    int64_t count = argumentCount > 2 ? ArgGetInt32(arguments, 2) : length;
    int64_t s = start > 0 ? start : 0;
    // A negative start uses up part of the count before element 0: start -2 with count 5 looks at
    // elements 0 to 2.
    if (start < 0) count += start;
    if (s >= length) return;
    // Cuts the range at the end of the array: length 10, start 8 and count 5 leave 2 elements. A
    // negative count stays negative and is turned away by the next check.
    int64_t looked = s + count < length ? count : length - s;
    if (looked <= 0) return;
    // Sets the kind to bool once; the loop then changes only the kind or only the number.
    RValue_SetBool(result, false);
    for (int64_t i = s; i < s + looked; ++i) {
        const RValue& element = array->m_items[i];
        if (!IsWeakRef(element)) {
            // The loop goes on, but no later step restores the kind, so one foreign element makes
            // the answer undefined wherever it stands. For the same reason a live reference does
            // not end the loop early.
            result->kind = KIND_UNDEFINED;
        } else if (static_cast<CWeakRef*>(element.obj)->m_target != nullptr) {
            result->real = 1.0;
        }
    }
}

// Accepted and ignored: nothing is assembled.
TYPE_ROUTINE(F_CvAsm) {
    (void)result;
    // A call without an argument ends here; otherwise the argument is read as a string and
    // dropped.
    NEEDS(1);
    (void)ArgGetString(arguments, 0);
}

#undef WHOLE_KIND_TEST
#undef NEEDS
#undef TYPE_ROUTINE

// The routines above are local to this namespace, so one without a row here cannot be reached by
// name.
const BuiltinName kTypeRoutines[] = {
    {"is_bool", F_IsBool},
    {"is_real", F_IsReal},
    {"is_numeric", F_IsNumeric},
    {"is_string", F_IsString},
    {"is_array", F_IsArray},
    {"is_undefined", F_IsUndefined},
    {"is_int32", F_IsInt32},
    {"is_int64", F_IsInt64},
    {"is_ptr", F_IsPtr},
    {"is_vec3", F_IsVec3},
    {"is_vec4", F_IsVec4},
    {"is_matrix", F_IsMatrix},
    {"is_struct", F_IsStruct},
    {"cvAsm", F_CvAsm},
    {"method", F_Method},
    {"method_get_index", F_MethodGetIndex},
    {"method_get_self", F_MethodGetSelf},
    {"is_method", F_IsMethod},
    {"is_nan", F_IsNaN},
    {"is_infinity", F_IsInfinity},
    {"typeof", F_TypeOfValue},
    {"instanceof", F_InstanceOfValue},
    {"weak_ref_create", F_WeakRefCreate},
    {"weak_ref_alive", F_WeakRefAlive},
    {"weak_ref_any_alive", F_WeakRefAnyAlive},
};

} // namespace

// The row count comes from the size of the table, so an added row is searched without further
// changes.
BuiltinFn TypeFamily_Find(const char* name) {
    return BuiltinName_Find(kTypeRoutines, sizeof kTypeRoutines / sizeof kTypeRoutines[0], name);
}
