/*
 * Exercises how script objects store and guard their members: defining, assigning, reading and
 * deleting, accessor pairs, property descriptors, Arguments objects and arrays. The tests build
 * small objects, act on them through the native entry points, and read the outcome back as text
 * with Own, which joins the described value and its attribute bits. Native accessors log their
 * calls in one list that outlives a single test, so a test that counts calls clears it first.
 * Attributes travel in the flags of an RValue, while the extensible state sits in the object's
 * m_flags.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/errors/runtime_error.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/root_stack.h"
#include "script/script_fixture.h"
#include "script/structs/function_object.h"
#include "script/structs/object_model.h"
#include "support/vm_fixture.h"

namespace {

// The expected texts below rely on these bits being 1, 2 and 4: C | W shows as 6, and all three
// together as 7.
constexpr uint32_t E = ATTR_ENUMERABLE;
constexpr uint32_t C = ATTR_CONFIGURABLE;
constexpr uint32_t W = ATTR_WRITABLE;

CVObjectBase* NewPlainObject() {
    RValue value{};
    return JS_NewPlainObject(&value);
}

RValue WithAttributes(RValue value, uint32_t attributes) {
    value.flags = attributes;
    return value;
}

RValue UndefinedRValue() {
    RValue value{};
    RValue_InitUndefined(&value);
    return value;
}

// What the accessors of these tests saw: each call's self and argument.
struct AccessorCall {
    CVObjectBase* self;
    std::string argument;
};
std::vector<AccessorCall> g_accessorCalls;

// The empty argument sets a getter's entry apart from a setter's, which holds the described value
// or "none".
void RecordingGetter(RValue* result, CVObjectBase* self, CVObjectBase*, int32_t, RValue*) {
    g_accessorCalls.push_back({self, ""});
    RValue_SetString(result, "got");
}

void RecordingSetter(RValue*, CVObjectBase* self, CVObjectBase*, int32_t count, RValue* arguments) {
    g_accessorCalls.push_back({self, count > 0 ? Describe(arguments[0]) : "none"});
}

// An accessor pair value with the recording getter and setter (either may be left out).
RValue AccessorValue(bool getter, bool setter, uint32_t attributes) {
    RValue value = ObjectValue(CreateAccessorFromNatives(getter ? RecordingGetter : nullptr,
                                                         setter ? RecordingSetter : nullptr));
    value.flags = attributes;
    return value;
}

// A name without an own member comes out as "unset/0", so one string comparison covers presence,
// value and attributes. Inherited members don't show here, which lets the put tests tell a new own
// member from one on the prototype.
std::string Own(CVObjectBase* object, const char* name) {
    RValue out{};
    JS_GetOwnProperty(object, &out, name);
    return Describe(out) + "/" + std::to_string(out.flags);
}

// The define matrix: a member as it stands (or none), the define asked for, and what comes of it.
struct DefineCase {
    const char* what;
    bool exists;
    double currentValue;
    uint32_t currentAttributes;
    bool extensible;
    double wantedValue;
    uint32_t wantedAttributes;
    int32_t answer;      // without the throw flag; with it a refusal answers 2
    const char* after;   // the member afterwards, as Own gives it
};

// A refused row must leave the member as it was: "another value on a frozen member" starts as 1
// without attributes, is asked for 2, answers 0 and still reads "number 1/0". Without
// configurable, the value may still change while writable is set (1/4 becomes 3/4), but asking for
// configurable or enumerable is refused.
const DefineCase kDefineCases[] = {
    {"new member on an extensible object", false, 0, 0, true, 5, E | C | W, 1, "number 5/7"},
    {"new member on a non-extensible object", false, 0, 0, false, 5, E | C | W, 0, "unset/0"},
    {"redefining a member of a non-extensible object", true, 1, C | W, false, 2, C | W, 1, "number 2/6"},
    {"same value and attributes of a frozen member", true, 1, 0, true, 1, 0, 1, "number 1/0"},
    {"another value on a frozen member", true, 1, 0, true, 2, 0, 0, "number 1/0"},
    {"writable asked of a frozen member", true, 1, 0, true, 1, W, 0, "number 1/0"},
    {"configurable asked of a non-configurable member", true, 1, W, true, 1, C | W, 0, "number 1/4"},
    {"enumerable asked of a non-configurable, non-enumerable member", true, 1, W, true, 1, E | W, 0, "number 1/4"},
    {"new value on a writable, non-configurable member", true, 1, W, true, 3, W, 1, "number 3/4"},
    {"attributes of a configurable member changed", true, 1, E | C | W, true, 1, 0, 1, "number 1/0"},
};

TEST(ObjectModelDefine, AttributeMatrix) {
    for (const DefineCase& c : kDefineCases) {
        for (bool throwFlag : {false, true}) {
            // A fresh object for either flag value, since the first define would change the
            // starting state of the second.
            CVObjectBase* object = NewPlainObject();
            if (c.exists) {
                RValue current = WithAttributes(Number(c.currentValue), c.currentAttributes);
                // The current member goes in while the object is still extensible; with the flag
                // already cleared the define would be refused, as the table's second row shows.
                // ASSERT ends the test here because the checks below mean nothing without the
                // member.
                ASSERT_EQ(JS_DefaultDefineOwnProperty(object, "m", &current, false), 1) << c.what;
            }
            if (!c.extensible) object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
            RValue wanted = WithAttributes(Number(c.wantedValue), c.wantedAttributes);
            const int32_t expected = c.answer == 0 && throwFlag ? 2 : c.answer;
            EXPECT_EQ(JS_DefineOwnProperty(object, "m", &wanted, throwFlag), expected) << c.what;
            // The same text is expected for both flag values: the throw flag changes the answer,
            // not what happens to the member.
            EXPECT_EQ(Own(object, "m"), c.after) << c.what;
        }
    }
}

// A member holding undefined counts as absent, so a non-extensible object cannot rewrite it.
TEST(ObjectModelDefine, AnUndefinedMemberCountsAsAbsent) {
    CVObjectBase* object = NewPlainObject();
    RValue hole = WithAttributes(UndefinedRValue(), E | C | W);
    JS_DefineOwnProperty(object, "hole", &hole, false);
    object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    RValue filled = WithAttributes(Number(3), E | C | W);
    // The member has all of E | C | W, so its attributes would permit the change. The refusal
    // comes from the object being closed, just as for a new name.
    EXPECT_EQ(JS_DefineOwnProperty(object, "hole", &filled, false), 0);
    EXPECT_TRUE(JS_HasProperty(object, "hole")) << "present all the same";
}

TEST(ObjectModelDefine, DataAndAccessorSwapKeepOnlySharedEnumerableAndConfigurable) {
    CVObjectBase* object = NewPlainObject();
    RValue data = WithAttributes(Number(1), C | W);
    JS_DefineOwnProperty(object, "p", &data, false);
    // Old bits 6 (C | W) meet new bits 7: enumerable is 0 AND 1 = 0, configurable is 1 AND 1 = 1,
    // and writable is taken from the new value, which gives 6 again.
    RValue accessor = AccessorValue(true, true, E | C | W);
    EXPECT_EQ(JS_DefineOwnProperty(object, "p", &accessor, false), 1);
    RValue out{};
    JS_GetOwnProperty(object, &out, "p");
    EXPECT_TRUE(JS_IsAccessor(&out));
    EXPECT_EQ(out.flags, C | W) << "enumerable is the AND of both; writable is the new one's";

    // Replacing one accessor pair by another raises an error even though the throw flag is false.
    // This relies on "p" having become an accessor above.
    RValue other = AccessorValue(true, false, C);
    EXPECT_EQ(RaisedMessage([&] { JS_DefineOwnProperty(object, "p", &other, false); }),
              "these are both accessors i guess??");

    // Without C the change of kind is refused; the same accessor value was accepted for "p", whose
    // data member had C.
    RValue locked = WithAttributes(Number(1), W);
    JS_DefineOwnProperty(object, "q", &locked, false);
    EXPECT_EQ(JS_DefineOwnProperty(object, "q", &accessor, false), 0) << "a non-configurable member keeps its kind";
}

TEST(ObjectModelPut, AssignmentsFollowAttributesAndTheChain) {
    CVObjectBase* prototype = NewPlainObject();
    RValue frozen = WithAttributes(Number(1), 0);
    JS_DefineOwnProperty(prototype, "inheritedFrozen", &frozen, false);
    RValue open = WithAttributes(Number(1), W);
    JS_DefineOwnProperty(prototype, "inheritedOpen", &open, false);
    CVObjectBase* object = NewPlainObject();
    object->m_prototype = prototype;
    JS_DefineOwnProperty(object, "ownFrozen", &frozen, false);
    RValue writable = WithAttributes(Number(1), W);
    JS_DefineOwnProperty(object, "ownWritable", &writable, false);

    RValue nine = Number(9);
    // A new own member gets all three attributes (9/7), while a write to an existing one keeps its
    // bits (9/4). A non-writable member on the prototype blocks the write and leaves the object
    // without the name. A writable one is shadowed by a new own member, with bits 7 rather than
    // the prototype's 4.
    struct {
        const char* name;
        bool canPut;
        const char* after;
    } cases[] = {
        {"fresh", true, "number 9/7"},
        {"ownWritable", true, "number 9/4"},
        {"ownFrozen", false, "number 1/0"},
        {"inheritedFrozen", false, "unset/0"},
        {"inheritedOpen", true, "number 9/7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JS_CanPut(object, c.name), c.canPut) << c.name;
        // Tried even where JS_CanPut says no: with the throw flag false, a refused write leaves
        // the member as it was and raises nothing.
        JS_Put(object, &nine, c.name, false);
        EXPECT_EQ(Own(object, c.name), c.after) << c.name;
    }
    EXPECT_EQ(RaisedMessage([&] { JS_Put(object, &nine, "ownFrozen", true); }), "NoMessage");
    object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    EXPECT_FALSE(JS_CanPut(object, "other"));
    JS_Put(object, &nine, "other", false);
    EXPECT_EQ(Own(object, "other"), "unset/0");
}

TEST(ObjectModelAccessors, InheritedAccessorsRunWithTheObjectAsSelf) {
    CVObjectBase* prototype = NewPlainObject();
    RValue both = AccessorValue(true, true, E | C);
    JS_DefineOwnProperty(prototype, "p", &both, false);
    RValue getterOnly = AccessorValue(true, false, E | C);
    JS_DefineOwnProperty(prototype, "readOnly", &getterOnly, false);
    CVObjectBase* object = NewPlainObject();
    object->m_prototype = prototype;
    // Cleared after the setup, so the counts and indices below start at zero whatever ran earlier.
    g_accessorCalls.clear();

    RValue read{};
    JS_GetValue(object, &read, "p");
    EXPECT_EQ(Describe(read), "string got");
    RValue_SetUndefined(&read);
    RValue raw{};
    EXPECT_EQ(JS_Get(object, &raw, "p"), KIND_OBJECT) << "JS_Get hands the pair back unchanged";
    EXPECT_TRUE(JS_IsAccessor(&raw));

    RValue four = Number(4);
    JS_Put(object, &four, "p", false);
    // One entry is the getter run by JS_GetValue, the other the setter run by JS_Put. JS_Get in
    // between adds none, because it returns the pair without calling it.
    ASSERT_EQ(g_accessorCalls.size(), 2u);
    EXPECT_EQ(g_accessorCalls[0].self, object);
    EXPECT_EQ(g_accessorCalls[1].self, object);
    EXPECT_EQ(g_accessorCalls[1].argument, "number 4");
    EXPECT_EQ(Own(object, "p"), "unset/0") << "the setter ran instead of a new own member";

    // An inherited accessor without a setter lets the write through (the object's extensible flag
    // decides), and the write then does nothing; an own one refuses it.
    EXPECT_TRUE(JS_CanPut(object, "readOnly"));
    JS_Put(object, &four, "readOnly", false);
    EXPECT_EQ(g_accessorCalls.size(), 2u);
    EXPECT_EQ(Own(object, "readOnly"), "unset/0");
    object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    EXPECT_FALSE(JS_CanPut(object, "readOnly"));
    // Opened again because the next define adds a new own member, which a non-extensible object
    // refuses.
    object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    JS_DefineOwnProperty(object, "ownReadOnly", &getterOnly, false);
    EXPECT_FALSE(JS_CanPut(object, "ownReadOnly"));

    RValue setterOnly = AccessorValue(false, true, E | C);
    JS_DefineOwnProperty(prototype, "writeOnly", &setterOnly, false);
    JS_GetValue(object, &read, "writeOnly");
    EXPECT_EQ(Describe(read), "undefined") << "no getter reads undefined";
}

TEST(ObjectModelDelete, AttributesAndStrictMode) {
    CVObjectBase* object = NewPlainObject();
    // The two members differ in C alone (6 against 4), so configurable decides whether the delete
    // goes through.
    object->SetMemberReal("gone", 4, C | W);
    object->SetMemberReal("stays", 5, W);
    RValue answer = UndefinedRValue();
    // answer becomes 1 when the name is absent afterwards and 0 when the member is still there.
    // With the last argument true a refusal raises instead, while the deletes that succeed are
    // unaffected by it.
    JS_DefaultDelete(object, &answer, "gone", true);
    EXPECT_EQ(Describe(answer), "bool 1");
    EXPECT_FALSE(JS_HasProperty(object, "gone"));
    JS_DefaultDelete(object, &answer, "never a name here", true);
    EXPECT_EQ(Describe(answer), "bool 1") << "an absent member is deleted already";
    JS_DefaultDelete(object, &answer, "stays", false);
    EXPECT_EQ(Describe(answer), "bool 0");
    EXPECT_EQ(RaisedMessage([&] { JS_DefaultDelete(object, &answer, "stays", true); }),
              "Trying to delete a non-configurable variable in a strict mode script.");
    EXPECT_TRUE(JS_HasProperty(object, "stays"));
}

TEST(ObjectModelDescriptors, FromMemberValues) {
    RValue descriptor{};
    // The cast to const RValue& allows taking the address of a temporary. It lives until the end
    // of the full expression, so it outlasts the call, but the pointer is of no use after that.
    JS_FromPropertyDescriptor(&descriptor, &(const RValue&)UndefinedRValue());
    EXPECT_EQ(Describe(descriptor), "undefined");

    // Bits 6 split into fields: writable 1, enumerable 0, configurable 1. The trailing /7 in the
    // texts is the field's own attributes, not the member's.
    RValue member = WithAttributes(Number(8), W | C);
    JS_FromPropertyDescriptor(&descriptor, &member);
    CVObjectBase* data = descriptor.obj;
    EXPECT_EQ(data->m_className, std::string("Object"));
    EXPECT_EQ(Own(data, "value"), "number 8/7");
    EXPECT_EQ(Own(data, "writable"), "bool 1/7");
    EXPECT_EQ(Own(data, "enumerable"), "bool 0/7");
    EXPECT_EQ(Own(data, "configurable"), "bool 1/7");
    EXPECT_FALSE(JS_HasProperty(data, "get"));

    RValue accessor = AccessorValue(true, false, E);
    JS_FromPropertyDescriptor(&descriptor, &accessor);
    RValue get{};
    JS_GetOwnProperty(descriptor.obj, &get, "get");
    // The getter sits in slot 0 of the pair object, and the descriptor hands out that same
    // function object.
    EXPECT_EQ(get.obj, accessor.obj->m_inlineValues[0].obj);
    EXPECT_EQ(Own(descriptor.obj, "set"), "object/7") << "an absent setter is a null object";
    EXPECT_FALSE(JS_HasProperty(descriptor.obj, "value"));
    EXPECT_EQ(Own(descriptor.obj, "enumerable"), "bool 1/7");
}

TEST(ObjectModelDescriptors, ToMemberValues) {
    CVObjectBase* descriptor = NewPlainObject();
    RValue descriptorValue = ObjectValue(descriptor);
    RValue yes = BoolValue(1);
    // configurable is left out and counts as false, so the result is E | W. The number 1 in
    // "enumerable" is accepted just like the bool in "writable".
    descriptor->SetMemberReal("value", 6, 7);
    descriptor->SetMemberValue("writable", &yes, 7);
    descriptor->SetMemberReal("enumerable", 1, 7);
    RValue out{};
    ASSERT_EQ(JS_ToPropertyDescriptor(&out, &descriptorValue), 0);
    EXPECT_EQ(Describe(out), "number 6");
    EXPECT_EQ(out.flags, E | W);

    RValue number = Number(2);
    EXPECT_EQ(JS_ToPropertyDescriptor(&out, &number), 1) << "not an object";
    // The descriptor still has value and writable from above; adding get makes it a mix of data
    // and accessor, which is refused with 1.
    RValue getter = ObjectValue(CreateNativeFunctionObject(RecordingGetter, 0, false));
    descriptor->SetMemberValue("get", &getter, 7);
    EXPECT_EQ(JS_ToPropertyDescriptor(&out, &descriptorValue), 1) << "a data descriptor with a getter";

    CVObjectBase* accessorDescriptor = NewPlainObject();
    RValue accessorValue = ObjectValue(accessorDescriptor);
    accessorDescriptor->SetMemberValue("get", &getter, 7);
    accessorDescriptor->SetMemberReal("configurable", 1, 7);
    ASSERT_EQ(JS_ToPropertyDescriptor(&out, &accessorValue), 0);
    ASSERT_TRUE(JS_IsAccessor(&out));
    EXPECT_EQ(out.flags, C);
    // The slot is marked KIND_ACCESSOR rather than KIND_OBJECT, though its pointer is the getter
    // object itself.
    EXPECT_EQ(out.obj->m_inlineValues[0].kind, KIND_ACCESSOR);
    EXPECT_EQ(out.obj->m_inlineValues[0].obj, getter.obj);

    accessorDescriptor->SetMemberReal("set", 3, 7);
    EXPECT_EQ(JS_ToPropertyDescriptor(&out, &accessorValue), 1) << "a setter that is no function";
}

// SetUp holds the object for the length of a test and TearDown releases it, together with the
// string argument. The function's length (3) and the number of arguments passed (2) differ, so the
// tests can tell which of them a result comes from.
class ArgumentsObjects : public ::testing::Test {
protected:
    // An "Arguments" object of a function of "length" 3 called with (10, "s").
    void SetUp() override {
        function = CreateNativeFunctionObject(RecordingGetter, 3, false);
        arguments[0] = Number(10);
        arguments[1] = String("s");
        CreateArgumentsObject(&value, function, 2, arguments, false);
        object = value.obj;
        TestHoldValue(&value);
    }
    void TearDown() override {
        TestReleaseValue(&value);
        RValue_SetUndefined(&arguments[1]);
    }
    // Drops the attribute bits, unlike Own. "undefined" means an element without a value, "unset"
    // that there is no such element.
    std::string Element(const char* name) {
        RValue out{};
        JS_GetOwnProperty(object, &out, name);
        return Describe(out);
    }

    CScriptRef* function = nullptr;
    RValue arguments[2];
    RValue value{};
    CVObjectBase* object = nullptr;
};

TEST_F(ArgumentsObjects, ElementsLengthAndCallee) {
    EXPECT_EQ(object->m_className, std::string("Arguments"));
    // length counts the 2 arguments passed, while the element store has 3 slots. Element 2
    // therefore exists and reads undefined, and element 3 lies outside and reads unset.
    EXPECT_EQ(Own(object, "length"), "number 2/6");
    EXPECT_EQ(JS_ElementStore(object)->m_inlineCount, 3u) << "as long as the function's length";
    EXPECT_EQ(Element("0"), "number 10");
    EXPECT_EQ(Element(""), "number 10") << "the empty name reads element 0";
    EXPECT_EQ(Element("1"), "string s");
    EXPECT_EQ(Element("2"), "undefined");
    EXPECT_EQ(Element("3"), "unset");
    RValue callee{};
    JS_GetOwnProperty(object, &callee, "callee");
    EXPECT_EQ(callee.obj, function);
    EXPECT_EQ(callee.flags, C | W) << "not enumerable";

    RValue strict{};
    CreateArgumentsObject(&strict, function, 2, arguments, true);
    EXPECT_FALSE(JS_HasProperty(strict.obj, "callee"));
}

TEST_F(ArgumentsObjects, DeleteAndPutByIndex) {
    RValue answer = UndefinedRValue();
    // The store has 3 elements, so "3" is the first index past the end. Its delete answers 0,
    // although an absent name on a plain object answers 1.
    JS_DefaultDelete(object, &answer, "3", false);
    EXPECT_EQ(Describe(answer), "bool 0") << "the index equal to the element count";
    // Deleting empties the slot: the element then reads undefined, not unset.
    JS_DefaultDelete(object, &answer, "1", false);
    EXPECT_EQ(Describe(answer), "bool 1");
    EXPECT_EQ(Element("1"), "undefined");

    RValue seven = Number(7);
    JS_Put(object, &seven, "0", false);
    EXPECT_EQ(Element("0"), "number 7");
    // The store had 3 elements, so writing index 5 also creates slots that nothing wrote, such as
    // 4, and these read undefined.
    JS_ArgumentsPut(object, &seven, "5");
    EXPECT_EQ(Element("5"), "number 7") << "past the elements the store grows";
    EXPECT_EQ(Element("4"), "undefined");
    JS_Put(object, &seven, "named", false);
    EXPECT_EQ(Own(object, "named"), "number 7/7");
}

TEST(ArrayObjects, ElementsByNameAndByKey) {
    RValue arrayValue{};
    CVObjectBase* array = JS_NewPlainObject(&arrayValue);
    array->m_className = "Array";
    array->m_getOwnProperty = JS_ArrayGetOwnProperty;
    array->m_defineOwnProperty = JS_ArrayDefineOwnProperty;
    TestHoldValue(&arrayValue);

    RValue text = String("t");
    // Writing key 2 into the empty array makes its length 3, with 0 and 1 left as gaps.
    EXPECT_TRUE(JS_SetByKey(&arrayValue, &(const RValue&)Number(2), &text));
    RValue length{};
    JS_ArrayLength(&length, array);
    EXPECT_EQ(Describe(length), "number 3");
    RValue out{};
    EXPECT_TRUE(JS_GetByKey(&arrayValue, &(const RValue&)Number(2.9), &out));
    EXPECT_EQ(Describe(out), "string t");
    RValue_SetUndefined(&out);
    EXPECT_TRUE(JS_GetByKey(&arrayValue, &(const RValue&)Number(0), &out));
    EXPECT_EQ(Describe(out), "undefined") << "the gap before a written element";
    EXPECT_TRUE(JS_GetByKey(&arrayValue, &(const RValue&)Number(-1), &out));
    EXPECT_EQ(Describe(out), "undefined") << "a negative key reads nothing";
    EXPECT_FALSE(JS_GetByKey(&text, &(const RValue&)Number(0), &out)) << "not an object";

    RValue nine = Number(9);
    JS_ArrayPut(array, &nine, "4");
    JS_ArrayGetOwnProperty(array, &out, "4");
    EXPECT_EQ(Describe(out), "number 9");
    EXPECT_EQ(out.flags, C | W);
    // Past the end an array reads undefined, where an Arguments object reads unset.
    JS_ArrayGetOwnProperty(array, &out, "40");
    EXPECT_EQ(Describe(out), "undefined");
    EXPECT_FALSE(JS_SetByKey(&arrayValue, &(const RValue&)Number(1.5), &nine)) << "not a whole number";
    // Element 1, where truncating 1.5 would have led, is still the gap it was. Reading does
    // truncate, as 2.9 showed above.
    EXPECT_TRUE(JS_GetByKey(&arrayValue, &(const RValue&)Number(1), &out));
    EXPECT_EQ(Describe(out), "undefined");

    RValue isArray = UndefinedRValue();
    JS_ArrayIsArray(&isArray, nullptr, nullptr, 1, &arrayValue);
    EXPECT_EQ(Describe(isArray), "bool 1");
    JS_ArrayIsArray(&isArray, nullptr, nullptr, 1, &text);
    EXPECT_EQ(Describe(isArray), "bool 0");

    RValue two = Number(2);
    // Shrinks the array from 5 elements to 2, dropping the string at 2 and the 9 at 4. The
    // capacity comes down to exactly 2 with it.
    JS_ArraySetLength(array, &two);
    JS_ArrayLength(&length, array);
    EXPECT_EQ(Describe(length), "number 2");
    EXPECT_EQ(JS_ElementStore(array)->m_inlineCapacity, 2u);
    RValue_SetUndefined(&text);
    TestReleaseValue(&arrayValue);
}

// Keys name members of other objects: texts directly, numbers by their digits.
TEST(ArrayObjects, KeysOfOtherObjectsNameMembers) {
    RValue objectValue{};
    CVObjectBase* object = JS_NewPlainObject(&objectValue);
    object->SetMemberReal("7", 1, 7);
    object->SetMemberReal("k", 2, 7);
    RValue out{};
    EXPECT_TRUE(JS_GetByKey(&objectValue, &(const RValue&)Number(7), &out));
    EXPECT_EQ(Describe(out), "number 1");
    RValue key = String("k");
    EXPECT_TRUE(JS_GetByKey(&objectValue, &key, &out));
    EXPECT_EQ(Describe(out), "number 2");
    // A missing name answers false, where an array read answered true even for a negative key.
    RValue missing = String("no member of this name");
    EXPECT_FALSE(JS_GetByKey(&objectValue, &missing, &out));
    RValue three = Number(3);
    // False does not mean that nothing was written, as the next check shows, so a caller cannot
    // take the answer as a sign of failure.
    EXPECT_FALSE(JS_SetByKey(&objectValue, &key, &three)) << "stored by name, answering false";
    EXPECT_EQ(Own(object, "k"), "number 3/7");
    RValue_SetUndefined(&key);
    RValue_SetUndefined(&missing);
}

} // namespace
