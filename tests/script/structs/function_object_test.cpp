/*
 * Runs function objects, accessor pairs, native properties and the JSON conversion of structs.
 * Small native routines record the self they were given, or return their argument count or index,
 * so that a test can tell whether a call arrived and with what. Function objects carry a routine,
 * an optional bound self and hooks for construction and instance checks; accessors call a getter
 * or setter function, and native properties run routines held in their slots. The recorded values
 * are globals that keep their content between calls, so they are reset before a check that nothing
 * ran.
 */
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "files/json_values.h"
#include "script/calls/variable_names.h"
#include "script/gc/plain_object.h"
#include "script/gc/script_pointers.h"
#include "script/script_fixture.h"
#include "script/structs/function_object.h"
#include "script/structs/method_values.h"
#include "script/structs/native_property.h"
#include "script/structs/object_model.h"
#include "script/structs/prototypes.h"
#include "script/structs/struct_natives.h"
#include "script/values/ref_array.h"
#include "script/values/value_nesting.h"
#include "support/gc_checks.h"
#include "support/vm_fixture.h"

namespace {

CVObjectBase* g_lastSelf = nullptr;
CVObjectBase* g_lastOther = nullptr;

// Returns the argument count as a number. The old content of result is let go first, so callers
// must pass a value that is already initialised.
void RecordSelf(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t count, RValue*) {
    g_lastSelf = self;
    g_lastOther = other;
    RValue_SetUndefined(result);
    result->real = count;
    result->kind = KIND_NUMBER;
}

CVObjectBase* NewPlainStruct() {
    RValue value{};
    return JS_NewPlainObject(&value);
}

// Takes over the caller's reference to json. The text belongs to the JSON object, so it is copied
// before the put that may free it. In json-c a JSON null is a null pointer, shown here as
// "(null)", and putting a null pointer does nothing.
std::string JsonText(json_object* json) {
    std::string text = json != nullptr ? json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN) : "(null)";
    json_object_put(json);
    return text;
}

TEST(NativeFunctions, LengthHooksAndPrototype) {
    // The second argument becomes the length member, and the third decides whether the function
    // gets a construct hook.
    CScriptRef* constructing = CreateNativeFunctionObject(RecordSelf, 2, true);
    CScriptRef* plain = CreateNativeFunctionObject(RecordSelf, 0, false);
    EXPECT_EQ(constructing->m_className, std::string("Function"));
    EXPECT_EQ(constructing->m_prototype, g_Prototypes.FunctionPrototype);
    RValue length{};
    JS_GetOwnProperty(constructing, &length, "length");
    EXPECT_EQ(Describe(length), "number 2");
    EXPECT_EQ(length.flags, 0u) << "not enumerable, configurable or writable";
    EXPECT_EQ(constructing->m_construct, NewPlainObject);
    EXPECT_EQ(plain->m_construct, nullptr);
    EXPECT_EQ(plain->m_hasInstance, NativeFunction_HasInstance);

    RValue made{};
    RValue_InitUndefined(&made);
    // The hook is called directly, on a function with no prototype set in member 0, and the new
    // object gets the general object prototype.
    constructing->m_construct(&made, constructing, nullptr, 0, nullptr);
    ASSERT_EQ(Describe(made), "object");
    EXPECT_EQ(made.obj->m_className, std::string("Object"));
    EXPECT_EQ(made.obj->m_prototype, g_Prototypes.ObjectPrototype);

    RValue bare{};
    // Made without a native routine, a function object has no instance hook and no length member
    // either.
    CScriptRef* function = NewFunctionObject(&bare);
    EXPECT_EQ(function->m_builtin, nullptr);
    EXPECT_EQ(function->m_hasInstance, nullptr);
    EXPECT_FALSE(JS_HasProperty(function, "length"));
}

