/*
 * Checks the built-ins that ask for a value's kind, make and query method values, and follow weak
 * references. CallValue finds a routine by name and runs it, letting errors through; TypeCall
 * wraps it and turns the result or the error into text that can be compared. The values are mostly
 * built by hand, so kinds that script code seldom produces are covered too. Tests that need
 * instances or scripts load a Scene first, and the function table is shared state that IndexOf
 * fills when it finds it empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "objects/instances/instance.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/runtime_registrars.h"
#include "script/calls/code_entry.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/global_object.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/weak_ref.h"
#include "script/script_fixture.h"
#include "script/structs/function_object.h"
#include "script/structs/method_values.h"
#include "script/structs/object_model.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_array.h"
#include "support/instance_fixture.h"

namespace {

RValue UndefinedValue() {
    RValue value{};
    RValue_InitUndefined(&value);
    return value;
}

// is_bool shows whether the math registrar has run. The check is repeated at each call because a
// test below empties the table and indices may change with it.
int32_t IndexOf(const char* name) {
    int32_t index = -1;
    if (!Function_Find("is_bool", &index)) RegisterMathFunctions();
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    return index;
}

// Calls a built-in found in the table by name; answers its result, or raises what it raised.
RValue CallValue(const char* name, std::vector<RValue> arguments, CVObjectBase* self = nullptr) {
    const BuiltinFunction* record = Function_GetRecord(IndexOf(name));
    RValue result = UndefinedValue();
    // The scope gives the argument readers the built-in's name for their messages and lasts until
    // the call ends, whether it returns or throws.
    CurrentBuiltinScope scope(record->name);
    // One object serves as both self and other, and it is null unless a test passes one. The
    // caller receives the result and has to release it if it holds a reference.
    record->routine(&result, self, self, static_cast<int32_t>(arguments.size()), arguments.data());
    return result;
}

// The same, described ("number 1", "string abc"), or "error: " and the runtime error's text.
std::string TypeCall(const char* name, std::vector<RValue> arguments, CVObjectBase* self = nullptr) {
    try {
        RValue result = CallValue(name, std::move(arguments), self);
        std::string text = Describe(result);
        RValue_SetUndefined(&result);
        return text;
    } catch (const CVVTLException& error) {
        // Only the runtime's own error type becomes text; any other exception still fails the
        // test.
        return std::string("error: ") + error.Message();
    }
}

// The object keeps the pointer and not a copy of the characters, so the name must outlive it; the
// tests pass literals. Without a name the class name is null, which instanceof reports as
// <unknown>.
CVObjectBase* NewNamedStruct(const char* className = nullptr) {
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    InitPlainObject(&object);
    object->m_className = className;
    return object;
}

// Gives native function objects a routine to hold where the test looks only at the object's kind.
void IgnoreCall(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {}

// An array of `count` numbers, the element `oddOne` (when in range) replaced.
RValue NumberArray(int32_t count, int32_t oddOne = -1, RValue odd = UndefinedValue()) {
    RValue array{};
    RValue_InitUndefined(&array);
    // The highest index is written first, so the array has its full length from the first store
    // and the rest fill it downwards. The default oddOne of -1 matches no index and leaves plain
    // numbers.
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue element = i == oddOne ? odd : Number(i);
        RValue_SetElement(&array, &element, nullptr, i);
    }
    return array;
}

TEST(TypeBuiltins, KindTestsAnswerNumbersOnTheWholeOrLowKindWord) {
    Scene scene({{"unused", " exit\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    RValue marked = Number(3);
    // The extra bit sits in the kind word beside the kind itself. is_real compares the whole word
    // and answers 0 for this value, while is_numeric looks at the kind alone and answers 1.
    marked.kind |= RVALUE_MARK_NESTED_LIST;
    RValue text = String("t");
    RValue array = NumberArray(2);
    RValue method = ObjectValue(CreateNativeFunctionObject(IgnoreCall, 0, false));
    RValue weak = CallValue("weak_ref_create", {ObjectValue(NewNamedStruct())});
    // The answers are numbers, 1 or 0, and not bools. is_struct accepts structs, method values and
    // weak references, but neither an instance nor a null object. The numeric kinds are kept apart
    // by the exact tests: an int32 is neither real nor int64, yet it is numeric. 1e308 is close to
    // the largest double and still finite.
    const struct {
        const char* test;
        RValue value{};
        const char* answer;
    } cases[] = {
        {"is_real", Number(5), "number 1"},
        {"is_real", RawValue(KIND_INT32, 5), "number 0"},
        {"is_real", marked, "number 0"},
        {"is_numeric", RawValue(KIND_INT32, 5), "number 1"},
        {"is_numeric", BoolValue(1), "number 1"},
        {"is_numeric", RawValue(KIND_REF, 5), "number 1"},
        {"is_numeric", marked, "number 1"},
        {"is_numeric", text, "number 0"},
        {"is_bool", BoolValue(0), "number 1"},
        {"is_bool", Number(1), "number 0"},
        {"is_string", text, "number 1"},
        {"is_array", array, "number 1"},
        {"is_ptr", RawValue(KIND_PTR, 0), "number 1"},
        {"is_vec3", RawValue(KIND_VEC3, 0), "number 1"},
        {"is_vec4", RawValue(KIND_VEC4, 0), "number 1"},
        {"is_undefined", UndefinedValue(), "number 1"},
        {"is_undefined", RawValue(KIND_NULL, 0), "number 0"},
        {"is_int32", RawValue(KIND_INT32, 0), "number 1"},
        {"is_int64", RawValue(KIND_INT64, 0), "number 1"},
        {"is_int64", RawValue(KIND_INT32, 0), "number 0"},
        {"is_struct", ObjectValue(NewNamedStruct()), "number 1"},
        {"is_struct", method, "number 1"},
        {"is_struct", weak, "number 1"},
        {"is_struct", ObjectValue(scene.m_a), "number 0"},
        {"is_struct", ObjectValue(nullptr), "number 0"},
        {"is_method", method, "number 1"},
        {"is_method", ObjectValue(NewNamedStruct()), "number 0"},
        {"is_method", Number(3), "number 0"},
        {"is_matrix", RawValue(KIND_VEC44, 0), "number 1"},
        {"is_matrix", array, "number 0"},
        {"is_nan", Number(std::numeric_limits<double>::quiet_NaN()), "number 1"},
        {"is_nan", Number(1), "number 0"},
        {"is_infinity", Number(-std::numeric_limits<double>::infinity()), "number 1"},
        {"is_infinity", Number(1e308), "number 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(TypeCall(c.test, {c.value}), c.answer) << c.test << " " << Describe(c.value);
    // The rows use the text and the array until the loop ends, so they are released only
    // afterwards.
    RValue_SetUndefined(&text);
    RValue_SetUndefined(&array);
}

// The array must have exactly sixteen elements. An int64 among them is accepted, but a bool is
// not, although is_numeric answers 1 for a bool. The odd element sits in the middle, at 7 or 3, so
// a check of the first element alone would not pass.
TEST(TypeBuiltins, IsMatrixWantsSixteenNumbersAndNoBools) {
    RValue sixteen = NumberArray(16);
    RValue withBool = NumberArray(16, 7, BoolValue(1));
    RValue withInt64 = NumberArray(16, 3, RawValue(KIND_INT64, 2));
    RValue fifteen = NumberArray(15);
    EXPECT_EQ(TypeCall("is_matrix", {sixteen}), "number 1");
    EXPECT_EQ(TypeCall("is_matrix", {withInt64}), "number 1");
    EXPECT_EQ(TypeCall("is_matrix", {withBool}), "number 0");
    EXPECT_EQ(TypeCall("is_matrix", {fifteen}), "number 0");
    for (RValue* value : {&sixteen, &withBool, &withInt64, &fifteen}) RValue_SetUndefined(value);
}

TEST(TypeBuiltins, IsNanSwallowsTheReadersErrorAndKeepsTheFlags) {
    RValue word = String("abc");
    // The flags are global, so they are cleared first; a value left by an earlier test would
    // otherwise be blamed on the calls below.
    ErrorPendingFlag = false;
    ErrorCaptureFlag = false;
    // abc cannot be read as a number. The reader's error must end inside the built-in, which then
    // answers 0, and must not leave either flag raised.
    EXPECT_EQ(TypeCall("is_nan", {word}), "number 0");
    EXPECT_EQ(TypeCall("is_infinity", {word}), "number 0");
    EXPECT_FALSE(ErrorPendingFlag);
    EXPECT_FALSE(ErrorCaptureFlag);
    RValue_SetUndefined(&word);
}

// An unset value has no name and raises an error, in contrast to undefined, which has one. Structs
// and function objects share the object kind, so typeof has to look at the object itself to tell
// them apart.
TEST(TypeBuiltins, TypeOfNamesEveryKind) {
    RValue text = String("t");
    EXPECT_EQ(TypeCall("typeof", {RawValue(KIND_UNSET, 0)}), "error: typeof : argument is unset");
    EXPECT_EQ(TypeCall("typeof", {UndefinedValue()}), "string undefined");
    EXPECT_EQ(TypeCall("typeof", {Number(1)}), "string number");
    EXPECT_EQ(TypeCall("typeof", {text}), "string string");
    EXPECT_EQ(TypeCall("typeof", {RawValue(KIND_INT64, 1)}), "string int64");
    EXPECT_EQ(TypeCall("typeof", {BoolValue(1)}), "string bool");
    EXPECT_EQ(TypeCall("typeof", {ObjectValue(NewNamedStruct())}), "string struct");
    EXPECT_EQ(TypeCall("typeof", {ObjectValue(CreateNativeFunctionObject(IgnoreCall, 0, false))}), "string method");
    RValue_SetUndefined(&text);
}

TEST(TypeBuiltins, InstanceOfNamesTheClass) {
    Scene scene({{"unused", " exit\n"}});
    ASSERT_TRUE(scene.Loaded()) << scene.Errors();
    // No target is set, as the answer weakref is expected without one.
    auto* weak = new CWeakRef();
    // For a struct the class name is used after its prefix is cut: vtl_Script_Point gives Point.
    // What remains may start with ___struct___, the mark of an unnamed struct, and then the answer
    // is plain struct, whatever number follows. Other objects answer by what they are, and a null
    // object or a number gives undefined without an error.
    const struct {
        RValue value{};
        const char* answer;
    } cases[] = {
        {ObjectValue(NewNamedStruct("vtl_Script_Point")), "string Point"},
        {ObjectValue(NewNamedStruct("vtl_Script____struct___12")), "string struct"},
        {ObjectValue(NewNamedStruct("Point")), "string Point"},
        {ObjectValue(NewNamedStruct("___struct___3")), "string struct"},
        // A name that is the bare prefix is not read past its end.
        {ObjectValue(NewNamedStruct("vtl_Script")), "string "},
        {ObjectValue(NewNamedStruct()), "string <unknown>"},
        {ObjectValue(GlobalObject), "string global"},
        {ObjectValue(scene.m_a), "string instance"},
        {ObjectValue(CreateNativeFunctionObject(IgnoreCall, 0, false)), "string function"},
        {ObjectValue(weak), "string weakref"},
        {ObjectValue(JS_NewAccessorPair()), "string accessor"},
        {ObjectValue(nullptr), "undefined"},
        {Number(4), "undefined"},
    };
    for (const auto& c : cases) EXPECT_EQ(TypeCall("instanceof", {c.value}), c.answer);
    // Exactly one argument is accepted, and a call with none gives the same message as a call with
    // two.
    EXPECT_EQ(TypeCall("instanceof", {Number(1), Number(2)}), "error: too many arguments to instanceof");
    EXPECT_EQ(TypeCall("instanceof", {}), "error: too many arguments to instanceof");
}

// Gives each test a freshly loaded scene with two scripts and the position of the script point,
// which the tests turn into a function index.
class MethodBuiltins : public ::testing::Test {
protected:
    MethodBuiltins() : m_scene({{"point", " exit\n"}, {"other_one", " exit\n"}}) {}
    // The load is checked here and not in the constructor because a fatal ASSERT returns from its
    // function, which a constructor does not allow. When it fails, the test body is not run.
    void SetUp() override {
        ASSERT_TRUE(m_scene.Loaded()) << m_scene.Errors();
        m_scene.Code("point"); // makes every script's code
        m_point = Script_Find("point");
        ASSERT_GE(m_point, 0);
    }
    Scene m_scene;
    // A position among the scripts, not a function index: FUNCTION_SCRIPT_BASE has to be added
    // before it goes to a built-in. It is -1 until SetUp has found the script.
    int32_t m_point = -1;
};

TEST_F(MethodBuiltins, AScriptIndexGivesAMethodValueBoundOrNot) {
    // An undefined first argument asks for a method without a self, so method_get_self answers
    // undefined below.
    RValue unbound = CallValue("method", {UndefinedValue(), Number(FUNCTION_SCRIPT_BASE + m_point)});
    ASSERT_EQ(Describe(unbound), "object");
    auto* method = static_cast<CScriptRef*>(unbound.obj);
    EXPECT_STREQ(method->m_className, "method");
    EXPECT_EQ(method->m_script, Script_GetScript(m_point));
    EXPECT_EQ(method->m_prototype, Method_GetValuePrototype());
    EXPECT_EQ(TypeCall("method_get_self", {unbound}), "undefined");
    // The index that went into method comes back unchanged, base included, although the object
    // stores a pointer to the script.
    EXPECT_EQ(TypeCall("method_get_index", {unbound}), "number " + std::to_string(FUNCTION_SCRIPT_BASE + m_point));
    EXPECT_EQ(TypeCall("is_method", {unbound}), "number 1");

    // An existing method value names its script; the new one is bound to the instance.
    RValue bound = CallValue("method", {Number(100001), unbound});
    EXPECT_EQ(static_cast<CScriptRef*>(bound.obj)->m_script, Script_GetScript(m_point));
    EXPECT_EQ(TypeCall("method_get_self", {bound}), "number 100001");
    // A struct has no id, so method_get_self returns the very object it was bound to, whereas a
    // method bound to an instance answers with the instance's id as a number.
    CVObjectBase* structSelf = NewNamedStruct();
    RValue toStruct = CallValue("method", {ObjectValue(structSelf), unbound});
    RValue self = CallValue("method_get_self", {toStruct});
    EXPECT_EQ(self.kind, static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(self.obj, structSelf);
}

TEST_F(MethodBuiltins, UnknownInstancesFunctionsAndScriptsLeaveTheResultUndefined) {
    // An id that matches no instance raises an error, while a function that cannot be resolved
    // just leaves the result undefined. Each call keeps its other argument valid, so only one
    // cause is at work.
    EXPECT_EQ(TypeCall("method", {Number(999999), Number(FUNCTION_SCRIPT_BASE + m_point)}),
              "error: Unable to find instance for id 999999");
    // -16 is accepted where 999999 is not: the method is made, but without a self.
    RValue noSelf = CallValue("method", {Number(-16), Number(FUNCTION_SCRIPT_BASE + m_point)});
    ASSERT_EQ(Describe(noSelf), "object");
    EXPECT_EQ(TypeCall("method_get_self", {noSelf}), "undefined");
    EXPECT_EQ(TypeCall("method", {UndefinedValue(), Number(-1)}), "undefined");
    EXPECT_EQ(TypeCall("method", {UndefinedValue(), Number(FUNCTION_SCRIPT_BASE + 999)}), "undefined");
    EXPECT_EQ(TypeCall("method", {UndefinedValue(), Number(0x1000000 | 99999)}), "undefined");
    // Being an object is not enough; a plain struct names no script.
    EXPECT_EQ(TypeCall("method", {UndefinedValue(), ObjectValue(NewNamedStruct())}), "undefined");
    // A function object of a built-in holds no script.
    EXPECT_EQ(TypeCall("method", {UndefinedValue(), ObjectValue(CreateNativeFunctionObject(IgnoreCall, 0, false))}),
              "undefined");
    EXPECT_EQ(TypeCall("method_get_index", {Number(3)}), "undefined");
    EXPECT_EQ(TypeCall("method_get_self", {ObjectValue(NewNamedStruct())}), "undefined");
}

TEST(TypeBuiltins, MethodOfABuiltinIndexIsAFunctionObjectAndTheLaterNameAnswers) {
    // The table is rebuilt so that the indices come from a single registration. Any index read
    // before this call is no longer valid.
    Function_FreeTable();
    RegisterMathFunctions();
    int32_t randomize = -1;
    int32_t randomise = -1;
    int32_t sine = -1;
    ASSERT_TRUE(Function_Find("randomize", &randomize));
    ASSERT_TRUE(Function_Find("randomise", &randomise));
    ASSERT_TRUE(Function_Find("sin", &sine));
    RValue function = CallValue("method", {UndefinedValue(), Number(sine)});
    ASSERT_EQ(Describe(function), "object");
    EXPECT_EQ(function.flags, 1u);
    // For a built-in the object holds the routine itself, where a script's method value holds the
    // script.
    EXPECT_EQ(static_cast<CScriptRef*>(function.obj)->m_builtin, Function_GetRecord(sine)->routine);
    EXPECT_EQ(TypeCall("method_get_index", {function}), "number " + std::to_string(sine));
    EXPECT_EQ(TypeCall("method_get_self", {function}), "undefined");
    // The function object does not remember the index it was made from; the lookup goes by
    // routine. randomize and randomise share one, so asking with the first gives back the index of
    // the second.
    RValue either = CallValue("method", {UndefinedValue(), Number(randomize)});
    EXPECT_EQ(TypeCall("method_get_index", {either}), "number " + std::to_string(randomise));
}

TEST(TypeBuiltins, WeakReferencesFollowTheirTargets) {
    CVObjectBase* target = NewNamedStruct();
    RValue weak = CallValue("weak_ref_create", {ObjectValue(target)});
    ASSERT_EQ(Describe(weak), "object");
    ASSERT_EQ(weak.obj->m_kind, OBJECT_KIND_WEAKREF);
    EXPECT_EQ(static_cast<CWeakRef*>(weak.obj)->m_target, target);
    // The target counts the weak references to it, and creating one raises the count from 0 to 1.
    ASSERT_EQ(target->m_weakRefCount, 1u);
    EXPECT_EQ(TypeCall("weak_ref_alive", {weak}), "bool 1");
    // Undefined means the argument is no weak reference, which is kept apart from bool 0, the
    // answer for a reference whose target is gone.
    EXPECT_EQ(TypeCall("weak_ref_alive", {Number(1)}), "undefined");
    EXPECT_EQ(TypeCall("weak_ref_alive", {ObjectValue(target)}), "undefined");

    RValue onlyWeak{};
    RValue_InitUndefined(&onlyWeak);
    RValue_SetElement(&onlyWeak, &weak, nullptr, 0);
    RValue mixed{};
    RValue_InitUndefined(&mixed);
    RValue_SetElement(&mixed, &weak, nullptr, 0);
    RValue five = Number(5);
    RValue_SetElement(&mixed, &five, nullptr, 1);
    EXPECT_EQ(TypeCall("weak_ref_any_alive", {onlyWeak}), "bool 1");
    // With no range given the whole array is examined, and the 5 at index 1 makes the answer
    // undefined even though a live reference stands before it. Start 0 with count 1 stops short of
    // the 5 and gives bool 1.
    EXPECT_EQ(TypeCall("weak_ref_any_alive", {mixed}), "undefined");
    EXPECT_EQ(TypeCall("weak_ref_any_alive", {mixed, Number(0), Number(1)}), "bool 1");
    EXPECT_EQ(TypeCall("weak_ref_any_alive", {mixed, Number(2)}), "undefined") << "start at the length";
    // A negative start is moved up to 0 and the count shrinks by the same amount, here from 1 to
    // 0, which leaves nothing to examine.
    EXPECT_EQ(TypeCall("weak_ref_any_alive", {mixed, Number(-1), Number(1)}), "undefined") << "count lowered to 0";
    EXPECT_EQ(TypeCall("weak_ref_any_alive", {mixed, Number(0), Number(0)}), "undefined");

    // What the collection of the target does.
    GC_FreeObject(target, false);
    // Freeing the target must also reach the weak reference, which from here on answers bool 0.
    // The target pointer itself must not be used after that call.
    EXPECT_EQ(TypeCall("weak_ref_alive", {weak}), "bool 0");
    EXPECT_EQ(TypeCall("weak_ref_any_alive", {onlyWeak}), "bool 0");
    RValue_SetUndefined(&onlyWeak);
    RValue_SetUndefined(&mixed);
    Objects_FreeRecycled();
}

TEST(TypeBuiltins, WeakReferenceErrors) {
    RValue empty{};
    CreateArrayOfReals(&empty, 0);
    // The argument count is checked before the kinds: two numbers given to weak_ref_alive report
    // the count, although neither is a weak reference. A single wrong value raises an error from
    // weak_ref_create, where weak_ref_alive would answer undefined. An empty array has its own
    // message, apart from the one for a value that is no array.
    const struct {
        const char* name;
        std::vector<RValue> arguments;
        const char* error;
    } cases[] = {
        {"weak_ref_create", {}, "incorrect number of arguments to weak_ref_create"},
        {"weak_ref_create", {Number(1)}, "invalid argument passed to weak_ref_create"},
        {"weak_ref_create", {ObjectValue(nullptr)}, "invalid argument passed to weak_ref_create"},
        {"weak_ref_alive", {Number(1), Number(2)}, "incorrect number of arguments to weak_ref_alive"},
        {"weak_ref_any_alive", {}, "incorrect number of arguments to weak_ref_any_alive"},
        {"weak_ref_any_alive", {Number(1)}, "first argument to weak_ref_any_alive is not an array"},
        {"weak_ref_any_alive", {empty}, "array passed to weak_ref_any_alive is invalid"},
    };
    for (const auto& c : cases) EXPECT_EQ(TypeCall(c.name, c.arguments), std::string("error: ") + c.error) << c.name;
    RValue_SetUndefined(&empty);
}

TEST(TypeBuiltins, CvAsmAcceptsATextAndDoesNothing) {
    RValue text = String("mov a, b");
    // Undefined is also what CallValue puts in the result before the call, so the routine has
    // added nothing to it.
    EXPECT_EQ(TypeCall("cvAsm", {text}), "undefined");
    RValue_SetUndefined(&text);
}

} // namespace
