/*
 * Checks the script built-ins whose names are wrapped in @@, the harness functions that raise or
 * print a text, and the copying of static members between structs. Most tests build RValues, run a
 * built-in by name through CallBuiltin, and compare the text that Describe gives, kind first and
 * then value, as in "number 1". Error cases go through RaisedMessage and compare the raised text.
 * Strings and arrays a test creates are released with RValue_SetUndefined before it ends, while
 * objects and functions are left without an explicit release.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_internal.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/structs/function_object.h"
#include "script/structs/object_model.h"
#include "script/values/ref_array.h"
#include "support/call_builtin.h"
#include "support/captured_output.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

namespace {

RValue Undefined() {
    RValue value{};
    RValue_InitUndefined(&value);
    return value;
}

// The description is copied into a std::string before the result is released, since the result is
// itself a string value. The returned text therefore carries the kind as well, as in "string
// number".
std::string TypeOf(RValue value) {
    RValue result = CallBuiltin("@@typeof@@", {value});
    std::string text = Describe(result);
    RValue_SetUndefined(&result);
    return text;
}

// Does nothing and leaves the result as it was, so whatever a test sees after using a function
// object made from it comes from the built-in under test.
void Ignore(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {}

CVObjectBase* NewStruct() {
    RValue value{};
    return JS_NewPlainObject(&value);
}

// The exception entries are registered where they belong and refuse to pretend.
TEST(InternalBuiltins, TypeOfEveryKind) {
    // The function and the struct are both passed as object values, yet typeof has to tell them
    // apart.
    RValue method = ObjectValue(CreateNativeFunctionObject(Ignore, 0, false));
    RValue array{};
    CreateArrayOfReals(&array, 1, 1.0);
    RValue text = String("t");
    // A null object pointer and KIND_NULL both read as "object", and an unset value reads as
    // "undefined". Kinds that typeof has no word for, arrays among them, give "[[unknown]]"
    // instead of an error.
    const struct {
        RValue value{};
        const char* type;
    } cases[] = {
        {Number(1), "string number"},
        {RawValue(KIND_INT32, 1), "string number"},
        {RawValue(KIND_INT64, 1), "string number"},
        {RawValue(KIND_REF, 1), "string number"},
        {text, "string string"},
        {Undefined(), "string undefined"},
        {RawValue(KIND_UNSET, 0), "string undefined"},
        {method, "string function"},
        {ObjectValue(NewStruct()), "string object"},
        {ObjectValue(nullptr), "string object"},
        {RawValue(KIND_NULL, 0), "string object"},
        {BoolValue(1), "string boolean"},
        {array, "string [[unknown]]"},
        {RawValue(KIND_PTR, 0), "string [[unknown]]"},
        {RawValue(KIND_VEC3, 0), "string [[unknown]]"},
        {RawValue(KIND_ITERATOR, 0), "string [[unknown]]"},
    };
    for (const auto& c : cases) EXPECT_EQ(TypeOf(c.value), c.type) << c.type;
    RValue_SetUndefined(&array);
    RValue_SetUndefined(&text);
}

TEST(InternalBuiltins, InstanceOfAnswersAndErrors) {
    CScriptRef* function = CreateNativeFunctionObject(Ignore, 0, true);
    CVObjectBase* prototype = NewStruct();
    RValue prototypeValue = ObjectValue(prototype);
    // Slot 0 of the function holds the prototype that instanceof looks for. The instance links to
    // the same struct through m_prototype, so it matches, while a fresh struct does not.
    RValue_Assign(function->GetSlot(0), &prototypeValue);
    CVObjectBase* instance = NewStruct();
    instance->m_prototype = prototype;
    RValue functionValue = ObjectValue(function);
    // The function comes first and the tested value second, the reverse of the order in a script's
    // "value instanceof function".
    EXPECT_EQ(Describe(CallBuiltin("@@instanceof@@", {functionValue, ObjectValue(instance)})), "bool 1");
    EXPECT_EQ(Describe(CallBuiltin("@@instanceof@@", {functionValue, ObjectValue(NewStruct())})), "bool 0");
    // A null object in the function's place answers false, whereas a number there raises an error.
    EXPECT_EQ(Describe(CallBuiltin("@@instanceof@@", {ObjectValue(nullptr), ObjectValue(instance)})), "bool 0");

    CScriptRef* scriptless = CreateNativeFunctionObject(Ignore, 0, false);
    // Without the hook, a real function object fails with text (1). A plain struct fails with text
    // (2), so the two rejections stay distinguishable.
    scriptless->m_hasInstance = nullptr;
    CScriptRef* noPrototype = CreateNativeFunctionObject(Ignore, 0, false);
    // In the first row both sides are unset and the lhs is reported, which fixes the order of the
    // checks: the value before the function.
    const struct {
        RValue function{};
        RValue value{};
        std::string message;
    } errors[] = {
        {RawValue(KIND_UNSET, 0), RawValue(KIND_UNSET, 0), UncaughtReferenceError("lhs of instanceof does not exist")},
        {RawValue(KIND_UNSET, 0), ObjectValue(instance), UncaughtReferenceError("rhs of instanceof does not exist")},
        {Number(3), ObjectValue(instance), "Trying to look for instances of something which isn't an object"},
        {ObjectValue(instance), ObjectValue(instance), "Trying to find instances of something which isn't a function (2)"},
        {ObjectValue(scriptless), ObjectValue(instance), "Trying to find instances of something which isn't a function (1)"},
        {ObjectValue(noPrototype), ObjectValue(instance), "Left-hand side of instanceof is not an object"},
    };
    for (const auto& e : errors)
        EXPECT_EQ(RaisedMessage([&] { CallBuiltin("@@instanceof@@", {e.function, e.value}); }), e.message);
}

TEST(InternalBuiltins, NewThroughTheConstructHook) {
    // The last argument, true, is what gives the function a constructor. The same call with false
    // appears in the error table below.
    RValue constructing = ObjectValue(CreateNativeFunctionObject(Ignore, 0, true));
    RValue made = CallBuiltin("@@new@@", {constructing, Number(1)});
    // Has to stop the test on failure, because the next line reads through made.obj.
    ASSERT_EQ(Describe(made), "object");
    EXPECT_EQ(made.obj->m_className, std::string("Object"));

    const struct {
        RValue function{};
        std::string message;
    } errors[] = {
        {ObjectValue(CreateNativeFunctionObject(Ignore, 0, false)),
         "Trying to construct something that does not have a constructor"},
        {ObjectValue(NewStruct()), "Trying to construct something that isn't a function"},
        {RawValue(KIND_UNSET, 0), UncaughtReferenceError("Trying to find a constructor which does not exist")},
        {Number(4), "Trying to construct something which isn't an object"},
    };
    for (const auto& e : errors) EXPECT_EQ(RaisedMessage([&] { CallBuiltin("@@new@@", {e.function}); }), e.message);
    EXPECT_EQ(RaisedMessage([&] { CallBuiltin("@@new@@", {}); }),
              UncaughtReferenceError("Trying to find a constructor which does not exist"))
        << "no argument at all reads as an unset one";
}

TEST(InternalBuiltins, LiteralsAndAccessorPairs) {
    RValue a = String("a");
    RValue b = String("b");
    RValue lone = String("lone");
    // Arguments are taken in name and value pairs: five of them give a = 1 and b = 2, and the
    // fifth, a name with nothing after it, is dropped.
    RValue object = CallBuiltin("@@NewObject@@", {a, Number(1), b, Number(2), lone});
    ASSERT_EQ(Describe(object), "object");
    for (const char* name : {"a", "b"}) {
        RValue member{};
        JS_GetOwnProperty(object.obj, &member, name);
        EXPECT_EQ(member.flags, 7u) << name;
    }
    RValue member{};
    JS_GetOwnProperty(object.obj, &member, "b");
    EXPECT_EQ(Describe(member), "number 2");
    EXPECT_FALSE(JS_HasProperty(object.obj, "lone")) << "a name without a value";

    RValue array = CallBuiltin("@@NewVTLArray@@", {Number(1), a, Number(3)});
    ASSERT_EQ(array.kind, KIND_ARRAY);
    ASSERT_EQ(array.arr->m_length, 3);
    EXPECT_EQ(Describe(array.arr->m_items[0]), "number 1");
    EXPECT_EQ(Describe(array.arr->m_items[1]), "string a");
    EXPECT_EQ(Describe(array.arr->m_items[2]), "number 3");
    RValue_SetUndefined(&array);

    RValue getter = ObjectValue(CreateNativeFunctionObject(Ignore, 0, false));
    RValue setter = ObjectValue(CreateNativeFunctionObject(Ignore, 1, false));
    // The setter is passed first, but the pair stores the getter in inline value 0 and the setter
    // in inline value 1. Swapping either order would exchange reads and writes of the property.
    RValue pair = CallBuiltin("@@NewProperty@@", {setter, getter});
    ASSERT_TRUE(JS_IsAccessor(&pair));
    EXPECT_EQ(pair.obj->m_inlineValues[0].kind, KIND_ACCESSOR);
    EXPECT_EQ(pair.obj->m_inlineValues[0].obj, getter.obj);
    EXPECT_EQ(pair.obj->m_inlineValues[1].obj, setter.obj);
    for (RValue* text : {&a, &b, &lone}) RValue_SetUndefined(text);
}

TEST(InternalBuiltins, SpecialValuesAndDelete) {
    CVObjectBase* self = NewStruct();
    CVObjectBase* other = NewStruct();
    EXPECT_EQ(CallBuiltin("@@This@@", {}, self, other).obj, self);
    EXPECT_EQ(CallBuiltin("@@Other@@", {}, self, other).obj, other);
    EXPECT_EQ(CallBuiltin("@@GetInstance@@", {Number(-2)}, self, other).obj, other);
    EXPECT_EQ(Describe(CallBuiltin("@@Null@@", {})), "kind 12");
    RValue nullObject = CallBuiltin("@@NullObject@@", {});
    EXPECT_EQ(nullObject.kind, KIND_OBJECT);
    EXPECT_EQ(nullObject.obj, nullptr);

    // The routine is run directly on this vector so that the argument can be inspected after the
    // call.
    std::vector<RValue> arguments = {String("gone")};
    int32_t index;
    ASSERT_TRUE(Function_Find("@@delete@@", &index));
    RValue result = Undefined();
    Function_GetRecord(index)->routine(&result, nullptr, nullptr, 1, arguments.data());
    EXPECT_EQ(Describe(arguments[0]), "undefined") << "the argument is released";
    EXPECT_EQ(Describe(result), "undefined");
}

TEST(InternalBuiltins, TestHarnessTexts) {
    // The percent signs would be altered, or would read an argument that was never passed, if the
    // text were handed on as a format string.
    RValue text = String("100% sure %s");
    for (const char* name : {"$FAIL", "$ERROR", "ERROR", "testFailed"})
        EXPECT_EQ(RaisedMessage([&] { CallBuiltin(name, {text}); }), "100% sure %s") << "never used as a format";
    // Capturing must begin before the first $PRINT. The two prints join as "...%s2", which shows
    // that no newline or separator is added.
    CapturedOutput output(stdout);
    CallBuiltin("$PRINT", {text});
    CallBuiltin("$PRINT", {Number(2)});
    EXPECT_EQ(output.Text(), "100% sure %s2");
    RValue_SetUndefined(&text);
}

TEST(InternalBuiltins, StaticsAreCopiedOnce) {
    CVObjectBase* source = NewStruct();
    source->SetMemberReal("count", 1, 6);
    // Puts the statics marker on the source, so the check below can prove that copying skips it
    // while "count" arrives with its value and its flags, 6.
    source->GetSlot(STATICS_MARKER_ID)->real = 1;
    source->GetSlot(STATICS_MARKER_ID)->kind = KIND_NUMBER;
    CVObjectBase* target = NewStruct();
    CVObjectBase* prototype = nullptr;
    CopyStaticMembers(&prototype, target, source);
    EXPECT_EQ(prototype, target);
    RValue member{};
    JS_GetOwnProperty(target, &member, "count");
    EXPECT_EQ(Describe(member), "number 1");
    EXPECT_EQ(member.flags, 6u);
    EXPECT_EQ(target->LookupMapSlot(STATICS_MARKER_ID), nullptr) << "the marker is never copied";

    // The source now says 2, but the marker set by hand on the target makes the second copy leave
    // the old 1 in place.
    source->SetMemberReal("count", 2, 6);
    target->GetSlot(STATICS_MARKER_ID)->kind = KIND_NUMBER;
    CopyStaticMembers(&prototype, target, source);
    JS_GetOwnProperty(target, &member, "count");
    EXPECT_EQ(Describe(member), "number 1") << "the target's statics are set up already";
}

} // namespace