TEST(NativeFunctions, HasInstanceWalksThePrototypeChain) {
    CScriptRef* function = CreateNativeFunctionObject(RecordSelf, 0, true);
    CVObjectBase* instance = NewPlainStruct();
    RValue value = ObjectValue(instance);
    // There are three answers: 1 for an instance, 0 for anything else, and 2 when member 0 holds
    // no prototype to look for.
    EXPECT_EQ(NativeFunction_HasInstance(function, &value), 2) << "no prototype in member 0";

    CVObjectBase* prototype = NewPlainStruct();
    RValue prototypeValue = ObjectValue(prototype);
    RValue_Assign(function->GetSlot(0), &prototypeValue);
    EXPECT_EQ(NativeFunction_HasInstance(function, &value), 0);
    CVObjectBase* middle = NewPlainStruct();
    // Builds the chain instance, middle, prototype. The walk starts at the prototype of the value
    // and not at the value itself, so instance matches on the second step while prototype does not
    // match itself.
    middle->m_prototype = prototype;
    instance->m_prototype = middle;
    EXPECT_EQ(NativeFunction_HasInstance(function, &value), 1);
    EXPECT_EQ(NativeFunction_HasInstance(function, &prototypeValue), 0) << "the prototype itself is no instance";
    // A value that is not an object has no chain to walk; it gets the plain answer 0, not an
    // error.
    RValue number = Number(1);
    EXPECT_EQ(NativeFunction_HasInstance(function, &number), 0);

    // Construction by the model gives the new object that prototype.
    RValue constructed{};
    JS_Construct(&constructed, function, nullptr, 0, nullptr);
    EXPECT_EQ(constructed.obj->m_prototype, prototype);
}

TEST(FunctionCalls, ABoundSelfWinsUnlessTheCallNamesItsSelf) {
    CScriptRef* function = CreateNativeFunctionObject(RecordSelf, 0, false);
    CVObjectBase* bound = NewPlainStruct();
    CVObjectBase* given = NewPlainStruct();
    CVObjectBase* other = NewPlainStruct();
    RValue result{};
    RValue_InitUndefined(&result);
    EXPECT_EQ(Call_ScriptRef(given, other, &result, function, 0, nullptr), 0);
    EXPECT_EQ(g_lastSelf, given);
    // From here on Call_ScriptRef passes the bound object in place of given. Call_ScriptRefAsSelf
    // disregards the binding, so given arrives again.
    function->m_boundSelf = ObjectValue(bound);
    Call_ScriptRef(given, other, &result, function, 0, nullptr);
    EXPECT_EQ(g_lastSelf, bound);
    EXPECT_EQ(g_lastOther, other) << "other is never replaced";
    Call_ScriptRefAsSelf(given, other, &result, function, 0, nullptr);
    EXPECT_EQ(g_lastSelf, given);

    RValue functionValue = ObjectValue(function);
    // Here 0 means that the value was a function object and was called, and 1 that it was not one.
    EXPECT_EQ(CallIfScriptRef(given, &result, &functionValue, 0, nullptr), 0);
    RValue number = Number(3);
    EXPECT_EQ(CallIfScriptRef(given, &result, &number, 0, nullptr), 1);

    // A function object with no routine is a call that does nothing.
    RValue bare{};
    NewFunctionObject(&bare);
    // Earlier calls left a number in result, so it is reset to show that a call without a routine
    // leaves it undefined.
    RValue_InitUndefined(&result);
    EXPECT_EQ(Call_ScriptRef(given, other, &result, static_cast<CScriptRef*>(bare.obj), 0, nullptr), 0);
    EXPECT_EQ(Describe(result), "undefined");
}

TEST(Accessors, NativePairsAndMissingHalves) {
    // The first routine is the getter and the second the setter; null leaves that half out.
    CVObjectBase* pair = CreateAccessorFromNatives(RecordSelf, nullptr);
    RValue accessor = ObjectValue(pair);
    CVObjectBase* holder = NewPlainStruct();
    RValue result{};
    RValue_InitUndefined(&result);
    g_lastSelf = nullptr;
    Accessor_CallGetter(holder, &result, &accessor);
    EXPECT_EQ(g_lastSelf, holder);
    EXPECT_EQ(g_lastOther, holder) << "the holder is self and other";
    EXPECT_EQ(Describe(result), "number 0") << "no argument";
    RValue one = Number(1);
    // Reset because the getter call above left holder here, which would hide whether the setter
    // ran.
    g_lastSelf = nullptr;
    Accessor_CallSetter(holder, &one, &accessor);
    EXPECT_EQ(g_lastSelf, nullptr) << "a missing setter ignores the write";

    CVObjectBase* setterOnly = CreateAccessorFromNatives(nullptr, RecordSelf);
    RValue setterValue = ObjectValue(setterOnly);
    // The number put here beforehand shows that a missing getter sets the result to undefined,
    // where a missing setter does nothing at all.
    result = Number(5);
    Accessor_CallGetter(holder, &result, &setterValue);
    EXPECT_EQ(Describe(result), "undefined");
    Accessor_CallSetter(holder, &one, &setterValue);
    EXPECT_EQ(g_lastSelf, holder);
}

