/*
 * Checks script objects from construction to release: their place in the collector's table, typed
 * member setters, lookups by name, release of members, and the text made from a struct and its
 * prototypes. The tests share two helpers, one making a ready struct and one running a text
 * routine and copying out its string. Expected text is built by walking the same property maps the
 * routine walks, so hash order never has to be written down. The collector table, the global
 * roots, the slot pool and the run state outlive a single test, so counts are compared with a
 * value taken just before, and the run state is put back.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

#include "foundation/run/run_state.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/root_stack.h"
#include "script/gc/value_slot_pool.h"
#include "script/script_fixture.h"
#include "script/structs/function_object.h"
#include "script/structs/native_property.h"
#include "script/structs/object_model.h"
#include "script/structs/struct_natives.h"
#include "script/values/value_text.h"

namespace {

// Creation alone gives an object with no property map, class name or prototype set up for plain
// structs; InitPlainObject adds those. It takes the address of the pointer, so the pointer is
// returned after the call and not before.
CVObjectBase* NewBaseStruct() {
    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    InitPlainObject(&object);
    return object;
}

// The object is passed both as self and as the second object argument, with no call arguments. A
// result without text becomes "(not a string)", so a wrong kind shows up as a readable mismatch.
std::string Text(CVObjectBase* object, BuiltinFn toString = Struct_ToString) {
    RValue result{};
    RValue_InitUndefined(&result);
    toString(&result, object, object, 0, nullptr);
    // The text is copied before the value is released, because the release may free the characters
    // it points to.
    std::string text = RValue_GetText(&result) != nullptr ? RValue_GetText(&result) : "(not a string)";
    RValue_SetUndefined(&result);
    return text;
}

// The text that struct text gives for these levels (the object, then prototypes), each level's
// members in property-map order with the texts given by name.
std::string ExpectedText(std::initializer_list<CVObjectBase*> levels, const std::map<std::string, std::string>& texts) {
    // Levels {first, prototype} with tag 5, hole undefined, an empty toString and seen 5 give "{
    // tag : 5, hole : undefined, toString : , seen : 5 }", if the maps hold them in that order.
    std::string text = "{ ";
    bool firstLevel = true;
    for (CVObjectBase* level : levels) {
        // The comma between levels does not depend on whether a level has members, while the one
        // between members restarts with each level.
        if (!firstLevel) text += ", ";
        firstLevel = false;
        bool first = true;
        for (const auto& entry : *level->m_propertyMap) {
            // Unset entries are in the map but count as absent, so they need no text in the table.
            if (entry.value->kind == KIND_UNSET) continue;
            std::string name = Variable_FindName(entry.key);
            // at() throws for a name without an expected text, so an unexpected member fails the
            // test and is not passed over.
            text += (first ? "" : ", ") + name + " : " + texts.at(name);
            first = false;
        }
    }
    return text + " }";
}

TEST(ObjectBase, ConstructionAndEntryInTheCollector) {
    // Constructed directly, the object is never entered in the collector's table, which is why its
    // slot is -1 and it can be deleted by hand. Three inline values are noted as capacity, but no
    // storage is allocated for them yet.
    auto* bare = new CVObjectBase(3, KIND_UNDEFINED);
    EXPECT_EQ(bare->m_flags, OBJECT_FLAG_EXTENSIBLE);
    EXPECT_EQ(bare->m_tableSlot, -1);
    EXPECT_EQ(bare->m_inlineCapacity, 3u);
    EXPECT_EQ(bare->m_inlineValues, nullptr);
    EXPECT_EQ(bare->m_birthCycle, GC_GetCycle());
    delete bare;

    CVObjectBase* object = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_ACCESSOR, false);
    EXPECT_EQ(object->m_kind, OBJECT_KIND_ACCESSOR);
    ASSERT_GE(object->m_tableSlot, 0);
    EXPECT_EQ(GC_GetTableObject(object->m_tableSlot), object);
    EXPECT_EQ(object->m_generation, GC_GetAllocGeneration());
    const GCGeneration* generation = GC_GetGeneration(object->m_generation);
    // The generation keeps a range of slots, and the new object's slot must lie inside it, ends
    // included.
    EXPECT_LE(generation->lowestSlot, object->m_tableSlot);
    EXPECT_GE(generation->highestSlot, object->m_tableSlot);
}

TEST(ObjectBase, FreedTableSlotsAreReused) {
    CVObjectBase* a = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    // The slot is read before the free, as a freed object no longer holds its table slot.
    int32_t slot = a->m_tableSlot;
    int32_t live = GC_GetLiveObjectCount();
    GC_FreeObject(a, false);
    EXPECT_EQ(GC_GetLiveObjectCount(), live - 1);
    EXPECT_EQ(GC_GetTableObject(slot), nullptr);
    CVObjectBase* b = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    // The new object must land in the slot just given up, so the table does not grow while freed
    // entries are available.
    EXPECT_EQ(b->m_tableSlot, slot);
}

TEST(ObjectBase, MemberSetters) {
    CVObjectBase* object = NewBaseStruct();
    CVObjectBase* other = NewBaseStruct();
    RValue text = String("copied");
    int marker = 0;
    object->SetMemberString("s", "made", 7);
    object->SetMemberValue("v", &text, 1);
    object->SetMemberInt("i", -12, 2);
    object->SetMemberReal("r", 2.5, 4);
    object->SetMemberObject("o", other, 6);
    object->SetMemberPtr("p", &marker, 0);
    // 2 to the power 40 does not fit in 32 bits, so a setter that narrowed the value would be
    // caught below.
    object->SetMemberInt64("l", int64_t{1} << 40, 0);
    object->SetMemberBool("b", true, 0);
    object->SetMemberNull("n", 0);
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t flags;
    };
    // The last column repeats the flags given to the setters above. Integers and reals both end up
    // as KIND_NUMBER, whereas a 64-bit integer keeps a kind of its own.
    const Case cases[] = {{"s", KIND_STRING, 7}, {"v", KIND_STRING, 1}, {"i", KIND_NUMBER, 2},
                          {"r", KIND_NUMBER, 4}, {"o", KIND_OBJECT, 6}, {"p", KIND_PTR, 0},
                          {"l", KIND_INT64, 0},  {"b", KIND_BOOL, 0},   {"n", KIND_NULL, 0}};
    for (const Case& c : cases) {
        const RValue* member = object->FindMemberByName(c.name);
        ASSERT_NE(member, nullptr) << c.name;
        EXPECT_EQ(member->kind, c.kind) << c.name;
        EXPECT_EQ(member->flags, c.flags) << c.name;
    }
    EXPECT_STREQ(RValue_GetText(object->FindMemberByName("s")), "made");
    // The member shares the string record and does not copy it: the count of 2 is the local value
    // plus the member.
    EXPECT_EQ(object->FindMemberByName("v")->str, text.str);
    EXPECT_EQ(text.str->refCount, 2);
    EXPECT_EQ(object->FindMemberByName("i")->real, -12.0);
    EXPECT_EQ(object->FindMemberByName("o")->obj, other);
    EXPECT_EQ(object->FindMemberByName("p")->ptr, &marker);
    EXPECT_EQ(object->FindMemberByName("l")->i64, int64_t{1} << 40);
    // Booleans keep their value in the real field, so true reads back as 1.0.
    EXPECT_EQ(object->FindMemberByName("b")->real, 1.0);
    EXPECT_EQ(GC_RootCount(), 0) << "the value copy pushes and pops the object";

    object->SetMemberReal("v", 1.0, 7); // the string member is released
    EXPECT_EQ(text.str->refCount, 1);
    // Gives up the local value's share, the last one left after the member was overwritten.
    RValue_SetUndefined(&text);
}

TEST(ObjectBase, NonExtensibleObjectsIgnoreTheSetters) {
    CVObjectBase* object = NewBaseStruct();
    object->SetMemberReal("kept", 1.0, 7);
    // The bit is cleared after "kept" is added, because from here on the setters neither add
    // members nor change existing ones.
    object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    object->SetMemberReal("kept", 2.0, 7);
    object->SetMemberReal("added", 3.0, 7);
    EXPECT_EQ(object->FindMemberByName("kept")->real, 1.0);
    EXPECT_FALSE(object->HasMember("added"));
}

TEST(ObjectBase, MemberQueriesByName) {
    CVObjectBase* object = NewBaseStruct();
    // The name must not be used elsewhere in the test program: once registered it would have an
    // id, and the -1 check would no longer show that a lookup leaves the name table alone.
    EXPECT_FALSE(object->HasMember("never-seen-member-name"));
    EXPECT_EQ(object->FindMemberByName("never-seen-member-name"), nullptr);
    EXPECT_EQ(Variable_FindId("never-seen-member-name"), -1) << "asking adds no name";

    CVObjectBase* bare = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    EXPECT_FALSE(bare->HasMember("toString")) << "no property map";
    // Unlike FindMemberByName, which returns null for an unknown member, this lookup creates the
    // map and an unset entry. The later set turns that entry into one that counts.
    RValue* created = bare->GetMemberByName("created-by-read");
    EXPECT_EQ(created->kind, KIND_UNSET);
    EXPECT_FALSE(bare->HasMember("created-by-read")) << "an unset member does not count";
    bare->SetMemberReal("created-by-read", 1.0, 7);
    EXPECT_TRUE(bare->HasMember("created-by-read"));
}

TEST(ObjectBase, DisposeIsOfferedOnlyWhileTheGameRuns) {
    CVObjectBase* object = NewBaseStruct();
    CVObjectBase* routine = CreateNativeFunctionObject(Struct_ToString, 0, false);
    object->SetMemberObject("@@Dispose@@", routine, 7);
    // Starts with a string so that the result has to be overwritten: an answer of "no dispose"
    // must read as unset and not as the old content.
    RValue out = String("stale");
    Run_SetGameRunning(false);
    EXPECT_EQ(object->GetDispose(&out)->kind, KIND_UNSET);
    Run_SetGameRunning(true);
    EXPECT_EQ(object->GetDispose(&out)->obj, routine);
    // A struct without the member gives unset even while the game runs, although the output value
    // was last used for the routine.
    EXPECT_EQ(NewBaseStruct()->GetDispose(&out)->kind, KIND_UNSET);
    // The run state is global, so it is set back to not running for the tests that follow.
    Run_SetGameRunning(false);
}

TEST(ObjectBase, FreeMembersKeepsASmallMapOnRequest) {
    CVObjectBase* small = NewBaseStruct();
    small->SetMemberString("a", "text", 7);
    small->SetMemberReal("b", 1.0, 7);
    // Slot addresses, the map and both counters are taken before the release, since afterwards the
    // members can no longer be found by name.
    RValue* a = small->FindMemberByName("a");
    RValue* b = small->FindMemberByName("b");
    PropertyMap* map = small->m_propertyMap;
    int64_t blocks = LiveHeapBlocks();
    int32_t returned = RValueSlot_Pool()->ReturnedCount();
    small->FreeMembers(true, nullptr);
    EXPECT_EQ(small->m_propertyMap, map);
    EXPECT_EQ(map->Count(), 0);
    // The drop is exactly one block: the map is kept and both slots return to the pool, which
    // leaves the string as the one heap block released.
    EXPECT_EQ(LiveHeapBlocks(), blocks - 1) << "the string's record, its text in the same block";
    EXPECT_EQ(small->m_prototype, nullptr);
    EXPECT_EQ(RValueSlot_Pool()->ReturnedCount(), returned + 2) << "slots go back to the returned-slot list";
    // The slot's memory still belongs to the pool, so it can be read here, and its value has been
    // cleared to undefined.
    EXPECT_EQ(a->kind, KIND_UNDEFINED);
    RValue* first = RValueSlot_Alloc();
    RValue* second = RValueSlot_Alloc();
    // Either order is accepted, because the order in which the slots were returned follows the
    // map's order and not the order of the setters.
    EXPECT_TRUE((first == a && second == b) || (first == b && second == a));

    CVObjectBase* large = NewBaseStruct();
    // Six members bring the map to 16 entries, past the limit of 8, so the request to keep it is
    // not followed.
    for (int i = 0; i < 6; ++i) large->SetMemberReal(("m" + std::to_string(i)).c_str(), i, 7);
    ASSERT_EQ(large->m_propertyMap->Size(), 16);
    large->FreeMembers(true, nullptr);
    EXPECT_EQ(large->m_propertyMap, nullptr) << "maps above 8 entries are not kept";
}

TEST(PlainObject, StructsShareTheRootPrototype) {
    // Called for its effect: a roots container has to be in place before the shared prototype is
    // built, as adding a root without a container does nothing.
    TestGlobalRoots();
    CVObjectBase* a = NewBaseStruct();
    CVObjectBase* b = NewBaseStruct();
    EXPECT_STREQ(a->m_className, "Object");
    EXPECT_EQ(a->m_getOwnProperty, JS_DefaultGetOwnProperty);
    EXPECT_EQ(a->m_deleteProperty, JS_DefaultDelete);
    EXPECT_EQ(a->m_defineOwnProperty, JS_DefaultDefineOwnProperty);
    CVObjectBase* root = a->m_prototype;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(b->m_prototype, root);
    EXPECT_STREQ(root->m_className, "[[Object]]");
    EXPECT_EQ(root->m_prototype, nullptr);
    EXPECT_EQ(root->m_getOwnProperty, JS_DefaultGetOwnProperty);
    // The root prototype has the default lookup routine but no delete routine, unlike the structs
    // that inherit from it.
    EXPECT_EQ(root->m_deleteProperty, nullptr);
    const RValue* toString = root->FindMemberByName("toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(toString->flags, ATTR_CONFIGURABLE | ATTR_WRITABLE);
    // A function member is a CScriptRef, and its m_builtin holds the native routine to call.
    EXPECT_EQ(static_cast<CScriptRef*>(toString->obj)->m_builtin, Struct_ToString);
    // The prototype is shared by structs that come and go, so it is registered as a global root
    // and is not collected between them.
    EXPECT_TRUE(TestGlobalRoots()->Contains(root));
}

TEST(PlainObject, StructTextFollowsMemberOrder) {
    CVObjectBase* empty = NewBaseStruct();
    // The two spaces are the one after the opening brace and the one before the closing brace,
    // with nothing between them.
    EXPECT_EQ(Text(empty), "{  }");

    CVObjectBase* object = NewBaseStruct();
    object->SetMemberReal("a", 1, 7);
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    object->SetMemberValue("b", &undefined, 7);
    object->SetMemberString("c", "three", 7);
    // The read leaves an unset entry in the map, so the text routine has something to skip. The
    // undefined member "b" is different: it is set and is written out.
    object->GetMemberByName("never-written"); // unset members are skipped
    std::string expected = ExpectedText({object}, {{"a", "1"}, {"b", "undefined"}, {"c", "three"}});
    EXPECT_EQ(Text(object), expected);
}

TEST(PlainObject, RecursiveStructsAreMarkedInTheirText) {
    CVObjectBase* object = NewBaseStruct();
    object->SetMemberObject("self", object, 7);
    RValue value = ObjectValue(object);
    TextBuffer buffer;
    // The starting size of 16 is smaller than the expected text, so the buffer also has to grow
    // while it is written.
    TextBuffer_Init(&buffer, 16);
    RValue_ToText(&buffer, &value);
    EXPECT_STREQ(buffer.start, "{ self : \"Warning: recursive struct found\" }");
    TextBuffer_Free(&buffer);

    CVObjectBase* unreadable = NewBaseStruct();
    // The native property is made with null for every argument, so its value cannot be read for
    // the text and the call throws.
    unreadable->SetMemberObject("p", CreateNativeProperty(nullptr, nullptr, nullptr), 7);
    EXPECT_THROW(Text(unreadable), CVVTLException);
}

// A native class with one property whose getter reports the object it was read for.
void ReadOwnerTag(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue**) {
    // The property sits on the prototype, but self is the object being read, so the tag is found
    // among that object's own members. The object needs a tag before its text is asked for.
    const RValue* tag = self->FindMemberByName("tag");
    RValue_Assign(result, tag);
}

TEST(NativeClass, PrototypeIsBuiltOnceAndTextWalksTheChain) {
    TestGlobalRoots();
    // Holds the class's shared prototype between setups. Being static, it stays set if the test is
    // repeated in one process, and the setup then reuses it.
    static CVObjectBase* prototype = nullptr;
    const NativeClassProperty properties[] = {{"seen", ReadOwnerTag, nullptr}};
    CVObjectBase* first = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    CVObjectBase* second = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    SetupNativeClass(first, &prototype, "TestClass", "[[TestClass]]", properties, 1);
    CVObjectBase* built = prototype;
    // With the pointer already filled in, the second setup must attach the existing prototype and
    // not build another.
    SetupNativeClass(second, &prototype, "TestClass", "[[TestClass]]", properties, 1);
    EXPECT_EQ(prototype, built);
    EXPECT_EQ(first->m_prototype, built);
    EXPECT_EQ(second->m_prototype, built);
    EXPECT_STREQ(first->m_className, "TestClass");
    EXPECT_STREQ(built->m_className, "[[TestClass]]");
    EXPECT_TRUE(TestGlobalRoots()->Contains(built));
    EXPECT_EQ(built->FindMemberByName("seen")->flags, 0u);

    // The tag must be set before the text is made, because the inherited getter reads it: 5 then
    // appears for both "tag" and "seen".
    first->SetMemberReal("tag", 5, 7);
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    first->SetMemberValue("hole", &undefined, 7);
    // Own members first, then ", " and the prototype's: "toString" (a function object, whose own
    // text is empty until functions have a prototype) and the property read against the object.
    EXPECT_EQ(Text(first, NativeClass_ToString),
              ExpectedText({first, built}, {{"tag", "5"}, {"hole", "undefined"}, {"toString", ""}, {"seen", "5"}}));
}

} // namespace
