/*
 * Covers the JSON built-ins: json_stringify and json_parse work on structs and arrays, json_encode
 * and json_decode on maps and lists kept in pools and named by index. The tests compare exact
 * text, look into the values that were built, and try both sides of the nesting limit. Two kinds
 * of ownership run through them: script values are released by the Call helpers once passed, and
 * maps stay in the pool until DS_DestroyMap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "files/json_ds_maps.h"
#include "files/json_text.h"
#include "files_test_support.h"
#include "script/structs/object_model.h"
#include "script/values/value_nesting.h"
#include "support/external_tools.h"
#include "support/gc_checks.h"

namespace {

RValue Int64(int64_t number) {
    RValue value{};
    RValue_InitUndefined(&value);
    RValue_SetInt64(&value, number);
    return value;
}

// Passes the value on to Call, which releases it, so the caller must not release its own copy
// afterwards.
std::string Stringify(RValue value) { return CallText("json_stringify", {value}); }

CDS_Map* MapAt(int32_t index) { return DS_GetMap(index); }

// Returns a pointer into the map's own entry, or null when the key is missing. It holds only as
// long as the map does, and the index must name a live map.
const RValue* Find(int32_t map, const char* key) {
    RValue k = String(key);
    DsMapEntry* entry = MapAt(map)->Find(&k);
    RValue_SetUndefined(&k);
    return entry != nullptr ? &entry->value : nullptr;
}

int32_t NewMap() {
    return DS_AddMap(new CDS_Map());
}

// Releases both values after the add, so a caller can pass temporaries and must not use them
// again.
void Put(int32_t map, RValue key, RValue value) {
    MapAt(map)->Add(&key, &value);
    RValue_SetUndefined(&key);
    RValue_SetUndefined(&value);
}

TEST(Json, StringifyWritesTheExactTextForms) {
    RValue emptyArray{};
    CreateArrayOfReals(&emptyArray, 0);
    RValue emptyStruct{};
    JS_NewPlainObject(&emptyStruct);
    // Doubles are written with up to 32 significant digits and ".0" when whole. NaN and the
    // infinities become text, as JSON has no numbers for them. A 64-bit integer depends on its
    // size: 2147483646 is written plainly, 2147483647 as a double, and 2^62 + 1 as tagged
    // hexadecimal text, because doubles near 2^62 are at least 512 apart and would lose the 1.
    struct Case {
        RValue value{};
        const char* text;
    } cases[] = {
        {Number(1), "1.0"},
        {Number(2.5), "2.5"},
        {Number(0.1), "0.10000000000000000555111512312578"},
        {Number(1e20), "100000000000000000000.0"},
        {Number(1e40), "1.0000000000000000303786028427004e+40"},
        {Number(NAN), "\"nan\""},
        {Number(INFINITY), "\"infinity\""},
        {Number(-INFINITY), "\"-infinity\""},
        {RawValue(KIND_UNDEFINED, 0), "null"},
        {RawValue(KIND_INT32, -5), "-5"},
        {Int64(int64_t{1} << 62), "4611686018427387904.0"},
        {Int64((int64_t{1} << 62) + 1), "\"@i64@4000000000000001$i64$\""},
        {Int64(-1), "-1"},
        {Int64(2147483647), "2147483647.0"},
        {Int64(2147483646), "2147483646"},
        {RawValue(KIND_PTR, 0x7f001234), "null"}, // an address is never written out
        {RawValue(KIND_PTR, 0), "null"},
        {String("q\"b\\s/t\b\t\n\r\x01\x1f\x7f\xC3\xA9"), "\"q\\\"b\\\\s\\/t\\b\\t\\n\\r\\u0001\\u001f\x7f\xC3\xA9\""},
        {emptyArray, "[ ]"},
        {emptyStruct, "{ }"},
    };
    for (Case& c : cases) EXPECT_EQ(Stringify(c.value), c.text) << c.text;
    EXPECT_EQ(Call("json_stringify").error, "json_stringify expects a parameter");
}

TEST(Json, StructsArraysAndThemselves) {
    TestGlobalRoots();
    RValue outer{};
    CVObjectBase* object = JS_NewPlainObject(&outer);
    TestHoldValue(&outer);
    RValue list{};
    CreateArrayOfReals(&list, 2, 1.0, 2.5);
    object->SetMemberValue("a", &list, 7);
    RValue_SetUndefined(&list);
    // Makes the struct a member of itself. The writer must notice the loop, or it would never end;
    // it writes null in that place.
    RValue self = ObjectValue(object);
    object->SetMemberValue("me", &self, 7);
    EXPECT_EQ(CallText("json_stringify", {outer}), "{ \"a\": [ 1.0, 2.5 ], \"me\": null }");
    TestReleaseValue(&outer);
}

TEST(Json, ParseGivesScriptValues) {
    FileCall parsed = Call("json_parse", {String("{ \"n\": 1.5, \"t\": \"x\", \"l\": [ null, true ], "
                                                  "\"big\": \"@i64@4000000000000001$i64$\" }")});
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(RValue_Kind(&parsed.value), KIND_OBJECT);
    EXPECT_STREQ(parsed.value.obj->m_className, "___struct___");
    // A parsed true is written back as 1.0, while null stays null and the tagged integer returns
    // in the same form.
    EXPECT_EQ(Stringify(parsed.value), "{ \"n\": 1.5, \"t\": \"x\", \"l\": [ null, 1.0 ], \"big\": \"@i64@4000000000000001$i64$\" }");
    // Stringify has already released this value through Call. Resetting the field without a
    // release keeps FileCall's destructor from releasing it a second time.
    RValue_InitUndefined(&parsed.value);

    FileCall big = Call("json_parse", {String("\"@i64@4000000000000001$i64$\"")});
    ASSERT_EQ(RValue_Kind(&big.value), KIND_INT64);
    // The tagged text holds the hexadecimal number 4000000000000001, which is 2^62 + 1.
    EXPECT_EQ(big.value.i64, (int64_t{1} << 62) + 1);

    // Structs inside arrays inside structs, each made while the others are still being filled.
    const char* nested = "[ { \"a\": { \"b\": 1.0 } }, { \"c\": [ { \"d\": \"e\" }, [ ] ] } ]";
    FileCall tree = Call("json_parse", {String(nested)});
    ASSERT_EQ(tree.error, "");
    EXPECT_EQ(Stringify(tree.value), nested);
    RValue_InitUndefined(&tree.value);

    FileCall nulls = Call("json_parse", {String("[ null ]")});
    ASSERT_EQ(RValue_Kind(&nulls.value), KIND_ARRAY);
    ASSERT_EQ(nulls.value.arr->m_length, 1);
    // A null inside a parsed array is a null pointer value, unlike a null item from json_decode,
    // which is undefined.
    EXPECT_EQ(RValue_Kind(&nulls.value.arr->m_items[0]), KIND_PTR);

    EXPECT_EQ(Call("json_parse", {String("null")}).error, "JSON parse error");
    EXPECT_EQ(Call("json_parse", {String("{ broken")}).error, "JSON parse error");
    EXPECT_EQ(Call("json_parse", {Number(3)}).error, "json_parse : expects a string argument");
}

TEST(Json, DecodeKeepsTextThatIsNotJsonAsItIs) {
    // Held for the whole test, because it reads the maps through raw pointers between the calls.
    DsMutexGuard lock;
    struct Case {
        const char* text;
        const char* stored;
    } texts[] = {
        {"hello", "hello"},
        {"{bad}", "{bad}"},
        {"[1,x]", "[1,x]"},
        // Text is stored, never spliced into JSON: no member can be smuggled in.
        {"x\", \"evil\": \"1", "x\", \"evil\": \"1"},
        {"a\\", "a\\"},
    };
    for (const Case& c : texts) {
        int32_t map = static_cast<int32_t>(CallReal("json_decode", {String(c.text)}));
        ASSERT_GE(map, 0) << c.text;
        // Text that is no JSON gives a map with the single key "default", and the whole text is
        // its value.
        EXPECT_EQ(MapAt(map)->Size(), 1) << c.text;
        const RValue* stored = Find(map, "default");
        ASSERT_NE(stored, nullptr) << c.text;
        EXPECT_STREQ(RValue_GetText(stored), c.stored);
        DS_DestroyMap(map);
    }
    int32_t five = static_cast<int32_t>(CallReal("json_decode", {Number(5)}));
    // A number argument is first turned into text with two decimals, so 5 is stored as "5.00".
    EXPECT_STREQ(RValue_GetText(Find(five, "default")), "5.00");
    DS_DestroyMap(five);
}

TEST(Json, DecodeBuildsNestedStructures) {
    DsMutexGuard lock;
    // The byte order mark and the blanks around the array are skipped. A top-level array has no
    // key of its own, so it too goes under "default".
    int32_t pair = static_cast<int32_t>(CallReal("json_decode", {String("\xEF\xBB\xBF [1,2] ")}));
    const RValue* list = Find(pair, "default");
    ASSERT_NE(list, nullptr);
    // A nested list is stored as a number, its index in the list pool, with a mark bit in the kind
    // that tells it from a plain number. Nested maps below work the same way with their own bit.
    EXPECT_EQ(list->kind & RVALUE_MARK_NESTED_LIST, RVALUE_MARK_NESTED_LIST);
    CDS_List* items = DS_GetList(static_cast<int32_t>(list->real));
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->Size(), 2);
    EXPECT_EQ(items->Get(1)->real, 2);
    DS_DestroyMap(pair);

    int32_t map = static_cast<int32_t>(CallReal("json_decode", {String("{ \"a\": [ null ], \"b\": null, \"c\": { \"d\": true } }")}));
    const RValue* a = Find(map, "a");
    CDS_List* inner = DS_GetList(static_cast<int32_t>(a->real));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(RValue_Kind(inner->Get(0)), KIND_UNDEFINED) << "a null item is undefined";
    EXPECT_EQ(RValue_Kind(Find(map, "b")), KIND_PTR) << "a null member is a null pointer";
    const RValue* c = Find(map, "c");
    EXPECT_EQ(c->kind & RVALUE_MARK_NESTED_MAP, RVALUE_MARK_NESTED_MAP);
    EXPECT_EQ(Find(static_cast<int32_t>(c->real), "d")->real, 1);
    // Members come in the map's own order.
    std::string text = CallText("json_encode", {Number(map)});
    for (const char* member : {"\"a\": [ null ]", "\"b\": null", "\"c\": { \"d\": 1.0 }"})
        EXPECT_NE(text.find(member), std::string::npos) << text;
    // The member order is not fixed, so the pieces are searched for one by one; the equal length
    // then shows that nothing else was written.
    EXPECT_EQ(text.size(), std::string("{ \"a\": [ null ], \"b\": null, \"c\": { \"d\": 1.0 } }").size());
    DS_DestroyMap(map);
}

TEST(Json, EncodeNamesMembersByTheirKeysText) {
    DsMutexGuard lock;
    int32_t map = NewMap();
    Put(map, Number(3), String("three"));
    Put(map, Number(1.5), String("half"));
    std::string text = CallText("json_encode", {Number(map)});
    // Keys that are numbers become text: a whole one without decimals, 1.5 with two.
    EXPECT_NE(text.find("\"3\": \"three\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"1.50\": \"half\""), std::string::npos) << text;
    DS_DestroyMap(map);
    // The index of a destroyed map and one below zero both give empty text, not an error.
    EXPECT_EQ(CallText("json_encode", {Number(map)}), "");
    EXPECT_EQ(CallText("json_encode", {Number(-1)}), "");
}

// Values nested as deep as values may nest are written whole; text nested deeper than the reader
// takes is a parse error, and json_decode keeps it as text.
TEST(Json, DeepNesting) {
    RValue deep = NestedArrays(VALUE_NESTING_LIMIT);
    std::string text = Stringify(deep);
    // Each level adds four characters, "[ " and " ]", around a core of three. Two levels would
    // give 2 * 4 + 3 = 11.
    EXPECT_EQ(text.size(), static_cast<size_t>(VALUE_NESTING_LIMIT) * 4 + 3);
    EXPECT_EQ(text.substr(0, 6), "[ [ [ ");

    // One level less than the reader's limit must parse; the text below, one level more, must not.
    std::string fine = std::string(kJsonReadDepth - 1, '[') + std::string(kJsonReadDepth - 1, ']');
    FileCall parsed = Call("json_parse", {String(fine.c_str())});
    EXPECT_EQ(parsed.error, "");
    std::string tooDeep = std::string(kJsonReadDepth + 1, '[') + std::string(kJsonReadDepth + 1, ']');
    EXPECT_EQ(Call("json_parse", {String(tooDeep.c_str())}).error, "JSON parse error");
    DsMutexGuard lock;
    int32_t map = static_cast<int32_t>(CallReal("json_decode", {String(tooDeep.c_str())}));
    EXPECT_EQ(RValue_GetText(Find(map, "default")), tooDeep);
    DS_DestroyMap(map);
}

// The writer's texts, read back by Python's own JSON reader, give the values that were written.
TEST(Json, PythonReadsWhatIsWritten) {
    DsMutexGuard lock;
    int32_t map = NewMap();
    auto* list = new CDS_List();
    int32_t listIndex = DS_AddList(list);
    RValue x = String("x");
    list->Add(&x);
    RValue_SetUndefined(&x);
    RValue truth{};
    RValue_InitUndefined(&truth);
    // Python counts True as equal to 1.0, so the comparison below would accept either form of this
    // item.
    RValue_SetBool(&truth, true);
    list->Add(&truth);
    Put(map, String("a"), Number(1));
    RValue marked = Number(listIndex);
    // Without this bit the member would be a plain number and not the list behind the index.
    marked.kind |= RVALUE_MARK_NESTED_LIST;
    Put(map, String("b"), marked);
    Put(map, String("s"), String("\"/\\\b\f\n\r\t\x02\xC3\xA9"));
    Put(map, String("f"), Number(0.1));
    Put(map, String("n"), Number(NAN));
    std::string text = CallText("json_encode", {Number(map)});
    ScratchDir scratch;
    std::string path = scratch.Write("m.json", text);
    // The backslashes are read by C++, by the shell and by Python in turn, so each layer uses up
    // some of them. The file's path arrives as sys.argv[1]. The long digits written for 0.1 must
    // read back as the same double, and NaN is expected as the text 'nan'.
    std::string check = RunTool(std::string(kPython) + " -c \"import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8'));"
                                                        " print(d == {'a': 1.0, 'b': ['x', True], 's': '\\\"/\\\\\\\\\\b\\f\\n\\r\\t\\x02\\u00e9',"
                                                        " 'f': 0.1, 'n': 'nan'})\" " + path);
    EXPECT_EQ(check, "True\n") << text;
    DS_DestroyMap(map);
}

} // namespace