TEST(StructJson, MembersInMapOrderWithoutMethods) {
    CVObjectBase* object = NewPlainStruct();
    object->SetMemberReal("a", 1.5, 7);
    object->SetMemberString("s", "x\"y", 7);
    object->SetMemberObject("m", CreateNativeFunctionObject(RecordSelf, 0, false), 7);
    CVObjectBase* inner = NewPlainStruct();
    inner->SetMemberBool("b", true, 7);
    object->SetMemberObject("inner", inner, 7);
    RValue array{};
    CreateArrayOfReals(&array, 2, 1.0, 2.0);
    object->SetMemberValue("list", &array, 7);
    // The member has a reference of its own, so the array outlives this release and still appears
    // in the JSON.
    RValue_SetUndefined(&array);
    object->SetMemberValue("gone", &(const RValue&)Number(0), 7);
    // Changing the kind in place keeps the entry in the map, so the converter meets an unset value
    // and has to leave it out.
    object->FindMemberByName("gone")->kind = KIND_UNSET;

    // The order depends on the hash of the variable ids, so the whole text cannot be a constant.
    // It is put together by walking the same map, with a fixed piece for each name.
    std::string expected = "{";
    bool first = true;
    for (const auto& entry : *object->m_propertyMap) {
        const char* name = Variable_FindName(entry.key);
        std::string part;
        if (std::string(name) == "a") part = "\"a\":1.5";
        if (std::string(name) == "s") part = "\"s\":\"x\\\"y\"";
        if (std::string(name) == "inner") part = "\"inner\":{\"b\":true}";
        if (std::string(name) == "list") part = "\"list\":[1.0,2.0]";
        // The function "m" and the unset "gone" have no piece, so they add neither text nor a
        // comma.
        if (part.empty()) continue;
        expected += (first ? "" : ",") + part;
        first = false;
    }
    expected += "}";
    EXPECT_EQ(JsonText(Struct_ToJsonObject(object)), expected);
    EXPECT_EQ(JsonText(Struct_ToJsonObject(NewPlainStruct())), "{}");

    // A struct that holds itself converts the inner occurrence to null.
    CVObjectBase* loop = NewPlainStruct();
    loop->SetMemberObject("self", loop, 7);
    RValue loopValue = ObjectValue(loop);
    EXPECT_EQ(JsonText(ValueToJson(&loopValue)), "{\"self\":null}");
}

// Among the int64 cases, 2147483646 prints as an integer, while 2147483647 and -2147483648 already
// print as doubles. Further out it matters whether a double holds the value exactly: 2^60 is a
// single bit and fits, but INT64_MAX needs 63 significant bits where a double has 53, so it
// becomes text with its hexadecimal digits. A bool holding 0 is false, and one holding NaN is
// true.
TEST(StructJson, ValueKinds) {
    struct Case {
        RValue value{};
        const char* json;
    } cases[] = {
        {RawValue(KIND_INT64, 2147483646), "2147483646"},
        {RawValue(KIND_INT64, 2147483647), "2147483647.0"},
        {RawValue(KIND_INT64, -2147483648LL), "-2147483648.0"},
        {RawValue(KIND_INT64, INT64_MAX), "\"@i64@7fffffffffffffff$i64$\""}, // no exact double: the text form
        {RawValue(KIND_INT64, 1LL << 60), "1.152921504606847e+18"}, // a double, held exactly
        {RawValue(KIND_INT32, 7), "7"},
        {BoolValue(0), "false"},
        {BoolValue(NAN), "true"},
        {RawValue(KIND_PTR, 0), "(null)"},
        {RawValue(KIND_PTR, 0x7f001234), "(null)"}, // an address is never written out
        {RawValue(KIND_UNDEFINED, 0), "(null)"},
        {RawValue(KIND_VEC3, 0), "(null)"},
    };
    // The expected text is also the failure message, since the cases have no names.
    for (const Case& c : cases) EXPECT_EQ(JsonText(ValueToJson(&c.value)), c.json) << c.json;
}

// Arrays and structs nested to the limit convert; one level more is the runtime error.
TEST(StructJson, NestingIsLimited) {
    auto arrays = [](int32_t depth) { return NestedArrays(depth); };
    RValue fine = arrays(VALUE_NESTING_LIMIT);
    json_object* json = ValueToJson(&fine);
    ASSERT_NE(json, nullptr);
    int32_t depth = 0;
    // Goes down through element 0 until it meets the innermost number, which is no array. The
    // count shows that no level was dropped or turned into null on the way.
    for (json_object* level = json; json_object_is_type(level, json_type_array); level = json_object_array_get_idx(level, 0))
        ++depth;
    EXPECT_EQ(depth, VALUE_NESTING_LIMIT);
    json_object_put(json);
    RValue_SetUndefined(&fine);
    const std::string tooDeep = "json_stringify: values nested deeper than 10000 levels";
    RValue deeper = arrays(VALUE_NESTING_LIMIT + 1);
    // The put matters when no error is raised: it then releases the JSON that the conversion
    // returned.
    EXPECT_EQ(RaisedMessage([&] { json_object_put(ValueToJson(&deeper)); }), tooDeep);
    RValue_SetUndefined(&deeper);

    TestGlobalRoots();
    RValue structs = Number(1);
    // The bound is inclusive, so levels 0 to VALUE_NESTING_LIMIT wrap the number in one struct
    // more than the limit allows.
    for (int32_t level = 0; level <= VALUE_NESTING_LIMIT; ++level) {
        CVObjectBase* outer = NewPlainStruct();
        outer->SetMemberValue("a", &structs, 7);
        structs = ObjectValue(outer);
    }
    TestHoldValue(&structs); // nothing collects while the chain is built
    EXPECT_EQ(RaisedMessage([&] { json_object_put(ValueToJson(&structs)); }), tooDeep);
    TestReleaseValue(&structs);
    // The failed conversion left nothing behind.
    const RValue flat = RawValue(KIND_INT32, 3);
    EXPECT_EQ(JsonText(ValueToJson(&flat)), "3");
}

// Returns the index it was asked for. It reads arguments[0] without looking at the count, so it
// has to be called with an index, and it takes the 64-bit integer payload, not the double.
void IndexGetter(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** arguments) {
    g_lastSelf = self;
    RValue_SetUndefined(result);
    result->real = static_cast<double>(arguments[0]->i64);
    result->kind = KIND_NUMBER;
}

TEST(NativeProperties, ReadsRunTheGetterForWhoeverReads) {
    CVObjectBase* reader = NewPlainStruct();
    RValue property{};
    CreateNativePropertyValue(&property, nullptr, IndexGetter, nullptr);
    EXPECT_EQ(property.obj->m_className, std::string("Property"));
    RValue result{};
    RValue_InitUndefined(&result);
    // ARRAY_INDEX_NONE goes to the getter unchanged, so the getter returns that constant itself as
    // a number.
    RValue_ReadWithProperty(&result, &property, reader, ARRAY_INDEX_NONE);
    EXPECT_EQ(Describe(result), "number -2147483648") << "a plain member read passes no index";
    EXPECT_EQ(g_lastSelf, reader) << "a property without owner works on its reader";
    // With neither an owner nor a reader there is no object to work on, so the read fails before
    // the getter could be given a null self.
    EXPECT_EQ(RaisedMessage([&] { RValue_ReadWithProperty(&result, &property, nullptr, 3); }),
              "Dynamically bound property called with NULL self");
    RValue_ReadWithProperty(&result, &(const RValue&)Number(4), reader, 0);
    EXPECT_EQ(Describe(result), "number 4") << "anything else is copied";

    RValue setterless{};
    // This one has an owner but no routines. Unlike an accessor, which tolerates a missing half, a
    // native property raises an error in both directions.
    CreateNativePropertyValue(&setterless, reader, nullptr, nullptr);
    EXPECT_EQ(RaisedMessage([&] { NativeProperty_Get(&result, setterless.obj, reader, 0); }), "Unable to get property");
    EXPECT_EQ(RaisedMessage([&] { NativeProperty_Set(setterless.obj, &result, reader, 0); }), "Unable to set property");
}

// A property's slots are member slots like any other: a routine or owner that script code put
// there is not followed, only what the engine made.
TEST(NativeProperties, SlotsRewrittenByScriptsAreNotFollowed) {
    CVObjectBase* reader = NewPlainStruct();
    RValue property{};
    CreateNativePropertyValue(&property, nullptr, IndexGetter, nullptr);
    RValue result{};
    RValue_InitUndefined(&result);
    // Reading once before the slots are changed shows that the getter works, so the errors below
    // come from the changes.
    NativeProperty_Get(&result, property.obj, reader, 2);
    EXPECT_EQ(Describe(result), "number 2");

    RValue* getter = property.obj->GetSlot(1);
    // Only the pointer changes; the slot keeps its kind and still looks like a routine. The error
    // gives the unknown address as a number, 4096.
    getter->ptr = reinterpret_cast<void*>(uintptr_t{4096});
    EXPECT_EQ(RaisedMessage([&] { NativeProperty_Get(&result, property.obj, reader, 2); }),
              "Unable to get object for index 4096\n");
    // Now the kind is a number too, so the slot counts as having no getter and the error is the
    // one for a missing routine.
    RValue_SetReal(getter, 4096);
    EXPECT_EQ(RaisedMessage([&] { NativeProperty_Get(&result, property.obj, reader, 2); }), "Unable to get property");

    RValue owned{};
    CreateNativePropertyValue(&owned, reader, IndexGetter, nullptr);
    RValue outside{};
    // Slot 0 holds the owner. The new address is real memory but holds a value, not an object, so
    // being readable is not enough for an owner.
    owned.obj->GetSlot(0)->ptr = &outside;
    // The address in the message varies between runs, so only its start is compared: rfind from
    // position 0 gives 0 if the text begins that way.
    EXPECT_EQ(RaisedMessage([&] { NativeProperty_Get(&result, owned.obj, reader, 0); }).rfind("Unable to get object", 0),
              0u);
}

// A plain copy of what the routine last received. It takes no reference, which is enough for the
// numbers used here.
RValue g_accessorValue;
void AccessorRoutine(CVObjectBase*, CVObjectBase*, RValue* value) { g_accessorValue = *value; }

// A function member "[[Call_Cpp_Builtin]]" is called only when the engine registered its routine;
// scripts can give any object that member.
TEST(Accessors, CallCppBuiltinRunsOnlyRegisteredRoutines) {
    CVObjectBase* function = NewPlainStruct();
    CVObjectBase* pair = CreateAccessorFromNatives(nullptr, nullptr);
    RValue half = ObjectValue(function);
    half.kind = KIND_ACCESSOR;
    // The pair was made empty and is filled by hand, the getter in slot 0 and the setter in slot
    // 1. Both are the same function object, so one routine serves reads and writes.
    pair->m_inlineValues[0] = half;
    pair->m_inlineValues[1] = half;
    RValue accessor = ObjectValue(pair);
    RValue routine{};
    routine.ptr = reinterpret_cast<void*>(&AccessorRoutine);
    routine.flags = 0;
    routine.kind = KIND_PTR;
    function->SetMemberValue("[[Call_Cpp_Builtin]]", &routine, 7);
    CVObjectBase* holder = NewPlainStruct();
    RValue result = Number(1);
    RValue two = Number(2);

    // The message shows the low 32 bits of the address as a signed number: an address ending in
    // hex FFFFF000 reads as -4096.
    const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&AccessorRoutine));
    const std::string refused = "Unable to get object for index " + std::to_string(static_cast<int32_t>(low)) + "\n";
    // A marker: if it is still 0 after both refusals, the routine did not run.
    g_accessorValue = Number(0);
    EXPECT_EQ(RaisedMessage([&] { Accessor_CallGetter(holder, &result, &accessor); }), refused);
    EXPECT_EQ(RaisedMessage([&] { Accessor_CallSetter(holder, &two, &accessor); }), refused);
    EXPECT_EQ(Describe(g_accessorValue), "number 0");

    // The same pointer is accepted once it is registered under this kind. The refused calls left
    // result at 1, and that is the value the routine then receives.
    ScriptRecords_Add(reinterpret_cast<void*>(&AccessorRoutine), ScriptRecordKind::AccessorRoutine);
    Accessor_CallGetter(holder, &result, &accessor);
    EXPECT_EQ(Describe(g_accessorValue), "number 1") << "the getter is given the result";
    Accessor_CallSetter(holder, &two, &accessor);
    EXPECT_EQ(Describe(g_accessorValue), "number 2") << "the setter is given the value";
    ScriptRecords_Remove(reinterpret_cast<void*>(&AccessorRoutine));
    // Removing the record takes effect on the very next call, although the same accessor has just
    // worked.
    EXPECT_EQ(RaisedMessage([&] { Accessor_CallGetter(holder, &result, &accessor); }), refused);
    // A registration of another kind does not do.
    ScriptRecords_Add(reinterpret_cast<void*>(&AccessorRoutine), ScriptRecordKind::PropertyRoutine);
    EXPECT_EQ(RaisedMessage([&] { Accessor_CallGetter(holder, &result, &accessor); }), refused);
    // Without this the record would remain after the test.
    ScriptRecords_Remove(reinterpret_cast<void*>(&AccessorRoutine));
}

// The prototypes a game pass made are forgotten with it; the next pass makes new ones.
TEST(MethodPrototypes, ForgottenWithTheirPass) {
    // Kept only to compare addresses; the object is not used once the prototypes are forgotten.
    CVObjectBase* values = Method_GetValuePrototype();
    Method_GetFunctionPrototype();
    Prototypes_Forget();
    EXPECT_EQ(g_Prototypes.FunctionPrototype, nullptr);
    EXPECT_NE(Method_GetValuePrototype(), values);
    EXPECT_NE(Method_GetFunctionPrototype(), nullptr);
}

} // namespace
